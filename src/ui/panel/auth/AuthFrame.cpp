#include "ui/panel/auth/AuthFrame.h"

#include "colour/ColorScheme.h"
#include "i18n/AppLocalizations.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/panel/auth/AuthCarousel.h"
#include "ui/panel/auth/AuthHeaderButtons.h"
#include "ui/panel/common/ApiRouteStatus.h"
#include "ui/panel/common/PanelImageLoader.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::panel {

namespace {

const QString kAuthBrand = QStringLiteral("Dorvik");

// The chat the header's support buttons open: none when the configuration offers none or the
// program has no chat to open.
struct AuthSupportChat {
    vantrel::panel::ChatType type;
    QString link;
};

std::optional<AuthSupportChat> authSupportChat(const AuthScreenContext &context)
{
    const vantrel::panel::SharedAppConfig shown = context.config.state().currentOrCached();
    if (shown == nullptr || !shown->hasOnlineSupport() || !context.openOnlineSupport) {
        return std::nullopt;
    }
    return AuthSupportChat {shown->chatType, shown->normalizedChatLink()};
}

QColor authBlend(QColor top, double alpha, QColor below)
{
    return QColor::fromRgbF(static_cast<float>(top.redF() * alpha + below.redF() * (1 - alpha)),
        static_cast<float>(top.greenF() * alpha + below.greenF() * (1 - alpha)),
        static_cast<float>(top.blueF() * alpha + below.blueF() * (1 - alpha)));
}

QColor authLerp(QColor from, QColor to, double t)
{
    return authBlend(to, t, from);
}

QColor authDarkAccent(const kit::Theme &theme)
{
    const QColor mixed
        = authLerp(theme.color(colour::Role::primary), theme.color(colour::Role::secondary), 0.38).toHsl();
    return QColor::fromHslF(mixed.hslHueF() < 0 ? 0 : mixed.hslHueF(),
        std::clamp(mixed.hslSaturationF() * 0.9f, 0.0f, 1.0f),
        std::clamp(mixed.lightnessF() + 0.03f, 0.0f, 1.0f));
}

// The text of the provider's description, from the configuration in use or the cached one.
QString authDescription(const vantrel::panel::ConfigNotifier &config)
{
    const vantrel::panel::SharedAppConfig shown = config.state().currentOrCached();
    return shown ? shown->description.trimmed() : QString();
}

void paintAuthShield(
    QPainter &painter, const QPointF &centre, double circle, double icon, double fill, double border)
{
    painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(border * 255)), circle > 100 ? 2 : 1));
    painter.setBrush(QColor(255, 255, 255, static_cast<int>(fill * 255)));
    painter.drawEllipse(centre, circle / 2, circle / 2);
    kit::paintIcon(painter, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon),
        QStringLiteral("security"), QColor(255, 255, 255, 190));
}

// The logo inside its circle: the provider's picture when it has loaded, else the shield.
void paintAuthLogo(QPainter &painter, const QPointF &centre, double circle, double logo, double icon,
    double fill, double border, const PanelImageLoader *loader, bool round)
{
    const bool hasImage = loader != nullptr && !loader->image().isNull();
    if (!hasImage) {
        paintAuthShield(painter, centre, circle, icon, fill, border);
        return;
    }
    painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(border * 255)), circle > 100 ? 2 : 1));
    painter.setBrush(QColor(255, 255, 255, static_cast<int>(fill * 255)));
    painter.drawEllipse(centre, circle / 2, circle / 2);
    const QImage &image = loader->image();
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(logo, logo), Qt::KeepAspectRatio);
    const QRectF box(
        centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(), fitted.height());
    painter.save();
    if (round) {
        QPainterPath clip;
        clip.addEllipse(centre, logo / 2, logo / 2);
        painter.setClipPath(clip);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, image);
    painter.restore();
}

// A loader of the frame's logo, decoded at the logical size times the clamped pixel ratio (the
// size the sign-in page warms), following the logo rule as the configurations change.
PanelImageLoader *makeAuthLogoLoader(AuthScreenContext &context, QWidget *owner, int logical)
{
    if (context.imageCache == nullptr) {
        return nullptr;
    }
    auto *loader = new PanelImageLoader(*context.imageCache, owner);
    auto follow = [loader, owner, logical, &context] {
        const double ratio = std::clamp(owner->devicePixelRatioF(), 1.0, 3.0);
        const int pixels = static_cast<int>(std::lround(logical * ratio));
        loader->setDecodeSize(pixels, pixels);
        loader->setUrl(authLogoUrl(context.config, context.user));
    };
    QObject::connect(loader, &PanelImageLoader::changed, owner, qOverload<>(&QWidget::update));
    context.config.listen(owner,
        [follow](const vantrel::panel::ConfigState *, const vantrel::panel::ConfigState &) { follow(); });
    context.user.listen(
        owner, [follow](const vantrel::panel::UserState *, const vantrel::panel::UserState &) { follow(); });
    follow();
    return loader;
}

// The compact layout's coloured band with the brand; the page's actions sit at its top right.
class AuthMobileHero final : public QWidget {
public:
    AuthMobileHero(AuthScreenContext &context, QWidget *actions, QWidget *parent)
        : QWidget(parent)
        , m_context(context)
        , m_actions(actions)
    {
        setObjectName(QStringLiteral("authMobileHero"));
        m_listener = new kit::ThemeListener(this, [this] { update(); });
        if (m_actions != nullptr) {
            m_actions->setParent(this);
        }
        context.config.listen(this,
            [this](const vantrel::panel::ConfigState *, const vantrel::panel::ConfigState &) { update(); });
        m_logo = makeAuthLogoLoader(context, this, 48);
    }

    double bandHeight() const
    {
        const QWidget *top = window();
        return authMobileHeroHeight(
            top->height(), !authDescription(m_context.config).isEmpty(), m_listener->theme().textScale);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_actions != nullptr) {
            const QSize hint = m_actions->sizeHint();
            const int room = std::max(0, width() - 40);
            const int w = std::min(hint.width(), room);
            m_actions->setGeometry(width() - 20 - w, 12, w, hint.height());
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        if (width() <= 0 || height() <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto colours = authLeftPanelGradientColors(m_listener->theme());
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, colours[0]);
        gradient.setColorAt(0.5, colours[1]);
        gradient.setColorAt(1, colours[2]);
        painter.fillRect(rect(), gradient);
        paintAuthMobileHeroDecor(painter, QSizeF(size()));

        const bool shortWindow = window()->height() < 500;
        const QString description = shortWindow ? QString() : authDescription(m_context.config);
        // The branding is centred between the actions and the band's bottom padding, and
        // shrinks (never grows) to fit.
        const double top = 12 + 44;
        const double bottom = height() - 64;
        double block = 68 + 10 + 38;
        if (!description.isEmpty()) {
            block += 8 + 36;
        }
        const double room = std::max(1.0, bottom - top);
        const double scale = std::min(1.0, room / block);
        painter.save();
        painter.translate(width() / 2.0, top + room / 2);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -block / 2);
        const QPointF centre(width() / 2.0, 34);
        paintAuthLogo(painter, centre, 68, 48, 38, 0.12, 0.2, m_logo, true);
        kit::TextStyle title;
        title.size = 30;
        title.lineHeight = 38;
        title.weight = 800;
        title.tracking = 1.2;
        kit::paintTextLine(
            painter, QRectF(24, 68 + 10, width() - 48, 38), title, kAuthBrand, Qt::white, Qt::AlignCenter);
        if (!description.isEmpty()) {
            kit::TextStyle text;
            text.size = 13;
            text.lineHeight = 18;
            text.weight = 500;
            painter.setFont(text.font());
            painter.setPen(QColor(255, 255, 255, 199));
            const QFontMetricsF metrics(text.font());
            const QString shown = metrics.elidedText(description, Qt::ElideRight, (width() - 48) * 2);
            painter.drawText(
                QRectF(24, 68 + 10 + 38 + 8, width() - 48, 36), Qt::AlignHCenter | Qt::TextWordWrap, shown);
        }
        painter.restore();
    }

private:
    AuthScreenContext &m_context;
    QWidget *m_actions;
    kit::ThemeListener *m_listener;
    PanelImageLoader *m_logo = nullptr;
};

// Under the form: nothing in the wide layout, the raised card in the compact one.
class AuthMobileCard final : public QWidget {
public:
    explicit AuthMobileCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("authMobileCard"));
        m_listener = new kit::ThemeListener(this, [this] { update(); });
    }

    void setRaised(bool raised)
    {
        m_raised = raised;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_raised) {
            return;
        }
        const kit::Theme &theme = m_listener->theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 16, 16);
        painter.fillPath(shape.translated(0, 3), QColor(0, 0, 0, 22));
        painter.fillPath(shape,
            theme.dark() ? theme.color(colour::Role::surfaceContainer)
                         : theme.color(colour::Role::surfaceContainerLowest));
        painter.setPen(
            QPen(kit::withOpacity(theme.color(colour::Role::outlineVariant), theme.dark() ? 0.6 : 0.45), 1));
        painter.drawPath(shape);
    }

private:
    kit::ThemeListener *m_listener;
    bool m_raised = false;
};

} // namespace

bool isAuthMobileLayout(const QWidget *widget)
{
    return widget != nullptr && widget->window()->width() < kAuthCompactBelow;
}

std::array<QColor, 3> authLeftPanelGradientColors(const kit::Theme &theme)
{
    const QColor primary = theme.color(colour::Role::primary);
    const QColor secondary = theme.color(colour::Role::secondary);
    const QColor tertiary = theme.color(colour::Role::tertiary);
    if (theme.dark()) {
        return {authBlend(primary, 0.2, theme.color(colour::Role::surfaceContainerHighest)),
            authBlend(secondary, 0.14, theme.color(colour::Role::surfaceContainerHigh)),
            authBlend(authDarkAccent(theme), 0.1, theme.color(colour::Role::surfaceContainer))};
    }
    const QColor hsl = primary.toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF());
    const QColor first = QColor::fromHslF(hue, std::clamp(hsl.hslSaturationF() + 0.08f, 0.0f, 1.0f), 0.14f);
    const QColor third = QColor::fromHslF(hue, std::clamp(hsl.hslSaturationF() * 0.86f, 0.0f, 1.0f), 0.24f);
    const QColor second = authBlend(tertiary, 0.26, authLerp(first, third, 0.5));
    return {first, second, third};
}

double authMobileHeroHeight(double windowHeight, bool hasDescription, double textScale)
{
    const bool shortWindow = windowHeight < 500;
    const double base = shortWindow ? 150 : (hasDescription ? 246 : 212);
    const double scaled = 14 * textScale;
    const double extra = 56 * std::clamp(scaled / 14 - 1, 0.0, 1.0);
    const double limit = std::max(windowHeight * (shortWindow ? 0.26 : 0.34), 104.0);
    return std::min(base + extra, limit) + AuthPanelFrame::kOverlap;
}

namespace {

QColor authAccent(const kit::Theme &theme)
{
    return theme.dark() ? authDarkAccent(theme) : theme.color(colour::Role::tertiary);
}

QColor authAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

} // namespace

QString authLogoUrl(const vantrel::panel::ConfigNotifier &config, const vantrel::panel::UserNotifier &user)
{
    const auto &guest = user.state().guestConfig;
    if (guest && !guest->logo.trimmed().isEmpty()) {
        return guest->logo.trimmed();
    }
    const vantrel::panel::SharedAppConfig shown = config.state().currentOrCached();
    return shown != nullptr ? shown->logo.trimmed() : QString();
}

double authOverlayStrength(bool dark, bool visible)
{
    return visible ? 0.26 : (dark ? 0.12 : 0.08);
}

void paintAuthBackgroundDecor(QPainter &painter, QSizeF size, const kit::Theme &theme, bool visible)
{
    const double w = size.width();
    const double h = size.height();
    const double s = std::min(w, h);
    if (s <= 0) {
        return;
    }
    struct Strengths {
        double a, b, c, d;
    };
    const bool dark = theme.dark();
    const Strengths k = dark
        ? (visible ? Strengths {0.14, 0.10, 0.20, 0.14} : Strengths {0.09, 0.06, 0.16, 0.10})
        : (visible ? Strengths {0.10, 0.07, 0.14, 0.10} : Strengths {0.06, 0.04, 0.10, 0.07});
    const QColor primary = theme.color(colour::Role::primary);
    painter.save();
    painter.setClipRect(QRectF(0, 0, w, h));
    painter.setPen(Qt::NoPen);
    QLinearGradient sweep(QPointF(w, 0), QPointF(0, h));
    sweep.setColorAt(0, authAlpha(theme.color(colour::Role::secondary), k.a));
    sweep.setColorAt(0.5, Qt::transparent);
    sweep.setColorAt(1, authAlpha(primary, k.b));
    painter.fillRect(QRectF(0, 0, w, h), sweep);
    painter.setBrush(authAlpha(primary, k.c));
    painter.drawEllipse(QPointF(0.1 * s, 0.1 * s), 0.28 * s, 0.28 * s);
    painter.setBrush(authAlpha(authAccent(theme), k.d));
    painter.drawEllipse(QPointF(w - 0.1 * s, h - 0.1 * s), 0.2 * s, 0.2 * s);
    painter.restore();
}

void paintAuthBackgroundOverlay(QPainter &painter, QSizeF size, const kit::Theme &theme, bool visible)
{
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0) {
        return;
    }
    const bool dark = theme.dark();
    const double a = authOverlayStrength(dark, visible);
    const double b = visible ? 0.20 : (dark ? 0.10 : 0.06);
    const double c = visible ? 0.16 : (dark ? 0.08 : 0.04);
    const QColor black(0, 0, 0);
    const QColor t1 = authLerp(black, theme.color(colour::Role::primary), dark ? 0.16 : 0.10);
    const QColor t2 = authLerp(black, theme.color(colour::Role::secondary), dark ? 0.12 : 0.08);
    const QColor t3 = authLerp(black, authAccent(theme), dark ? 0.14 : 0.13);
    const QRectF box(0, 0, w, h);
    QLinearGradient down(QPointF(w / 2, 0), QPointF(w / 2, h));
    down.setColorAt(0, authAlpha(t1, 0.55 * a));
    down.setColorAt(0.35, Qt::transparent);
    down.setColorAt(0.7, authAlpha(t2, 0.45 * b));
    down.setColorAt(1, authAlpha(t2, b));
    painter.fillRect(box, down);
    QLinearGradient across(QPointF(0, 0), QPointF(w, h / 2));
    across.setColorAt(0, authAlpha(t1, a));
    across.setColorAt(0.34, authAlpha(t2, 0.45 * a));
    across.setColorAt(0.72, Qt::transparent);
    across.setColorAt(1, Qt::transparent);
    painter.fillRect(box, across);
    QRadialGradient glow(QPointF(w / 2, h / 2 + 0.06 * h / 2), 0.78 * std::min(w, h));
    glow.setColorAt(0, authAlpha(t3, c));
    glow.setColorAt(0.48, authAlpha(t1, 0.4 * c));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(box, glow);
}

void paintAuthMobileHeroDecor(QPainter &painter, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 15));
    painter.drawEllipse(QPointF(0.9 * w, 0.16 * h), 0.34 * h, 0.34 * h);
    painter.drawEllipse(QPointF(-0.04 * w, 0.86 * h), 0.42 * h, 0.42 * h);
    painter.setBrush(QColor(255, 255, 255, 10));
    painter.drawEllipse(QPointF(0.14 * w, 0.04 * h), 0.2 * h, 0.2 * h);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 26), 1.4));
    painter.drawEllipse(QPointF(0.84 * w, 0.88 * h), 0.24 * h, 0.24 * h);
    painter.restore();
}

AuthFadeRoute::AuthFadeRoute(QWidget *page)
    : PageRoute(page, kit::motion::Duration(kDurationMs), kit::motion::Duration(kDurationMs))
{
}

void AuthFadeRoute::paintFrame(
    QPainter &painter, const QRectF &area, double t, const QPixmap &below, const QPixmap &self) const
{
    painter.setOpacity(1.0 - t);
    painter.drawPixmap(area.topLeft(), below);
    painter.setOpacity(t);
    painter.drawPixmap(area.topLeft(), self);
    painter.setOpacity(1.0);
}

QCoro::Task<std::optional<std::any>> pushAuthFadePage(QWidget *context, QWidget *page)
{
    kit::Navigator *navigator = kit::Navigator::forPresenter(context, "pushAuthFadePage");
    if (navigator == nullptr) {
        delete page;
        co_return std::nullopt;
    }
    auto pushing = navigator->pushRoute(std::make_unique<AuthFadeRoute>(page));
    std::optional<std::any> result = co_await std::move(pushing);
    co_return result;
}

namespace {

// A widget shown from a picture of itself: the picture is remade at the screen's pixel ratio
// when it was thrown away or the size changed, so what moves above or below it never makes it
// paint its content again.
class AuthCachedPaintWidget : public QWidget {
public:
    using QWidget::QWidget;

    void invalidate()
    {
        m_cache = QPixmap();
        update();
    }

protected:
    // Paints the content into the picture, in logical pixels.
    virtual void paintCached(QPainter &painter) = 0;

    void paintEvent(QPaintEvent *) final
    {
        if (width() <= 0 || height() <= 0) {
            return;
        }
        const qreal ratio = devicePixelRatioF();
        if (m_cache.isNull() || m_cache.size() != size() * ratio) {
            m_cache = QPixmap(size() * ratio);
            m_cache.setDevicePixelRatio(ratio);
            m_cache.fill(Qt::transparent);
            QPainter cache(&m_cache);
            cache.setRenderHint(QPainter::Antialiasing);
            paintCached(cache);
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_cache);
    }

private:
    QPixmap m_cache;
};

// The gradient with its decor, cached as a picture: the carousel's pages and the sign-in
// pages change above it without repainting it.
class AuthLeftBackground final : public AuthCachedPaintWidget {
public:
    explicit AuthLeftBackground(AuthLeftPanel *panel)
        : AuthCachedPaintWidget(panel)
        , m_panel(panel)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setVisibleCarousel(bool visible)
    {
        if (visible != m_visible) {
            m_visible = visible;
            invalidate();
        }
    }

protected:
    void paintCached(QPainter &cache) override
    {
        const auto colours = m_panel->shownGradientColors();
        const QRectF box(QPointF(0, 0), QSizeF(size()));
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, colours[0]);
        gradient.setColorAt(0.5, colours[1]);
        gradient.setColorAt(1, colours[2]);
        cache.fillRect(box, colours[0]);
        cache.fillRect(box, gradient);
        paintAuthBackgroundDecor(cache, box.size(), kit::themeOf(this), m_visible);
    }

private:
    AuthLeftPanel *m_panel;
    bool m_visible = false;
};

// The darkening over the pictures; it never takes the pointer, so drags reach the carousel.
class AuthLeftOverlay final : public QWidget {
public:
    explicit AuthLeftOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("authLeftOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    bool visibleCarousel = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintAuthBackgroundOverlay(painter, QSizeF(size()), kit::themeOf(this), visibleCarousel);
    }
};

// The logo, the brand and the description, with the footer notice; kept as a picture so
// the pictures sliding behind it do not repaint it.
class AuthLeftForeground final : public AuthCachedPaintWidget {
public:
    AuthLeftForeground(AuthScreenContext &context, QWidget *parent)
        : AuthCachedPaintWidget(parent)
        , m_context(context)
    {
        setObjectName(QStringLiteral("authLeftForeground"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        new kit::ThemeListener(this, [this] { invalidate(); });
        context.config.listen(
            this, [this](const vantrel::panel::ConfigState *, const vantrel::panel::ConfigState &) {
                invalidate();
            });
        m_logo = makeAuthLogoLoader(context, this, 80);
        if (m_logo != nullptr) {
            QObject::connect(m_logo, &PanelImageLoader::changed, this, [this] { invalidate(); });
        }
    }

protected:
    void paintCached(QPainter &painter) override
    {
        const QString description = authDescription(m_context.config);
        const kit::TextStyle text = [] {
            kit::TextStyle style;
            style.size = 15;
            style.lineHeight = 15 * 1.45;
            style.weight = 500;
            return style;
        }();
        const QFontMetricsF metrics(text.font());
        const double textWidth = std::max(0.0, width() - 48.0);
        QString shown;
        double descriptionHeight = 0;
        if (!description.isEmpty()) {
            // At most three lines, the last cut with an ellipsis.
            const QRectF bounds = metrics.boundingRect(
                QRectF(0, 0, textWidth, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, description);
            descriptionHeight = std::min(bounds.height(), text.lineHeight * 3);
            shown = metrics.elidedText(
                description, Qt::ElideRight, textWidth * 3 - metrics.averageCharWidth() * 4);
        }
        const double headerBottom = 34 + 44;
        const double footerTop = height() - 42 - 16;
        const double block = 150 + 32 + 64 + (description.isEmpty() ? 0 : 14 + descriptionHeight);
        const double top = headerBottom + std::max(0.0, (footerTop - 42 - headerBottom - block) / 2);
        paintAuthLogo(painter, QPointF(width() / 2.0, top + 75), 150, 80, 80, 0.05, 0.1, m_logo, false);
        kit::TextStyle title;
        title.size = 52;
        title.lineHeight = 64;
        title.weight = 700;
        title.tracking = 2;
        kit::paintTextLine(
            painter, QRectF(24, top + 182, width() - 48, 64), title, kAuthBrand, Qt::white, Qt::AlignCenter);
        if (!description.isEmpty()) {
            painter.setFont(text.font());
            painter.setPen(QColor(255, 255, 255, 199));
            painter.drawText(QRectF(24, top + 260, textWidth, descriptionHeight),
                Qt::AlignHCenter | Qt::TextWordWrap, shown);
        }
        kit::TextStyle footer;
        footer.size = 12;
        footer.lineHeight = 16;
        kit::paintTextLine(painter, QRectF(42, footerTop, width() - 84, 16), footer,
            i18n::appLocalizations().serviceProvidedBySubscription(), QColor(255, 255, 255, 138),
            Qt::AlignCenter);
    }

private:
    AuthScreenContext &m_context;
    PanelImageLoader *m_logo = nullptr;
};

} // namespace

AuthLeftPanel::AuthLeftPanel(AuthScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("authLeftPanel"));
    m_background = new AuthLeftBackground(this);
    m_overlay = new AuthLeftOverlay(this);
    m_foreground = new AuthLeftForeground(context, this);
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("authLeftHeader"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_language = new AuthLanguageButton(context.controller, context.root, true, m_header);
    m_theme = new AuthThemePopupMenu(context.controller, context.root, m_header);
    row->addWidget(m_language);
    row->addWidget(m_theme);
    row->addStretch(1);
    setTabOrder(m_language, m_theme);

    m_listener = new kit::ThemeListener(this, [this] {
        m_dependenciesSeen = true;
        capturePendingCarouselGradientColorsIfNeeded();
        static_cast<AuthLeftBackground *>(m_background)->invalidate();
        m_overlay->update();
    });
    context.config.listen(
        this, [this](const vantrel::panel::ConfigState *, const vantrel::panel::ConfigState &now) {
            handleCarouselHashChanged(carouselImageUrlsFingerprint(now));
            syncSupport();
            sync();
        });
    m_dependenciesSeen = true;
    handleCarouselHashChanged(carouselImageUrlsFingerprint(context.config.state()));
    syncSupport();
    sync();
}

bool AuthLeftPanel::carouselShown() const
{
    const vantrel::panel::SharedAppConfig shown = m_context.config.state().currentOrCached();
    return shown != nullptr && !shown->carousel.isEmpty() && !authCarouselFailed()
        && m_context.imageCache != nullptr;
}

bool AuthLeftPanel::carouselVisible() const
{
    return carouselShown() && (m_ready || authCarouselReady());
}

std::array<QColor, 3> AuthLeftPanel::shownGradientColors() const
{
    if (carouselShown() && !carouselVisible() && m_captured) {
        return *m_captured;
    }
    return authLeftPanelGradientColors(m_listener->theme());
}

void AuthLeftPanel::handleCarouselHashChanged(std::size_t hash)
{
    if (hash == authCarouselLastFingerprint()) {
        return;
    }
    authCarouselLastFingerprint() = hash;
    authCarouselFailed() = false;
    m_ready = false;
    authCarouselReady() = false;
    m_captured.reset();
    if (m_dependenciesSeen) {
        capturePendingCarouselGradientColorsIfNeeded();
    }
}

void AuthLeftPanel::capturePendingCarouselGradientColorsIfNeeded()
{
    if (authCarouselFailed() || m_ready || authCarouselReady()) {
        return;
    }
    const vantrel::panel::SharedAppConfig shown = m_context.config.state().currentOrCached();
    if (shown != nullptr && !shown->carousel.isEmpty()) {
        m_captured = authLeftPanelGradientColors(m_listener->theme());
    }
}

void AuthLeftPanel::onCarouselReady()
{
    if (m_ready) {
        return;
    }
    m_ready = true;
    authCarouselReady() = true;
    m_captured.reset();
    sync();
}

void AuthLeftPanel::onCarouselFailed()
{
    if (authCarouselFailed()) {
        return;
    }
    authCarouselFailed() = true;
    m_ready = false;
    authCarouselReady() = false;
    m_captured.reset();
    sync();
}

void AuthLeftPanel::sync()
{
    const bool show = carouselShown();
    const bool visible = carouselVisible();
    if (show) {
        const vantrel::panel::SharedAppConfig shown = m_context.config.state().currentOrCached();
        if (m_carousel == nullptr) {
            m_carousel
                = new AuthCarouselBackground(*m_context.imageCache, m_context.clock, shown->carousel, this);
            auto *fade = new QGraphicsOpacityEffect(m_carousel);
            fade->setOpacity(visible ? 1.0 : 0.0);
            m_carousel->setGraphicsEffect(fade);
            connect(
                m_carousel, &AuthCarouselBackground::firstImageReady, this, [this] { onCarouselReady(); });
            connect(
                m_carousel, &AuthCarouselBackground::allImagesFailed, this, [this] { onCarouselFailed(); });
            m_carousel->setGeometry(rect());
            m_carousel->stackUnder(m_overlay);
            m_carousel->show();
            m_wasVisible = visible;
        } else {
            m_carousel->setItems(shown->carousel);
        }
        if (visible != m_wasVisible) {
            m_wasVisible = visible;
            auto *fade = static_cast<QGraphicsOpacityEffect *>(m_carousel->graphicsEffect());
            const double from = fade->opacity();
            const double to = visible ? 1.0 : 0.0;
            kit::motion::animate(m_carousel, kit::motion::Duration(kFadeMs),
                QEasingCurve(QEasingCurve::OutCubic),
                [fade, from, to](double t) { fade->setOpacity(from + (to - from) * t); });
        }
    } else if (m_carousel != nullptr) {
        m_carousel->deleteLater();
        m_carousel = nullptr;
        m_wasVisible = false;
    }
    // The overlay darkens and the decor strengthens in the frame the pictures start to fade in.
    static_cast<AuthLeftOverlay *>(m_overlay)->visibleCarousel = visible;
    static_cast<AuthLeftBackground *>(m_background)->setVisibleCarousel(visible);
    static_cast<AuthLeftBackground *>(m_background)->invalidate();
    m_overlay->update();
}

void AuthLeftPanel::syncSupport()
{
    const std::optional<AuthSupportChat> chat = authSupportChat(m_context);
    if (!chat) {
        delete m_support;
        m_support = nullptr;
        return;
    }
    if (m_support == nullptr) {
        m_support
            = new AuthOnlineSupportButton(m_context.openOnlineSupport, chat->type, chat->link, m_header);
        static_cast<QHBoxLayout *>(m_header->layout())->insertWidget(2, m_support);
        setTabOrder(m_theme, m_support);
    } else {
        m_support->setLink(chat->type, chat->link);
    }
}

void AuthLeftPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    if (m_carousel != nullptr) {
        m_carousel->setGeometry(rect());
    }
    m_overlay->setGeometry(rect());
    m_foreground->setGeometry(rect());
    const int headerHeight = m_header->sizeHint().height();
    m_header->setGeometry(24, 34, std::max(0, width() - 48), headerHeight);
    m_header->raise();
}

void AuthLeftPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
}

AuthFrame::AuthFrame(AuthScreenContext &context, QWidget *firstPage, QWidget *parent)
    : QWidget(parent)
    , m_left(new AuthLeftPanel(context, this))
    , m_navigator(new kit::Navigator(firstPage, this))
{
    setObjectName(QStringLiteral("authFrame"));
    m_navigator->setObjectName(QStringLiteral("authNavigator"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_left, 4);
    row->addWidget(m_navigator, 6);
    follow();
}

void AuthFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    follow();
}

bool AuthFrame::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        follow();
    }
    return QWidget::event(event);
}

void AuthFrame::follow()
{
    m_compact = isAuthMobileLayout(this);
    m_left->setVisible(!m_compact);
}

AuthMobileTopActions::AuthMobileTopActions(
    AuthScreenContext &context, bool withBack, QList<QWidget *> extra, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("authMobileTopActions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (withBack) {
        m_back = new AuthMobileBackButton(this);
        row->addWidget(m_back);
    }
    row->addStretch(1);
    row->addWidget(new AuthLanguageButton(context.controller, context.root, false, this));
    row->addWidget(new AuthThemePopupMenu(context.controller, context.root, this));
    m_support = new AuthOnlineSupportButton(
        context.openOnlineSupport, vantrel::panel::ChatType::none, QString(), this);
    row->addWidget(m_support);
    m_status = new AuthMobileApiStatusButton(context.snackBars, this);
    row->addWidget(m_status);
    for (QWidget *action : extra) {
        row->addWidget(action);
    }
    auto *watcher = new ApiRouteStatusWatcher(context.config, this);
    m_status->setSnapshot(watcher->snapshot());
    connect(watcher, &ApiRouteStatusWatcher::changed, m_status, &AuthMobileApiStatusButton::setSnapshot);
    context.config.listen(this,
        [this](const vantrel::panel::ConfigState *, const vantrel::panel::ConfigState &) { syncSupport(); });
    syncSupport();
}

void AuthMobileTopActions::syncSupport()
{
    const std::optional<AuthSupportChat> chat = authSupportChat(m_context);
    m_support->setVisible(chat.has_value());
    if (chat) {
        m_support->setLink(chat->type, chat->link);
    }
}

AuthPanelFrame::AuthPanelFrame(
    AuthScreenContext &context, QWidget *form, AuthMobileTopActions *topActions, QWidget *parent)
    : QWidget(parent)
    , m_topActions(topActions != nullptr ? topActions : new AuthMobileTopActions(context, true, {}))
    , m_scroll(new QScrollArea(this))
    , m_inner(new QWidget)
    , m_form(form)
{
    setObjectName(QStringLiteral("authPanelFrame"));
    m_hero = new AuthMobileHero(context, m_topActions, m_inner);
    auto *card = new AuthMobileCard(m_inner);
    m_card = card;
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(form);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The band runs edge to edge; the form still scrolls with the wheel, the
    // keyboard and a drag of any pointer (the process-wide scrolling passes
    // over an area without a bar, so it is taken here).
    kit::applyBaseScrollBehavior(m_scroll, kit::ScrollBehaviorOptions {.hiddenBar = true});
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_inner);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_inner->setAutoFillBackground(false);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_scroll);
    m_inner->installEventFilter(this);
    card->installEventFilter(this);
}

void AuthPanelFrame::setWideCornerActions(QWidget *actions)
{
    m_corner = actions;
    if (actions != nullptr) {
        actions->setParent(this);
        actions->raise();
    }
    relayout();
}

void AuthPanelFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AuthPanelFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kit::themeOf(this).color(colour::Role::surface));
}

bool AuthPanelFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card && event->type() == QEvent::LayoutRequest) {
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void AuthPanelFrame::followHeroHeight(bool jump)
{
    const double target = static_cast<AuthMobileHero *>(m_hero)->bandHeight();
    if (jump || m_shownHero < 0 || !isVisible()) {
        if (m_heroSlide != nullptr) {
            m_heroSlide->stop();
            m_heroSlide->deleteLater();
        }
        m_shownHero = target;
        m_heroTarget = target;
        return;
    }
    if (target == m_heroTarget) {
        return;
    }
    m_heroTarget = target;
    if (m_heroSlide != nullptr) {
        m_heroSlide->stop();
        m_heroSlide->deleteLater();
    }
    const double from = m_shownHero;
    m_heroSlide = kit::motion::animate(this, kit::motion::Duration(200), QEasingCurve(QEasingCurve::OutCubic),
        [this, from, target](double t) {
            m_shownHero = from + (target - from) * t;
            relayout();
        });
}

void AuthPanelFrame::relayout()
{
    if (m_laying) {
        return;
    }
    m_laying = true;
    const bool compact = isAuthMobileLayout(this);
    const bool changed = compact != m_compact;
    m_compact = compact;
    static_cast<AuthMobileCard *>(m_card)->setRaised(compact);
    m_hero->setVisible(compact);
    const int available = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width();
    QLayout *cardLayout = m_card->layout();
    int innerHeight = 0;
    if (compact) {
        cardLayout->setContentsMargins(22, 24, 22, 24);
        // The band slides only when it changes in view; one that just came into view starts
        // at its height, not at the one it had when the layout was last compact.
        followHeroHeight(changed);
        const int heroHeight = static_cast<int>(std::round(m_shownHero));
        const int cardWidth = std::min(kCardMaxWidth, std::max(0, available - 36));
        const int cardHeight = cardLayout->hasHeightForWidth() ? cardLayout->totalHeightForWidth(cardWidth)
                                                               : cardLayout->totalSizeHint().height();
        m_hero->setGeometry(0, 0, available, heroHeight);
        // The card covers the band's bottom and sits above it, so presses there reach the form.
        m_card->setGeometry((available - cardWidth) / 2, heroHeight - kOverlap, cardWidth, cardHeight);
        m_card->raise();
        innerHeight = heroHeight - kOverlap + cardHeight + 24;
    } else {
        cardLayout->setContentsMargins(0, 0, 0, 0);
        const int cardWidth = std::min(kWideWidth, std::max(0, available - 160));
        const int cardHeight = cardLayout->hasHeightForWidth() ? cardLayout->totalHeightForWidth(cardWidth)
                                                               : cardLayout->totalSizeHint().height();
        const int top = std::max(32, (height() - cardHeight) / 2);
        m_card->setGeometry((available - cardWidth) / 2, top, cardWidth, cardHeight);
        innerHeight = std::max(height(), cardHeight + 64);
    }
    m_inner->resize(available, std::max(innerHeight, height()));
    if (m_corner != nullptr) {
        m_corner->setVisible(!compact);
        const QSize hint = m_corner->sizeHint();
        m_corner->setGeometry(width() - 20 - hint.width(), 20, hint.width(), hint.height());
        m_corner->raise();
    }
    m_laying = false;
    if (changed) {
        emit compactChanged(compact);
    }
}

} // namespace vantrel::ui::panel
