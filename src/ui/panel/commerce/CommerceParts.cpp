#include "ui/panel/commerce/CommerceParts.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/ControlStyles.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

#include <qrencode.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace vantrel::ui::panel {

PeriodOption::PeriodOption(
    const QString &text, bool chosen, bool wasChosen, async::Clock &clock, QWidget *parent)
    : ButtonBase(parent, QAccessible::RadioButton)
    , m_clock(clock)
    , m_chosen(chosen)
    , m_from(wasChosen ? 1.0 : 0.0)
{
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setChecked(chosen);
    // The owner decides the choice: a press asks for it, it does not toggle it here.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked != m_chosen) {
            setChecked(m_chosen);
        }
    });
    if (m_from != (chosen ? 1.0 : 0.0)) {
        m_changing = true;
        m_start = m_clock.now();
        m_frames = m_clock.every(kFrame, this, [this] {
            update();
            if (m_clock.now() - m_start >= kTintChange) {
                m_frames.cancel();
            }
        });
    }
}

PeriodOption::~PeriodOption()
{
    m_frames.cancel();
}

double PeriodOption::tint() const
{
    const double to = m_chosen ? 1.0 : 0.0;
    // Asked when shown, so the window the option sits in decides whether it moves.
    const async::Duration duration = kit::motion::motionDuration(this, kTintChange);
    if (!m_changing || duration.count() <= 0) {
        return to;
    }
    const double passed = std::chrono::duration<double, std::milli>(m_clock.now() - m_start).count();
    const double t = std::clamp(passed / double(duration.count()), 0.0, 1.0);
    return m_from + (to - m_from) * t;
}

QString PeriodOption::shownIcon() const
{
    return m_chosen ? QStringLiteral("check") : QString();
}

kit::ButtonStyle PeriodOption::style() const
{
    const kit::Theme &shown = theme();
    kit::ButtonStyle style = kit::buttonStyle(shown, kit::ButtonKind::outlined);
    QColor tinted = shown.color(colour::Role::primary);
    tinted.setAlphaF(kTintAlpha * tint());
    style.container = tinted;
    style.disabledContainer = Qt::transparent;
    style.outline = m_chosen ? shown.color(colour::Role::primary) : shown.color(colour::Role::outlineVariant);
    style.outlineWidth = m_chosen ? 2 : 1;
    style.activeOutline = QColor();
    style.activeOutlineWidth = 0;
    // A chosen option is drawn by its own colours, not the checked ones of a toggle.
    style.selectedContainer = QColor();
    style.selectedContent = QColor();
    style.content = m_chosen ? shown.color(colour::Role::primary) : shown.color(colour::Role::onSurface);
    if (m_chosen) {
        style.label = style.label.toBold();
    }
    return style;
}

QImage renderQrCodeImage(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()),
            reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) {
        return {};
    }
    constexpr int kQuiet = 2;
    const int side = code->width + 2 * kQuiet;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The low bit of each libqrencode cell is the module's colour.
            if ((code->data[y * code->width + x] & 1) != 0) {
                image.setPixelColor(x + kQuiet, y + kQuiet, Qt::black);
            }
        }
    }
    return image;
}

namespace {

// Keeps a ring in the middle of the button it sits on.
class CentredOnParent final : public QObject {
public:
    CentredOnParent(QWidget *ring, QWidget *button)
        : QObject(ring)
        , m_ring(ring)
    {
        button->installEventFilter(this);
        place(button);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            place(static_cast<QWidget *>(watched));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void place(const QWidget *button)
    {
        m_ring->move((button->width() - m_ring->width()) / 2, (button->height() - m_ring->height()) / 2);
    }

    QWidget *m_ring;
};

} // namespace

// A white arc that turns, for the filled buttons whose fill is the theme's colour.
class WhiteRing final : public QWidget {
public:
    explicit WhiteRing(QWidget *parent)
        : QWidget(parent)
        , m_turn(new QVariantAnimation(this))
    {
        m_turn->setStartValue(0.0);
        m_turn->setEndValue(1.0);
        m_turn->setDuration(1000);
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Reduced motion shows the arc standing still.
        if (kit::motion::motionDuration(this, std::chrono::milliseconds(1000)).count() > 0) {
            m_turn->start();
        }
    }

    void hideEvent(QHideEvent *event) override
    {
        m_turn->stop();
        QWidget::hideEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr double stroke = 2;
        QPen pen(Qt::white, stroke);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
        const double phase = m_turn->currentValue().toDouble();
        painter.drawArc(ring, static_cast<int>(-phase * 360 * 16), 270 * 16);
    }

private:
    QVariantAnimation *m_turn;
};

QWidget *addButtonProgress(QWidget *button)
{
    auto *ring = new WhiteRing(button);
    ring->setObjectName(QStringLiteral("button-progress"));
    ring->setFixedSize(18, 18);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    new CentredOnParent(ring, button);
    ring->show();
    return ring;
}

namespace {

// The old step, painted over the new one while it fades out.
class OutgoingStep final : public QWidget {
public:
    OutgoingStep(const QPixmap &picture, std::function<double()> progress, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
        , m_progress(std::move(progress))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(1.0 - m_progress());
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    std::function<double()> m_progress;
};

} // namespace

StepCrossFade::StepCrossFade(QWidget *host, async::Clock &clock, async::Duration duration)
    : QObject(host)
    , m_host(host)
    , m_clock(clock)
    , m_duration(duration)
{
}

StepCrossFade::~StepCrossFade()
{
    m_frames.cancel();
    m_end.cancel();
}

double StepCrossFade::progress() const
{
    if (!isRunning()) {
        return 1.0;
    }
    const double passed = std::chrono::duration<double, std::milli>(m_clock.now() - m_start).count();
    return std::clamp(passed / double(m_duration.count()), 0.0, 1.0);
}

void StepCrossFade::start(const QPixmap &outgoing, QWidget *incoming)
{
    finish();
    m_start = m_clock.now();
    m_incoming = incoming;
    auto *overlay = new OutgoingStep(
        outgoing, [this] { return progress(); }, m_host);
    m_overlay = overlay;
    overlay->setGeometry(m_host->rect());
    overlay->show();
    overlay->raise();
    m_frames = m_clock.every(kFrame, this, [this] { showFrame(); });
    m_end = m_clock.singleShot(m_duration, this, [this] { finish(); });
    showFrame();
}

void StepCrossFade::replaceIncoming(QWidget *incoming)
{
    if (!isRunning()) {
        return;
    }
    m_incoming = incoming;
    m_overlay->raise();
    showFrame();
}

void StepCrossFade::showFrame()
{
    if (!m_overlay || !m_incoming) {
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_incoming->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(m_incoming);
        m_incoming->setGraphicsEffect(effect);
    }
    effect->setOpacity(progress());
    m_overlay->setGeometry(m_host->rect());
    m_overlay->update();
}

void StepCrossFade::finish()
{
    m_frames.cancel();
    m_end.cancel();
    if (m_overlay) {
        m_overlay->hide();
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
    if (m_incoming) {
        // An opacity effect of 1 still paints through an off-screen buffer.
        m_incoming->setGraphicsEffect(nullptr);
    }
    m_incoming = nullptr;
}

} // namespace vantrel::ui::panel
