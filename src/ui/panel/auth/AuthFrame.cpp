#include "ui/panel/auth/AuthFrame.h"

#include "colour/ColorScheme.h"
#include "panel/routing/ConfigNotifier.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/navigation/Navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::panel {

namespace {

const QString kAuthBrand = QStringLiteral("Dorvik");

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

// The compact layout's coloured band with the brand; the page's actions sit at its top right.
class AuthMobileHero final : public QWidget {
public:
    AuthMobileHero(vantrel::panel::ConfigNotifier &config, QWidget *actions, QWidget *parent)
        : QWidget(parent)
        , m_config(config)
        , m_actions(actions)
    {
        setObjectName(QStringLiteral("authMobileHero"));
        m_listener = new kit::ThemeListener(this, [this] { update(); });
        if (m_actions != nullptr) {
            m_actions->setParent(this);
        }
        config.listen(this,
            [this](const vantrel::panel::ConfigState *, const vantrel::panel::ConfigState &) { update(); });
    }

    double bandHeight() const
    {
        const QWidget *top = window();
        return authMobileHeroHeight(
            top->height(), !authDescription(m_config).isEmpty(), m_listener->theme().textScale);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_actions != nullptr) {
            const QSize hint = m_actions->sizeHint();
            m_actions->setGeometry(width() - 20 - hint.width(), 12, hint.width(), hint.height());
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto colours = authLeftPanelGradientColors(m_listener->theme());
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, colours[0]);
        gradient.setColorAt(0.5, colours[1]);
        gradient.setColorAt(1, colours[2]);
        painter.fillRect(rect(), gradient);
        // The rings of the band, behind the brand.
        painter.setPen(QPen(QColor(255, 255, 255, 26), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(width() * 0.88, height() * 0.12), height() * 0.45, height() * 0.45);
        painter.drawEllipse(QPointF(width() * 0.08, height() * 0.9), height() * 0.35, height() * 0.35);

        const bool shortWindow = window()->height() < 500;
        const QString description = shortWindow ? QString() : authDescription(m_config);
        const double contentBottom = height() - kAuthOverlapBottom;
        const double logo = 68;
        double blockHeight = logo + 10 + 38;
        if (!description.isEmpty()) {
            blockHeight += 8 + 36;
        }
        const double top = std::max(12.0 + 40, (contentBottom + 40 - blockHeight) / 2);
        const QPointF centre(width() / 2.0, top + logo / 2);
        paintAuthShield(painter, centre, logo, 38, 0.12, 0.2);
        kit::TextStyle title;
        title.size = 30;
        title.lineHeight = 38;
        title.weight = 800;
        title.tracking = 1.2;
        kit::paintTextLine(painter, QRectF(24, top + logo + 10, width() - 48, 38), title, kAuthBrand,
            Qt::white, Qt::AlignCenter);
        if (!description.isEmpty()) {
            kit::TextStyle text;
            text.size = 13;
            text.lineHeight = 18;
            text.weight = 500;
            painter.setFont(text.font());
            painter.setPen(QColor(255, 255, 255, 199));
            painter.drawText(QRectF(24, top + logo + 56, width() - 48, 36),
                Qt::AlignHCenter | Qt::TextWordWrap, description);
        }
    }

private:
    static constexpr double kAuthOverlapBottom = 64;

    vantrel::panel::ConfigNotifier &m_config;
    QWidget *m_actions;
    kit::ThemeListener *m_listener;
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

AuthLeftPanel::AuthLeftPanel(vantrel::panel::ConfigNotifier &config, QWidget *parent)
    : QWidget(parent)
    , m_config(config)
{
    setObjectName(QStringLiteral("authLeftPanel"));
    m_listener = new kit::ThemeListener(this, [this] { update(); });
    config.listen(
        this, [this](const vantrel::panel::ConfigState *, const vantrel::panel::ConfigState &) { update(); });
}

void AuthLeftPanel::paintEvent(QPaintEvent *)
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
    painter.fillRect(rect(), colours[0]);
    painter.fillRect(rect(), gradient);

    const QString description = authDescription(m_config);
    double block = 150 + 32 + 64;
    if (!description.isEmpty()) {
        block += 14 + 66;
    }
    const double top = std::max(90.0, (height() - block) / 2);
    paintAuthShield(painter, QPointF(width() / 2.0, top + 75), 150, 80, 0.05, 0.1);
    kit::TextStyle title;
    title.size = 52;
    title.lineHeight = 64;
    title.weight = 700;
    title.tracking = 2;
    kit::paintTextLine(
        painter, QRectF(24, top + 182, width() - 48, 64), title, kAuthBrand, Qt::white, Qt::AlignCenter);
    if (!description.isEmpty()) {
        kit::TextStyle text;
        text.size = 15;
        text.weight = 500;
        painter.setFont(text.font());
        painter.setPen(QColor(255, 255, 255, 199));
        painter.drawText(
            QRectF(24, top + 260, width() - 48, 66), Qt::AlignHCenter | Qt::TextWordWrap, description);
    }
    kit::TextStyle footer;
    footer.size = 12;
    footer.lineHeight = 16;
    kit::paintTextLine(painter, QRectF(42, height() - 42 - 16, width() - 84, 16), footer,
        QStringLiteral("Service provided by your subscription provider."), QColor(255, 255, 255, 138),
        Qt::AlignCenter);
}

AuthFrame::AuthFrame(vantrel::panel::ConfigNotifier &config, QWidget *firstPage, QWidget *parent)
    : QWidget(parent)
    , m_left(new AuthLeftPanel(config, this))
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

AuthMobileTopActions::AuthMobileTopActions(bool withBack, QList<QWidget *> extra, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("authMobileTopActions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (withBack) {
        auto *back = new kit::IconButton(
            kit::IconButtonKind::standard, QStringLiteral("arrow_back"), QString(), this);
        back->setObjectName(QStringLiteral("authMobileBackButton"));
        connect(back, &QAbstractButton::clicked, this, [this] {
            if (kit::Navigator *navigator = kit::Navigator::of(this)) {
                navigator->pop();
            }
        });
        row->addWidget(back);
    }
    row->addStretch(1);
    for (QWidget *action : extra) {
        row->addWidget(action);
    }
}

AuthPanelFrame::AuthPanelFrame(
    vantrel::panel::ConfigNotifier &config, QWidget *form, AuthMobileTopActions *topActions, QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_inner(new QWidget)
    , m_form(form)
{
    setObjectName(QStringLiteral("authPanelFrame"));
    if (topActions == nullptr) {
        topActions = new AuthMobileTopActions(true, {});
    }
    m_hero = new AuthMobileHero(config, topActions, m_inner);
    auto *card = new AuthMobileCard(m_inner);
    m_card = card;
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(form);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
        const int heroHeight
            = static_cast<int>(std::round(static_cast<AuthMobileHero *>(m_hero)->bandHeight()));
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
