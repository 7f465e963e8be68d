/*
 * Adds up the memory of client and core in a repeating cycle and shows the total as a number and a
 * unit. awaitFrame() sets a flag and asks for a repaint, the event filter sees the paint and
 * queues updateMemory(), and that coroutine publishes the total and starts the timer that leads
 * back to awaitFrame(). The total goes through the shared MemoryFigure, whose signal updates each
 * card, including the one that did the reading.
 */
#include "ui/dashboard/widgets/MemoryInfo.h"

#include "async/UncaughtError.h"
#include "corelink/CoreController.h"
#include "i18n/AppLocalizations.h"
#include "platform/desktop/ProcessMemory.h"
#include "ui/dashboard/widgets/CardText.h"
#include "ui/kit/lists/CommonCard.h"
#include "util/TrafficFormat.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::dashboard {

MemoryFigure &MemoryFigure::shared()
{
    static MemoryFigure figure;
    return figure;
}

void MemoryFigure::setValue(qint64 bytes)
{
    // An unchanged total emits nothing, so the cards do not set their texts again.
    if (m_value == bytes) {
        return;
    }
    m_value = bytes;
    emit changed(bytes);
}

// The functions hold a reference to the core, which must therefore outlive the returned sources
// and every copy of them.
MemorySources memorySources(corelink::CoreController &core)
{
    MemorySources sources;
    sources.clientMemory = [] { return platform::residentMemoryBytes().value_or(0); };
    sources.coreLinked = [&core] { return core.isCompleted(); };
    sources.coreMemory = [&core] { return core.getMemory(); };
    sources.requestGc = [&core] {
        if (core.isCompleted()) {
            async::detach(core.requestGc());
        }
    };
    return sources;
}

MemoryInfo::MemoryInfo(async::Clock &clock, MemorySources sources, QWidget *parent)
    : DashboardCard(1,
        CardHeading {
            [](const i18n::AppLocalizations &texts) { return texts.memoryInfo(); }, QStringLiteral("memory")},
        Press::feedbackOnly, parent)
    , m_clock(clock)
    , m_sources(std::move(sources))
{
    setInsets([](QMarginsF base) { return QMarginsF(base.left(), 0, base.right(), base.bottom()); });
    const auto figureStyle = [](const kit::Theme &theme) {
        return theme.text.bodyMedium()
            .withColor(theme.color(colour::Role::onSurface))
            .toLight()
            .adjustSize(1);
    };
    m_value = new CardText(QString(), figureStyle);
    m_unit = new CardText(QString(), figureStyle);
    auto *figure = new QWidget;
    auto *row = new QHBoxLayout(figure);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_value, 0, Qt::AlignVCenter);
    row->addWidget(m_unit, 0, Qt::AlignVCenter);
    row->addStretch(1);
    figure->setFixedHeight(static_cast<int>(std::ceil(bodyMediumHeight(this) + 2)));
    bodyLayout()->addStretch(1);
    bodyLayout()->addWidget(figure);

    setOnPressed([this] {
        if (m_sources.requestGc) {
            m_sources.requestGc();
        }
    });
    // Starts from the last total any card published, which is 0 before the first reading.
    show(MemoryFigure::shared().value());
    connect(&MemoryFigure::shared(), &MemoryFigure::changed, this, [this](qint64 bytes) { show(bytes); });
    card()->installEventFilter(this);
    awaitFrame();
}

MemoryInfo::~MemoryInfo() = default;

void MemoryInfo::awaitFrame()
{
    // The flag stays set until a paint arrives. Qt sends no paint events to a hidden widget, so
    // the cycle rests there until the card is shown.
    m_waitingForFrame = true;
    card()->update();
}

bool MemoryInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == card() && event->type() == QEvent::Paint && m_waitingForFrame) {
        // Cleared before the reading is queued, so further paints do not start a second one.
        m_waitingForFrame = false;
        // Once the frame is out, not inside its painting.
        QMetaObject::invokeMethod(
            this, [this] { async::detach(updateMemory(QPointer<MemoryInfo>(this))); }, Qt::QueuedConnection);
    }
    return DashboardCard::eventFilter(watched, event);
}

// Static and given a guarded pointer because the card may be destroyed while the core's answer is
// awaited; after the wait, `self` must be checked before it is used.
QCoro::Task<void> MemoryInfo::updateMemory(QPointer<MemoryInfo> self)
{
    if (!self) {
        co_return;
    }
    self->m_reading = true;
    // A copy, so the call does not depend on the card while it waits.
    const MemorySources sources = self->m_sources;
    qint64 total = sources.clientMemory ? sources.clientMemory() : 0;
    if (sources.coreLinked && sources.coreMemory && sources.coreLinked()) {
        qint64 core = 0;
        try {
            auto call = sources.coreMemory();
            core = co_await call;
        } catch (...) {
            // An answer that cannot be read counts as unknown; the readings
            // go on rather than stop for good.
            core = 0;
        }
        if (!self) {
            co_return;
        }
        // A negative answer counts as 0: a client at 50000000 and a core at -1 give 50000000.
        total += std::max<qint64>(core, 0);
    }
    self->m_reading = false;
    MemoryFigure::shared().setValue(total);
    MemoryInfo *card = self.data();
    // Timed from the end of the reading: if the core takes 500 ms to answer, the next frame is
    // asked for about 2500 ms after this reading began.
    self->m_timer = self->m_clock.singleShot(kInterval, card, [card] { card->awaitFrame(); });
}

void MemoryInfo::show(qint64 bytes)
{
    const util::TrafficShow shown = util::traffic(static_cast<double>(bytes));
    m_value->setText(shown.value);
    m_unit->setText(shown.unit);
}

} // namespace vantrel::ui::dashboard
