#include "ui/dashboard/BigStartButton.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "panel/state/UserNotifier.h"
#include "ui/common/AppLifecycle.h"
#include "ui/common/PageVisibility.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Measure.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "util/TrafficFormat.h"
#include "util/Utils.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel::ui::dashboard {

using colour::Role;

namespace {

constexpr double kRingGrowth = 0.18;
constexpr double kRingRestOpacity = 0.26;
constexpr double kButtonRestScale = 0.99;
constexpr double kButtonBreathGrowth = 0.02;
constexpr int kFadeMs = 300;

// A box shadow around a circle, as a soft ring of the colour: full inside
// the spread circle, fading out over the blur.
void paintCircleShadow(
    QPainter &painter, QPointF centre, double radius, double blur, double spread, QColor colour)
{
    const double outer = radius + spread + blur / 2;
    const double inner = std::max(0.0, radius + spread - blur / 2);
    QRadialGradient gradient(centre, outer);
    QColor clear = colour;
    clear.setAlphaF(0);
    gradient.setColorAt(0, colour);
    gradient.setColorAt(inner / outer, colour);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

StartButtonMetrics StartButtonMetrics::of(bool compact)
{
    if (compact) {
        return {120, 52, 155, 12, 36, 2, 16};
    }
    return {};
}

// The button itself: a painted disc in a box wider than it, with room around
// for the shadows and the halo ring. Only the tappable box takes presses.
//
// The breathing asks for a frame sixty times a second for as long as the
// proxy runs and the page is seen, so a frame only places pictures made
// beforehand: the button at a few sizes across its swell, and the halo ring
// with its glow at a few sizes, stretched by a few hundredths at most and
// faded. Gradients, shadows and the icon are drawn only when a picture is
// made (a change of theme, size or state). A frame repaints only the square
// the old and the new frame cover, and only when what it shows has changed
// by as much as the screen can tell apart.
class StartDisc final : public QWidget {
public:
    StartDisc(BigStartButton &owner, QWidget *parent)
        : QWidget(parent)
        , m_owner(owner)
        , m_listener(new kit::ThemeListener(this, [this] {
            dropPictures();
            update();
        }))
    {
        setObjectName(QStringLiteral("startDisc"));
        // It lays the page's own surface under the button itself, so a frame
        // repaints the disc alone and none of the widgets it sits in.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        i18n::bindText(
            this, [](const i18n::AppLocalizations &texts) { return texts.startConnection(); },
            [this](const QString &text) { setAccessibleName(text); });
    }

    void setMetrics(const StartButtonMetrics &metrics)
    {
        if (metrics.diameter != m_metrics.diameter || metrics.halo != m_metrics.halo) {
            dropPictures();
        }
        m_metrics = metrics;
        update();
    }

    QRectF tapBox() const
    {
        return {(width() - m_metrics.boxWidth) / 2, m_metrics.halo, m_metrics.boxWidth, m_metrics.diameter};
    }

    // The running state or the breathing changed: repaints what the old and
    // the new frame cover, when the new one looks different.
    void frameChanged()
    {
        const Frame next = frameNow();
        if (next == m_asked) {
            return;
        }
        update(frameRect(m_asked) | frameRect(next));
        m_asked = next;
    }

    // The part of the disc that no sibling covers. A frame repaints only
    // there: the status area over the lower edge of the compact layout would
    // lay out its texts again with every frame, for a shadow's faintest rim.
    void setOpenPart(const QRect &part) { m_openPart = part; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The centre's place within a pixel is drawn into the pictures.
        dropPictures();
    }

    void hideEvent(QHideEvent *event) override
    {
        // A page out of sight or a window in the tray holds no pictures.
        QWidget::hideEvent(event);
        dropPictures();
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        // A frame that moved on without asking (a paint for another reason
        // came first) repaints all it covers, so that no part of the square
        // is left showing the older frame.
        const Frame frame = frameNow();
        if (frame != m_asked) {
            const QRect covered = frameRect(m_asked) | frameRect(frame);
            if (!(QRegion(covered) - event->region()).isEmpty()) {
                update(covered);
            }
            m_asked = frame;
        }
        for (const QRect &rect : event->region()) {
            painter.fillRect(rect, m_listener->theme().color(Role::surface));
        }
        const QPointF centre = discCentre();
        if (frame.running && frame.ringAlpha > 0) {
            const int anchor = ringAnchorFor(frame.ringSteps);
            const Picture &ring = ringPicture(anchor);
            const double stretch = ringRadius(frame.ringSteps) / ringRadiusAt(ringAnchorScale(anchor));
            painter.setOpacity(frame.ringAlpha / 255.0);
            if (std::abs(stretch - 1) < 1e-9) {
                painter.drawPixmap(ring.origin, ring.pixmap);
            } else {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.translate(centre);
                painter.scale(stretch, stretch);
                painter.translate(-centre);
                painter.drawPixmap(QPointF(ring.origin), ring.pixmap);
                painter.resetTransform();
            }
            painter.setOpacity(1);
        }
        const Picture &body = bodyPicture(frame.running, frame.bodyFrame);
        painter.drawPixmap(body.origin, body.pixmap);

        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            const double ring = m_metrics.diameter / 2 + 4;
            kit::paintFocusRing(painter, QRectF(centre.x() - ring, centre.y() - ring, ring * 2, ring * 2),
                ring, m_listener->theme().color(Role::secondary));
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton && tapBox().contains(event->position());
        event->setAccepted(m_pressed);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool tapped = m_pressed && tapBox().contains(event->position());
        m_pressed = false;
        if (tapped) {
            m_owner.handleSwitchStart();
        }
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Enter:
        case Qt::Key_Return:
            if (!event->isAutoRepeat()) {
                m_owner.handleSwitchStart();
            }
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    // The button's swell is drawn at this many sizes; neighbours differ by
    // about a quarter of a pixel of radius.
    static constexpr int kBodyFrames = 7;
    // The halo ring is drawn at this many sizes across its growth; a frame
    // stretches the nearest by three hundredths at most.
    static constexpr int kRingAnchors = 4;

    struct Picture {
        QPixmap pixmap;
        QPoint origin;
    };

    // What a frame shows, as finely as the eye tells it apart on the faint
    // ring: its radius in halves of a pixel, its fade in steps of three of
    // the alpha channel's 255. Each breath then asks for about thirty frames
    // a second rather than sixty.
    static constexpr int kRadiusSteps = 2;
    static constexpr int kAlphaStep = 3;
    struct Frame {
        bool running = false;
        int bodyFrame = 0;
        int ringSteps = 0;
        int ringAlpha = 0;
        bool operator==(const Frame &) const = default;
    };

    QPointF discCentre() const { return {width() / 2.0, m_metrics.halo + m_metrics.diameter / 2}; }

    double ringRadiusAt(double scale) const { return (m_metrics.diameter + 6) / 2 * scale; }
    int ringSteps(double scale) const
    {
        return static_cast<int>(std::lround(ringRadiusAt(scale) * kRadiusSteps));
    }
    static double ringRadius(int steps) { return double(steps) / kRadiusSteps; }
    static double ringAnchorScale(int anchor) { return 1.0 + kRingGrowth * anchor / (kRingAnchors - 1); }

    int ringAnchorFor(int steps) const
    {
        const double scale = ringRadius(steps) / ringRadiusAt(1);
        const double step = (scale - 1) / kRingGrowth * (kRingAnchors - 1);
        return std::clamp(static_cast<int>(std::lround(step)), 0, kRingAnchors - 1);
    }

    // How far the button at this scale paints from the centre, its widest
    // shadow (blur 24, spread 4) included.
    double bodyReach(double scale) const { return (m_metrics.diameter / 2 + 4 + 12) * scale + 1; }
    // How far the halo ring of this radius paints: its glow (blur 14, spread 1).
    static double ringReach(double radius) { return radius + 1 + 7 + 1; }

    static double bodyScale(bool running, int frame)
    {
        return running ? kButtonRestScale + kButtonBreathGrowth * frame / (kBodyFrames - 1) : 1.0;
    }

    QRect reachSquare(double reach) const
    {
        const QPointF centre = discCentre();
        return QRectF(centre.x() - reach, centre.y() - reach, reach * 2, reach * 2)
            .toAlignedRect()
            .adjusted(-1, -1, 1, 1);
    }

    // The part of the disc a frame paints.
    QRect frameRect(const Frame &frame) const
    {
        QRect rect = reachSquare(bodyReach(bodyScale(frame.running, frame.bodyFrame)));
        if (frame.running && frame.ringAlpha > 0) {
            rect |= reachSquare(ringReach(ringRadius(frame.ringSteps)));
        }
        return rect & (m_openPart.isNull() ? this->rect() : m_openPart);
    }

    Frame frameNow() const
    {
        Frame frame;
        frame.running = m_owner.isRunning();
        if (!frame.running) {
            return frame;
        }
        const double breath = std::clamp(m_owner.breath(), 0.0, 1.0);
        frame.bodyFrame = static_cast<int>(std::lround(breath * (kBodyFrames - 1)));
        frame.ringSteps = ringSteps(m_owner.ringScale());
        frame.ringAlpha
            = static_cast<int>(std::lround(m_owner.ringOpacity() * 255 / kAlphaStep)) * kAlphaStep;
        return frame;
    }

    void dropPictures()
    {
        for (Picture &picture : m_bodies) {
            picture = {};
        }
        m_idleBody = {};
        for (Picture &picture : m_rings) {
            picture = {};
        }
    }

    // A transparent picture of the square `reach` around the centre, and a
    // painter on it in the disc's own coordinates: the centre keeps its place
    // within a pixel, so the picture lands where a direct paint would have.
    Picture blankPicture(double reach) const
    {
        const QPointF centre = discCentre();
        Picture picture;
        picture.origin = QPoint(static_cast<int>(std::floor(centre.x() - reach)),
            static_cast<int>(std::floor(centre.y() - reach)));
        const int side = static_cast<int>(std::ceil(reach * 2)) + 2;
        const double ratio = devicePixelRatioF();
        picture.pixmap = QPixmap(QSize(side, side) * ratio);
        picture.pixmap.setDevicePixelRatio(ratio);
        picture.pixmap.fill(Qt::transparent);
        return picture;
    }

    const Picture &bodyPicture(bool running, int frame)
    {
        Picture &picture = running ? m_bodies.at(static_cast<std::size_t>(frame)) : m_idleBody;
        if (!picture.pixmap.isNull()) {
            return picture;
        }
        const double scale = bodyScale(running, frame);
        picture = blankPicture(bodyReach(scale));
        QPainter painter(&picture.pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-picture.origin);
        paintBody(painter, running, scale);
        return picture;
    }

    const Picture &ringPicture(int anchor)
    {
        Picture &picture = m_rings.at(static_cast<std::size_t>(anchor));
        if (!picture.pixmap.isNull()) {
            return picture;
        }
        const double radius = ringRadiusAt(ringAnchorScale(anchor));
        picture = blankPicture(ringReach(radius));
        QPainter painter(&picture.pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-picture.origin);
        // Drawn at full strength; a frame fades the whole picture.
        const QPointF centre = discCentre();
        const QColor primary = m_listener->theme().color(Role::primary);
        paintCircleShadow(painter, centre, radius, 14, 1, withAlpha(primary, 0.18));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(primary, 1.8));
        painter.drawEllipse(centre, radius, radius);
        return picture;
    }

    void paintBody(QPainter &painter, bool running, double scale) const
    {
        const kit::Theme &theme = m_listener->theme();
        const QPointF centre = discCentre();
        const double radius = m_metrics.diameter / 2;
        const QColor primary = theme.color(Role::primary);
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        paintCircleShadow(painter, centre, radius, running ? 24 : 16, running ? 4 : 2,
            withAlpha(primary, running ? 0.4 : 0.12));
        paintCircleShadow(painter, centre + QPointF(0, 4), radius, 10, -2, withAlpha(Qt::black, 0.2));
        paintCircleShadow(painter, centre + QPointF(0, -4), radius, 10, -2, withAlpha(Qt::white, 0.2));

        QRadialGradient fill(centre, radius);
        if (running) {
            fill.setColorAt(0, kit::lighten(primary, 20));
            fill.setColorAt(0.7, primary);
            fill.setColorAt(1, kit::darken(primary, 10));
        } else {
            const QColor surface = theme.color(Role::surfaceContainerHighest);
            fill.setColorAt(0, kit::lighten(surface, 5));
            fill.setColorAt(0.7, surface);
            fill.setColorAt(1, kit::darken(surface, 5));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(centre, radius, radius);

        const double inner = (m_metrics.diameter - 20) / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(Qt::white, running ? 0.14 : 0.1), 1.5));
        painter.drawEllipse(centre, inner, inner);

        const double icon = m_metrics.iconSize;
        kit::paintIcon(painter, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon),
            running ? QStringLiteral("bolt") : QStringLiteral("power_settings_new"),
            running ? QColor(Qt::white) : theme.color(Role::onSurfaceVariant));
    }

    BigStartButton &m_owner;
    kit::ThemeListener *m_listener;
    StartButtonMetrics m_metrics;
    bool m_pressed = false;
    Frame m_asked;
    QRect m_openPart;
    std::array<Picture, kBodyFrames> m_bodies;
    Picture m_idleBody;
    std::array<Picture, kRingAnchors> m_rings;
};

// The run time and the last traffic sample while running, the call to start
// while idle. It keeps one height in both states, so the switches below it
// never move; the change between the two fades.
class StartStatusArea final : public QWidget {
public:
    StartStatusArea(app::AppController &controller, QWidget *parent)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] {
            updateGeometry();
            update();
        }))
    {
        setObjectName(QStringLiteral("startStatus"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto &run = controller.root().runTimeStates();
        run.runTimeProvider().listen(
            this,
            [this](const std::optional<qint64> *, const std::optional<qint64> &now) {
                QString time = util::Utils::getTimeText(now);
                if (time != m_time) {
                    m_time = std::move(time);
                    update();
                }
            },
            state::Delivery::Immediate);
        // A sample comes every second; the area and the page under it repaint only when the
        // figures it shows change (an idle proxy's zeros do not).
        run.trafficsProvider().listen(
            this,
            [this](const auto *, const auto &list) {
                const model::Traffic last = list->isEmpty() ? model::Traffic {} : (*list)[list->size() - 1];
                QString down = util::traffic(last.down).show();
                QString up = util::traffic(last.up).show();
                if (down != m_down || up != m_up) {
                    m_down = std::move(down);
                    m_up = std::move(up);
                    update();
                }
            },
            state::Delivery::Immediate);
        i18n::bindText(
            this, [](const i18n::AppLocalizations &texts) { return texts.startConnection(); },
            [this](const QString &text) {
                m_idleText = text;
                updateGeometry();
                update();
            });
    }

    // Shows the running figures or the idle text, faded from what shows now.
    void setRunning(bool running)
    {
        if (running == m_running) {
            return;
        }
        m_running = running;
        m_fade = 0;
        kit::motion::animate(
            this, kit::motion::Duration(kFadeMs), QEasingCurve(QEasingCurve::OutCubic), [this](double t) {
                m_fade = t;
                update();
            });
        update();
    }

    // The state a new button starts in: shown as it is, with no fade from the other.
    void showRunningAtOnce(bool running)
    {
        m_running = running;
        m_fade = 1;
        update();
    }

    bool isRunning() const { return m_running; }
    QString timeText() const { return m_time; }

    // Tall enough for either state, so nothing below moves when it changes.
    int minimumAreaHeight() const
    {
        const auto styles = textStyles();
        const double time = kit::layOutText(QStringLiteral("00:00:00"), styles.time, 1).height();
        const double traffic = kit::layOutText(QStringLiteral("0 KB/s"), styles.traffic, 1).height();
        const double idle = kit::layOutText(m_idleText, styles.idle, 1).height();
        return static_cast<int>(std::ceil(std::max(time + 8 + std::max(traffic, 14.0), idle)));
    }

    QSize sizeHint() const override { return {220, minimumAreaHeight()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double fade = m_fade;
        if (fade < 1) {
            painter.setOpacity(1 - fade);
            paintState(painter, !m_running);
        }
        painter.setOpacity(fade);
        paintState(painter, m_running);
    }

private:
    struct Styles {
        kit::TextStyle time;
        kit::TextStyle traffic;
        kit::TextStyle idle;
    };

    Styles textStyles() const
    {
        const kit::Theme &theme = m_listener->theme();
        Styles styles;
        styles.time = theme.text[kit::TextRole::headlineSmall].toJetBrainsMono().toBold().withColor(
            theme.color(Role::onSurface));
        styles.time.weight = 700;
        styles.traffic = theme.text[kit::TextRole::bodySmall].withColor(theme.color(Role::onSurfaceVariant));
        styles.traffic.weight = 700;
        styles.idle = theme.text[kit::TextRole::titleMedium].withColor(theme.color(Role::onSurface));
        styles.idle.weight = 700;
        return styles;
    }

    void paintState(QPainter &painter, bool running)
    {
        const kit::Theme &theme = m_listener->theme();
        const Styles styles = textStyles();
        if (!running) {
            kit::paintTextLine(painter, QRectF(rect()), styles.idle, m_idleText, theme.color(Role::onSurface),
                Qt::AlignCenter);
            return;
        }
        const double timeHeight = kit::layOutText(m_time, styles.time, 1).height();
        const QString &down = m_down;
        const QString &up = m_up;
        const double rowHeight = std::max(kit::layOutText(down, styles.traffic, 1).height(), 14.0);
        const double top = (height() - (timeHeight + 8 + rowHeight)) / 2;
        kit::paintTextLine(painter, QRectF(0, top, width(), timeHeight), styles.time, m_time,
            theme.color(Role::onSurface), Qt::AlignCenter);
        const double downWidth = kit::layOutText(down, styles.traffic, 1).width();
        const double upWidth = kit::layOutText(up, styles.traffic, 1).width();
        const double rowWidth = 14 + 4 + downWidth + 12 + 14 + 4 + upWidth;
        double x = (width() - rowWidth) / 2;
        const double y = top + timeHeight + 8;
        kit::paintIcon(painter, QRectF(x, y + (rowHeight - 14) / 2, 14, 14), QStringLiteral("arrow_downward"),
            theme.color(Role::primary));
        x += 18;
        kit::paintTextLine(painter, QRectF(x, y, downWidth + 1, rowHeight), styles.traffic, down,
            theme.color(Role::onSurfaceVariant));
        x += downWidth + 12;
        kit::paintIcon(painter, QRectF(x, y + (rowHeight - 14) / 2, 14, 14), QStringLiteral("arrow_upward"),
            QColor::fromRgba(0xFFFF5252));
        x += 18;
        kit::paintTextLine(painter, QRectF(x, y, upWidth + 1, rowHeight), styles.traffic, up,
            theme.color(Role::onSurfaceVariant));
    }

    kit::ThemeListener *m_listener;
    bool m_running = false;
    double m_fade = 1;
    QString m_time;
    QString m_idleText;
    // The last traffic sample as shown.
    QString m_down = util::traffic(0).show();
    QString m_up = util::traffic(0).show();
};

// The TUN switch beside the mode switch: a pill with the key icon.
class TunChip final : public QAbstractButton {
public:
    // The same literal in every language.
    static inline const QString kLabel = QStringLiteral("TUN");

    explicit TunChip(QWidget *parent)
        : QAbstractButton(parent)
        , m_listener(new kit::ThemeListener(this, [this] {
            updateGeometry();
            update();
        }))
    {
        setObjectName(QStringLiteral("tunChip"));
        // The row's stretches would otherwise squeeze it below its label.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Spoken as painted, in every language: the catalogue's "TUN" reads
        // otherwise in Chinese, and a listener would not find the chip by it.
        setAccessibleName(kLabel);
    }

    void setRowHeight(double height)
    {
        m_height = height;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        const double text = kit::layOutText(kLabel, labelStyle(), 1).width();
        return {static_cast<int>(std::ceil(12 + 18 + 6 + text + 12)), static_cast<int>(m_height)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override { }

    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = m_listener->theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 20, 20);
        painter.fillPath(shape, theme.color(Role::surfaceContainerHighest));
        if (isDown() || underMouse() || hasFocus()) {
            kit::paintStateLayer(painter, shape, theme.color(Role::onSurface), isDown() ? 0.1 : 0.08);
        }
        const QColor content = isChecked() ? theme.color(Role::primary) : theme.color(Role::onSurfaceVariant);
        const double y = (height() - 18) / 2.0;
        kit::paintIcon(painter, QRectF(12, y, 18, 18),
            isChecked() ? QStringLiteral("vpn_key") : QStringLiteral("vpn_key_off"), content);
        kit::paintTextLine(painter, QRectF(36, 0, width() - 36, height()), labelStyle(), kLabel, content);
        if (hasFocus()) {
            kit::paintFocusRing(painter, QRectF(rect()), 20, theme.color(Role::secondary));
        }
    }

    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    kit::TextStyle labelStyle() const
    {
        kit::TextStyle style = m_listener->theme().text[kit::TextRole::labelLarge];
        style.size = 13;
        style.weight = 700;
        return style;
    }

    kit::ThemeListener *m_listener;
    double m_height = 40;
};

BigStartButton::BigStartButton(app::AppController &controller, panel::UserNotifier &user,
    common::AppLifecycle *lifecycle, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_user(user)
    , m_compact(compact)
    , m_metrics(StartButtonMetrics::of(compact))
    , m_breathRun(new QVariantAnimation(this))
    , m_disc(new StartDisc(*this, this))
    , m_status(new StartStatusArea(controller, this))
    , m_modeRow(new QWidget(this))
    , m_tun(new TunChip(m_modeRow))
    , m_listener(new kit::ThemeListener(this, [this] {
        if (m_modeBar != nullptr) {
            rebuildModeBar();
        }
        syncBreathing();
        // The row's width follows its labels' fonts; the rows are placed by
        // hand, so the page's layout learns of it only from here.
        updateGeometry();
        placeChildren();
    }))
{
    setObjectName(QStringLiteral("bigStartButton"));
    if (lifecycle == nullptr) {
        m_ownLifecycle = std::make_unique<common::AppLifecycle>();
        lifecycle = m_ownLifecycle.get();
    }
    auto &run = controller.root().runTimeStates();
    m_visibility = new common::PageVisibility(
        this, model::PageLabel::dashboard, run.currentPageLabelProvider(), *lifecycle);
    connect(m_visibility, &common::PageVisibility::visibleChanged, this, [this] { syncBreathing(); });

    // Swells and releases without end: 0 → 1 → 0 every two breath lengths.
    m_breathRun->setStartValue(0.0);
    m_breathRun->setEndValue(1.0);
    m_breathRun->setDuration(2 * kBreathMs);
    m_breathRun->setLoopCount(-1);
    const QEasingCurve curve = kit::motion::cubicBezier(0.42, 0, 0.58, 1);
    connect(m_breathRun, &QVariantAnimation::valueChanged, this, [this, curve](const QVariant &value) {
        const double t = value.toDouble();
        setBreath(curve.valueForProgress(t < 0.5 ? t * 2 : 2 - t * 2));
    });

    m_status->lower();
    m_disc->lower();
    auto *row = new QHBoxLayout(m_modeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addStretch(1);
    row->addStretch(1);
    rebuildModeBar();
    row->insertWidget(2, m_tun);
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) -> QString { return texts.rule() + texts.global(); },
        [this](const QString &) { rebuildModeBar(); });
    connect(m_tun, &QAbstractButton::clicked, this, [this] {
        m_controller.root().configStates().patchClashConfigProvider().update([](model::ClashConfig config) {
            config.tun.enable = !config.tun.enable;
            return config;
        });
    });

    auto &configs = controller.root().configStates();
    configs.patchClashConfigProvider().select(
        this, [](const model::ClashConfig &config) { return config.tun.enable; },
        state::Listener<bool>([this](const bool *, const bool &on) { m_tun->setChecked(on); }),
        state::Delivery::Immediate);
    configs.patchClashConfigProvider().select(
        this, [](const model::ClashConfig &config) { return config.mode; },
        state::Listener<model::Mode>([this](const model::Mode *, const model::Mode &mode) {
            m_modeBar->setSelectedValue(
                mode == model::Mode::direct ? std::nullopt : std::optional<model::Mode>(mode));
        }),
        state::Delivery::Immediate);

    const auto expiredOf = [this](const panel::UserState &state) {
        return state.isLoggedIn && state.isExpired(m_controller.globalState().clock().currentDateTime());
    };
    m_expired = expiredOf(user.state());
    showForPlan();
    user.listen(this, [this, expiredOf](const panel::UserState *, const panel::UserState &now) {
        const bool expired = expiredOf(now);
        if (expired == m_expired) {
            return;
        }
        m_expired = expired;
        showForPlan();
        updateGeometry();
        syncBreathing();
    });

    // A button made while the proxy runs (the page built again) shows it at once.
    m_running = run.runTimeProvider().value().has_value();
    m_status->showRunningAtOnce(m_running);
    run.runTimeProvider().select(
        this, [](const std::optional<qint64> &time) { return time.has_value(); },
        state::Listener<bool>([this](const bool *, const bool &present) {
            if (present != m_running) {
                setRunning(present);
            }
        }),
        state::Delivery::Immediate);
    syncBreathing();
    placeChildren();
}

BigStartButton::~BigStartButton() = default;

void BigStartButton::rebuildModeBar()
{
    const kit::Theme &theme = m_listener->theme();
    const auto &texts = i18n::appLocalizations();
    kit::TabBarLook look;
    const int inset = static_cast<int>(m_metrics.rowInset);
    look.insets = QMargins(inset, inset, inset, inset);
    look.thumbColor = theme.color(Role::primary);
    look.backgroundColor = theme.color(Role::surfaceContainerHighest);
    look.labelColor = theme.color(Role::onSurfaceVariant);
    look.selectedLabelColor = theme.color(Role::onPrimary);
    look.selectedIcon = QStringLiteral("radio_button_checked");
    look.barRadius = 20;
    look.thumbRadius = 20 - m_metrics.rowInset;
    std::optional<model::Mode> selected;
    if (m_modeBar != nullptr) {
        selected = m_modeBar->selectedValue();
        delete m_modeBar;
    } else {
        const model::Mode mode = m_controller.root().configStates().patchClashConfigProvider().value().mode;
        if (mode != model::Mode::direct) {
            selected = mode;
        }
    }
    m_modeBar = new kit::CommonTabBar<model::Mode>(
        {{model::Mode::rule, texts.rule()}, {model::Mode::global, texts.global()}}, selected,
        [this](const model::Mode &mode) { m_controller.changeMode(mode); }, look, m_modeRow);
    m_modeBar->setObjectName(QStringLiteral("modeBar"));
    m_modeBar->setFixedSize(200, static_cast<int>(m_metrics.rowHeight));
    m_modeBar->setLabelSize(13);
    static_cast<QHBoxLayout *>(m_modeRow->layout())->insertWidget(1, m_modeBar);
    // Shown now, not at the layout's later turn: a hidden bar takes no room in the row, and the
    // width this button asks for would leave the TUN chip under the bar.
    m_modeBar->show();
    m_tun->setRowHeight(m_metrics.rowHeight);
}

void BigStartButton::setCompact(bool compact)
{
    if (compact == m_compact) {
        return;
    }
    m_compact = compact;
    m_metrics = StartButtonMetrics::of(compact);
    rebuildModeBar();
    updateGeometry();
    placeChildren();
}

QWidget *BigStartButton::disc() const
{
    return m_disc;
}

QWidget *BigStartButton::statusArea() const
{
    return m_status;
}

QAbstractButton *BigStartButton::tunChip() const
{
    return m_tun;
}

double BigStartButton::buttonScale() const
{
    return m_running ? kButtonRestScale + kButtonBreathGrowth * m_breath : 1.0;
}

double BigStartButton::ringScale() const
{
    return 1.0 + kRingGrowth * m_breath;
}

double BigStartButton::ringOpacity() const
{
    return kRingRestOpacity * (1.0 - m_breath);
}

QSize BigStartButton::sizeHint() const
{
    if (m_expired) {
        return {0, 0};
    }
    const int rowWidth = m_modeRow->layout()->sizeHint().width();
    const double width = std::max({m_metrics.boxWidth + 2 * m_metrics.halo, static_cast<double>(rowWidth),
        static_cast<double>(m_status->sizeHint().width())});
    const double height = m_metrics.halo + m_metrics.diameter + m_metrics.gap + m_status->minimumAreaHeight()
        + m_metrics.gap + m_metrics.rowHeight;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void BigStartButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void BigStartButton::placeChildren()
{
    const int w = width();
    const int discHeight = static_cast<int>(m_metrics.diameter + 2 * m_metrics.halo);
    m_disc->setMetrics(m_metrics);
    m_disc->setGeometry(0, 0, w, discHeight);
    const int statusTop = static_cast<int>(m_metrics.halo + m_metrics.diameter + m_metrics.gap);
    const int statusHeight = m_status->minimumAreaHeight();
    m_status->setGeometry(0, statusTop, w, statusHeight);
    m_disc->setOpenPart(QRect(0, 0, w, std::min(discHeight, statusTop)));
    const int rowTop = statusTop + statusHeight + static_cast<int>(m_metrics.gap);
    m_modeRow->setGeometry(0, rowTop, w, static_cast<int>(m_metrics.rowHeight));
    // The status sits over the lower halo of the disc, the row over both.
    m_status->raise();
    m_modeRow->raise();
}

void BigStartButton::handleSwitchStart()
{
    const bool next = !m_running;
    auto &configs = m_controller.root().configStates();
    if (next) {
        configs.networkSettingProvider().update([](model::NetworkProps props) {
            props.systemProxy = true;
            return props;
        });
    }
    // No context: leaving the page within the pause must not drop the change.
    const QPointer<BigStartButton> self(this);
    app::AppController *controller = &m_controller;
    m_controller.globalState().debouncer().call(
        model::FunctionTag::updateStatus,
        [self, controller, next] {
            async::detach([](QPointer<BigStartButton> button, QPointer<app::AppController> owner,
                              bool start) -> QCoro::Task<void> {
                std::exception_ptr failure;
                try {
                    if (owner) {
                        auto updating = owner->updateStatus(start);
                        co_await updating;
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
                // A start that did not happen leaves no run time: show what is true.
                if (button) {
                    button->followRunTime();
                }
                if (failure) {
                    std::rethrow_exception(failure);
                }
            }(self, QPointer<app::AppController>(controller), next));
        },
        std::chrono::milliseconds(kDebounceMs));
    setRunning(next);
}

void BigStartButton::followRunTime()
{
    if (m_controller.globalState().debouncer().isPending(model::FunctionTag::updateStatus)) {
        return;
    }
    const bool present = m_controller.root().runTimeStates().runTimeProvider().value().has_value();
    if (present != m_running) {
        setRunning(present);
    }
}

void BigStartButton::setRunning(bool running)
{
    m_running = running;
    m_status->setRunning(running);
    m_disc->frameChanged();
    syncBreathing();
}

bool BigStartButton::windowShown() const
{
    const QWidget *top = window();
    return top != nullptr && top->isVisible() && !top->isMinimized();
}

void BigStartButton::syncBreathing()
{
    if (m_visibility == nullptr) {
        return;
    }
    const bool motion = kit::motion::motionDuration(this, kit::motion::Duration(kBreathMs)).count() > 0;
    const bool breathe = m_running && !m_expired && m_visibility->isRouteCurrent()
        && m_visibility->isAppResumed() && windowShown() && motion;
    if (breathe == m_breathing) {
        return;
    }
    m_breathing = breathe;
    if (breathe) {
        m_breathRun->start();
        return;
    }
    m_breathRun->stop();
    if (m_breath != 0) {
        setBreath(0);
    }
}

void BigStartButton::showForPlan()
{
    if (m_expired) {
        hide();
        return;
    }
    if (parentWidget() != nullptr) {
        show();
        return;
    }
    // Not placed yet: shown now it would open as a window of its own, which
    // the platform activates, and the client's window would lose the keyboard.
    // The layout that places it shows it.
    setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}

void BigStartButton::setBreath(double value)
{
    m_breath = value;
    m_disc->frameChanged();
}

void BigStartButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window's minimising and hiding end the breathing as the
    // application's state may not (a window minimised while the app is active).
    if (m_watchedWindow != window()) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // The breathing never ends by itself, so a change of reduced motion
    // while it runs has to stop or start it here.
    kit::ThemeScope *scope = kit::ThemeScope::of(this);
    if (scope != m_motionScope) {
        disconnect(m_motionConnection);
        m_motionScope = scope;
        if (scope != nullptr) {
            m_motionConnection
                = connect(scope, &kit::ThemeScope::reducedMotionChanged, this, [this] { syncBreathing(); });
        }
    }
    syncBreathing();
}

bool BigStartButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Hide:
        case QEvent::Show:
            syncBreathing();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel::ui::dashboard
