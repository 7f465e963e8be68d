#include "ui/profiles/OverwriteView.h"

#include "async/UncaughtError.h"
#include "i18n/Localization.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/CommonScaffold.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::profiles {

OverwriteView::OverwriteView(ProfilesContext context, QString id, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_access(m_context.globalState, std::move(id))
    , m_origin(m_access.value().value_or(model::Overwrite {}))
{
    setObjectName(QStringLiteral("overwrite"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    m_title = new OverwriteTitle(m_context.globalState, m_access.id());
    m_content = new OverwriteContent(m_context, m_access.id());
    layout->addWidget(m_title);
    layout->addWidget(m_content);
    layout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A quick drag moves the page; a press held on a rule starts its reorder.
    kit::applyBaseScrollBehavior(scroll);
    scroll->setWidget(column);
    // Taking the widget turns its fill on, in the platform's light window
    // colour; the scaffold's surface should show through in either theme.
    column->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    kit::ScaffoldProps props;
    props.body = scroll;
    m_scaffold = new kit::CommonScaffold(std::move(props), m_context.clock);
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &l) { return l.override(); },
        [this](const QString &title) { m_scaffold->setTitle(title); });
    QPointer<OverwriteView> self(this);
    auto *scope = new kit::CommonPopScope(m_scaffold, [self](QWidget *guard) -> QCoro::Task<bool> {
        // Every change is stored as it is made, and a selection is none of the user's work: a
        // road that takes the page away takes the selection with it, and the page goes.
        if (self.isNull() || kit::CommonPopScope::isLeaving(guard)) {
            co_return true;
        }
        auto asking = self->handleBack();
        co_return co_await std::move(asking);
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);
    kit::CommonMinFilledButtonTheme::apply(this);
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] {
        m_reset = nullptr;
        m_scaffold->setActions({});
        refreshReset();
    });
    m_subscription = m_access.provider()->listen(
        this, [this](const std::optional<model::Overwrite> *, const std::optional<model::Overwrite> &) {
            refreshReset();
        });
    refreshReset();
}

OverwriteView::~OverwriteView()
{
    // After the frame that removed the page: the controller compares what
    // the core runs with the stored profile and sets it up again if needed.
    app::AppController *controller = &m_context.controller;
    QMetaObject::invokeMethod(
        controller, [controller] { controller->checkNeedSetup(); }, Qt::QueuedConnection);
}

void OverwriteView::refreshReset()
{
    const bool changed = m_access.value().value_or(model::Overwrite {}) != m_origin;
    if (changed == (m_reset != nullptr)) {
        return;
    }
    if (!changed) {
        m_reset = nullptr;
        m_scaffold->setActions({});
        return;
    }
    auto *button = new kit::Button(kit::ButtonKind::filled, i18n::appLocalizations().reset());
    connect(button, &QAbstractButton::clicked, this, [this] { async::detach(handleReset()); });
    m_reset = button;
    m_scaffold->setActions({button});
}

QCoro::Task<void> OverwriteView::handleReset()
{
    if (m_asking) {
        co_return;
    }
    m_asking = true;
    QPointer<OverwriteView> self(this);
    kit::MessageOptions options;
    options.message = i18n::appLocalizations().resetPageChangesTip();
    auto asking = kit::showMessage(this, options);
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (self.isNull()) {
        co_return;
    }
    m_asking = false;
    if (confirmed.value_or(false)) {
        const model::Overwrite origin = m_origin;
        m_access.update([&origin](const model::Overwrite &) { return origin; });
    }
}

QCoro::Task<bool> OverwriteView::handleBack()
{
    StandardContent *standard = m_content->standard();
    co_return standard == nullptr || !standard->clearSelection();
}

} // namespace vantrel::ui::profiles
