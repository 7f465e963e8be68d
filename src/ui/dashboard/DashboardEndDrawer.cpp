/*
 * Paints the cards of an options grid by hand and keeps them in step with the program's shared
 * state. A switch writes to a state provider and at once goes back to the stored value, so what it
 * shows comes from the state and not from the click. The landing card has no provider: its store
 * is read when the cards are built and again after its manager closes. Coroutines that wait on a
 * dialog or sheet hold a QPointer to the drawer, since it may be destroyed meanwhile. The cards
 * must exist before the first layout, because later passes stop early when columns and height are
 * unchanged.
 */
#include "ui/dashboard/DashboardEndDrawer.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "panel/routing/ConfigNotifier.h"
#include "ui/dashboard/DashboardLayout.h"
#include "ui/editor/EditorImports.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/rules/AddedRulesView.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::dashboard {

using colour::Role;

namespace {

// Shared by the card outline and the focus ring, so that both follow the same corners.
constexpr double kCardRadius = 14;
constexpr double kScriptsWidth = 440;

// Takes the colour by value, so the theme's own colour keeps its alpha.
QColor alphaOf(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// Number and unit are joined without a separator, so any space between them has to come from the
// translated unit.
QString entriesText(qsizetype count)
{
    return QString::number(count) + i18n::appLocalizations().entries();
}

} // namespace

// The theme callback asks for a new geometry as well as a repaint, because text scale and fonts
// feed into the painted sizes.
FeatureCard::FeatureCard(FeatureCardType type, QString icon, QString title, std::function<void()> onTap,
    bool withSwitch, QWidget *parent)
    : QWidget(parent)
    , m_type(type)
    , m_icon(std::move(icon))
    , m_title(std::move(title))
    , m_onTap(std::move(onTap))
    , m_listener(new kit::ThemeListener(this, [this] {
        updateGeometry();
        update();
    }))
{
    setAttribute(Qt::WA_Hover);
    if (isInteractive()) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // A switch is built for toggle cards alone, whatever withSwitch says for the other types.
    // Callers of toggle() must therefore expect null on a card made without one.
    if (withSwitch && type == FeatureCardType::toggle) {
        m_switchBox = new QWidget(this);
        m_switchBox->setObjectName(QStringLiteral("switchBox"));
        m_switchBox->setAttribute(Qt::WA_Hover);
        auto *box = new QHBoxLayout(m_switchBox);
        box->setContentsMargins(0, 0, 0, 0);
        m_switch = new kit::Switch(m_title, m_switchBox);
        box->addWidget(m_switch, 0, Qt::AlignCenter);
        // The box is watched for hover and the switch for focus; eventFilter() turns the two into
        // the card's highlight.
        m_switchBox->installEventFilter(this);
        m_switch->installEventFilter(this);
    }
    setAccessibleName(m_title);
}

// Both conditions matter: an info card stays passive even when given an action, and a card without
// an action gets no chevron, hand cursor or press state.
bool FeatureCard::isInteractive() const
{
    return m_onTap && m_type != FeatureCardType::info;
}

// Also passes the title to the switch, which is a separate control for assistive tools. Toggle
// cards get a tooltip because their title is painted on one line and may not fit.
void FeatureCard::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    if (m_switch != nullptr) {
        m_switch->setAccessibleName(title);
    }
    if (m_type == FeatureCardType::toggle) {
        setToolTip(title);
    }
    update();
}

void FeatureCard::setSummary(const QString &summary)
{
    m_summary = summary;
    update();
}

void FeatureCard::setActive(bool active)
{
    m_active = active;
    update();
}

// The loading state is shown as a bare bar in paintEvent(), so it is also put into words in the
// accessible description.
void FeatureCard::setLoading(bool loading)
{
    m_loading = loading;
    setAccessibleDescription(loading ? i18n::appLocalizations().loading() : QString());
    update();
}

// Fixes the widget to the rounded height, for example 155.5 becomes 156 pixels. The resize that
// follows a changed height moves the switch box, which no layout manages.
void FeatureCard::setCardHeight(double height)
{
    m_height = height;
    setFixedHeight(static_cast<int>(std::round(height)));
    updateGeometry();
}

// A toggle card derives its text from the active flag and ignores any summary set on it.
QString FeatureCard::shownSummary() const
{
    if (m_type == FeatureCardType::toggle) {
        const auto &texts = i18n::appLocalizations();
        return m_active ? texts.enabledStatus() : texts.disabledStatus();
    }
    return m_summary;
}

QSize FeatureCard::sizeHint() const
{
    return {156, static_cast<int>(std::round(m_height))};
}

// Grows with the text scale but keeps room for a 48 pixel switch target: scale 1 gives 40 and is
// raised to 48, while scale 2 gives 60. Painting and switch placement both use this value, which
// keeps the pill and the switch on one line.
double FeatureCard::bottomRowHeight() const
{
    return std::max(m_listener->theme().textScale * 20 + 20, 48.0);
}

// Places the switch box by hand in the bottom right corner, 12 pixels from the right edge and
// centred on the summary row. With a card 200 by 156, a row of 48 and a side of 48, the box lands
// at x 140, y 96. A box taller than the row gets a negative offset and so stays centred on it.
void FeatureCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_switchBox != nullptr) {
        const double row = bottomRowHeight();
        const QSize hint = m_switch->sizeHint();
        const int side = std::max({48, hint.width(), hint.height()});
        m_switchBox->setGeometry(
            width() - 12 - side, static_cast<int>(height() - 12 - row + (row - side) / 2), side, side);
    }
}

// Paints from back to front: card, badge, title, then the summary row, with the focus ring last so
// that nothing covers it. The switch is a child widget and paints itself on top.
void FeatureCard::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = theme.color(Role::primary);
    const bool highlighted = isHighlighted();
    QColor background = theme.color(Role::surfaceContainerLow);
    // The two tints add up: an active card that is also highlighted is blended twice, so hovering
    // still shows on a card that is switched on.
    if (m_active) {
        background = kit::blendOver(primary, background, 0.06);
    }
    if (highlighted) {
        background = kit::blendOver(primary, background, 0.05);
    }
    const QColor border
        = m_active || highlighted ? alphaOf(primary, 0.42) : alphaOf(theme.color(Role::outlineVariant), 0.34);
    // The half pixel inset centres the one pixel border on whole pixels and keeps it inside the
    // widget; on the bare edge half of the line would be cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kCardRadius, kCardRadius);
    painter.fillPath(shape, background);
    if (m_pressed) {
        kit::paintStateLayer(painter, shape, theme.color(Role::onSurface), 0.1);
    }
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);

    const QRectF content = QRectF(rect()).adjusted(12, 12, -12, -12);
    // The icon badge.
    const QRectF badge(content.topLeft(), QSizeF(36, 36));
    QColor badgeFill = theme.color(Role::surfaceContainerHighest);
    // Active comes first, so the fainter management fill applies to management cards that are not
    // active.
    if (m_active) {
        badgeFill = theme.color(Role::primaryContainer);
    } else if (m_type == FeatureCardType::management) {
        badgeFill = alphaOf(theme.color(Role::primaryContainer), 0.55);
    }
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, 10, 10);
    painter.fillPath(badgeShape, badgeFill);
    const bool iconPrimary = m_active || m_type == FeatureCardType::management;
    kit::paintIcon(painter, badge.adjusted(8, 8, -8, -8), m_icon,
        iconPrimary ? primary : theme.color(Role::onSurfaceVariant));

    // The title, with the chevron of a card that opens something.
    double titleRight = content.right();
    if (isInteractive()) {
        kit::paintIcon(painter, QRectF(content.right() - 22, badge.center().y() - 11, 22, 22),
            QStringLiteral("chevron_right"), theme.color(Role::onSurfaceVariant));
        // Narrows the title by the chevron's width so that long titles do not run under it.
        titleRight -= 22;
    }
    kit::TextStyle titleStyle = theme.text[kit::TextRole::bodyMedium];
    titleStyle.weight = 600;
    titleStyle.lineHeight = titleStyle.size * 1.2;
    // Toggle titles get one line and the others two. The count also decides below between the
    // single-line painter and wrapped text.
    const int lines = m_type == FeatureCardType::toggle ? 1 : 2;
    const QFontMetricsF titleMetrics(titleStyle.font());
    // Two lines of the font are taller than the badge: the box grows about the badge's middle, as
    // the text clips to it and would lose the first line's top and the last one's descenders.
    const double titleHeight = std::max(36.0, lines * titleMetrics.lineSpacing());
    // The badge spans 12 to 48, so the title starts at x 57. With two lines of 20 pixels the
    // height is 40 instead of 36, and the box runs from y 10 to 50 about the badge's middle at 30.
    const QRectF titleBox(
        badge.right() + 9, badge.center().y() - titleHeight / 2, titleRight - badge.right() - 9, titleHeight);
    if (lines == 1) {
        kit::paintTextLine(painter, titleBox, titleStyle, m_title, theme.color(Role::onSurface));
    } else {
        painter.setFont(titleStyle.font());
        painter.setPen(titleStyle.color.value_or(theme.color(Role::onSurface)));
        // Elision works on a single run of text, so the limit is the width of two lines less 8
        // pixels, for example 192 for a box 100 wide. The slack allows for wrapping at words,
        // which leaves the first line partly unused.
        const QString elided = titleMetrics.elidedText(m_title, Qt::ElideRight, titleBox.width() * 2 - 8);
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, elided);
    }

    // The summary row.
    const double row = bottomRowHeight();
    double summaryRight = content.right();
    // Uses the geometry set in resizeEvent(). On a card 200 wide with a 48 pixel box the summary
    // ends at 132, so pill and switch keep 8 pixels apart.
    if (m_switchBox != nullptr) {
        summaryRight = m_switchBox->geometry().left() - 8;
    }
    const QRectF summaryBox(content.left(), content.bottom() - row, summaryRight - content.left(), row);
    // Loading wins over the card type, so a stale summary is not shown beside a pending one.
    if (m_loading) {
        const QRectF bar(summaryBox.left(), summaryBox.center().y() - 5, 72, 10);
        QPainterPath barShape;
        barShape.addRoundedRect(bar, 5, 5);
        painter.fillPath(barShape, alphaOf(theme.color(Role::onSurfaceVariant), 0.14));
    } else if (m_type == FeatureCardType::info) {
        kit::TextStyle style = theme.text[kit::TextRole::labelMedium];
        style.weight = 600;
        kit::paintTextLine(painter, summaryBox, style, m_summary, theme.color(Role::onSurfaceVariant));
    } else {
        const bool emphasized = m_type == FeatureCardType::toggle && m_active;
        kit::TextStyle style = theme.text[kit::TextRole::labelSmall];
        style.weight = 600;
        const QString text = shownSummary();
        const QFontMetricsF metrics(style.font());
        // The 18 extra pixels are the 9 pixel padding on both sides, taken off again when the text
        // is painted. Text 60 wide gives a pill of 78; a longer text is held to the summary box.
        const double pillWidth = std::min(metrics.horizontalAdvance(text) + 18, summaryBox.width());
        const double pillHeight = style.lineHeight + 10;
        const QRectF pill(summaryBox.left(), summaryBox.center().y() - pillHeight / 2, pillWidth, pillHeight);
        QPainterPath pillShape;
        pillShape.addRoundedRect(pill, pillHeight / 2, pillHeight / 2);
        painter.fillPath(pillShape,
            emphasized ? alphaOf(theme.color(Role::primaryContainer), 0.72)
                       : theme.color(Role::surfaceContainerHighest));
        kit::paintTextLine(painter, pill.adjusted(9, 0, -9, 0), style, text,
            emphasized ? theme.color(Role::onPrimaryContainer) : theme.color(Role::onSurfaceVariant));
    }

    // This is the card's own keyboard focus. The m_focused flag is separate: it follows the switch
    // and feeds the highlight, while this ring belongs to cards that can be activated by key.
    if (hasFocus()) {
        kit::paintFocusRing(painter, QRectF(rect()), kCardRadius, theme.color(Role::secondary));
    }
}

// Repaints on a real change alone. The event filter can report one pointer move twice, as Enter
// and as HoverEnter, and the second report then costs nothing.
void FeatureCard::setHovered(bool hovered)
{
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void FeatureCard::setFocused(bool focused)
{
    if (focused != m_focused) {
        m_focused = focused;
        update();
    }
}

void FeatureCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (isInteractive()) {
        setHovered(true);
    }
}

void FeatureCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (isInteractive()) {
        setHovered(false);
    }
}

// Presses that the card does not use go to the base class, which ignores them, so that a parent
// can still handle them.
void FeatureCard::mousePressEvent(QMouseEvent *event)
{
    if (!isInteractive() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    update();
}

// Qt sends the release to the widget that took the press even when the pointer has left it. The
// position check lets the user cancel by dragging off the card. The pressed state is cleared
// before the action runs, so the card does not stay dark behind a sheet the action opens.
void FeatureCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    update();
    if (rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
    }
}

void FeatureCard::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // isInteractive() already proves that an action is set, so it is called without another check.
    if (isInteractive() && (key == Qt::Key_Space || key == Qt::Key_Enter || key == Qt::Key_Return)) {
        m_onTap();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Watches the children without consuming anything; the base call lets their events go on. Box
// hover counts just for cards without an action, since the others highlight over their whole area
// through enterEvent() and leaveEvent().
bool FeatureCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_switchBox && !isInteractive()) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            setHovered(true);
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            setHovered(false);
        }
    }
    if (watched == m_switch) {
        if (event->type() == QEvent::FocusIn) {
            setFocused(true);
        } else if (event->type() == QEvent::FocusOut) {
            setFocused(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// m_close and m_grid start without a parent and get one when they are added to the header and the
// scroll area. m_grid must stay declared before m_gridLayout in the class, as members are
// initialised in declaration order and the layout is built on it.
DashboardEndDrawer::DashboardEndDrawer(std::shared_ptr<DashboardContext> context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_close(new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("close"), QString()))
    , m_grid(new QWidget)
    , m_gridLayout(new QGridLayout(m_grid))
    , m_listener(new kit::ThemeListener(this, [this] {
        layOutGrid();
        update();
    }))
{
    setObjectName(QStringLiteral("dashboardEndDrawer"));
    auto *title = new QWidget;
    auto *header = new QHBoxLayout(title);
    header->setContentsMargins(20, 16, 12, 8);
    header->setSpacing(8);
    auto *titleText = new QWidget;
    titleText->setObjectName(QStringLiteral("drawerTitle"));
    header->addWidget(titleText, 1);
    header->addWidget(m_close);
    m_close->setObjectName(QStringLiteral("drawerClose"));
    i18n::bindText(
        m_close, [](const i18n::AppLocalizations &l) { return l.close(); },
        [button = m_close](const QString &text) { button->setAccessibleName(text); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { kit::Navigator::closeRouteOf(this); });

    // The title is painted by a small label widget so it follows the theme.
    class TitleLabel final : public QWidget {
    public:
        explicit TitleLabel(QWidget *parent)
            : QWidget(parent)
            , m_listener(new kit::ThemeListener(this, [this] { update(); }))
        {
            i18n::bindText(
                this, [](const i18n::AppLocalizations &texts) { return texts.options(); },
                [this](const QString &text) {
                    m_text = text;
                    setAccessibleName(text);
                    update();
                });
        }
        QSize sizeHint() const override
        {
            return {120, static_cast<int>(m_listener->theme().text[kit::TextRole::titleLarge].lineHeight)};
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            kit::TextStyle style = m_listener->theme().text[kit::TextRole::titleLarge];
            style.weight = 700;
            kit::paintTextLine(
                painter, QRectF(rect()), style, m_text, m_listener->theme().color(Role::onSurface));
        }

    private:
        kit::ThemeListener *m_listener;
        QString m_text;
    };
    auto *label = new TitleLabel(titleText);
    auto *labelLayout = new QVBoxLayout(titleText);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->addWidget(label);

    m_gridLayout->setContentsMargins(20, 20, 20, 20);
    m_gridLayout->setHorizontalSpacing(16);
    m_gridLayout->setVerticalSpacing(16);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("drawerGrid"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(m_grid);
    // Must come after setWidget(), which turns the background fill on. Without this the grid would
    // cover what lies behind it.
    m_grid->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(scroll);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title);
    column->addWidget(scroll, 1);
    // Cards first: layOutGrid() records the column count and height it has handled, so a first
    // pass over an empty list would make the next one return early and leave the cards unplaced.
    buildCards();
    layOutGrid();
}

// Looks a card up by the object name given in buildCards(), such as "tunCard"; the result is null
// when no card has that name.
FeatureCard *DashboardEndDrawer::card(const QString &objectName) const
{
    for (FeatureCard *card : m_cards) {
        if (card->objectName() == objectName) {
            return card;
        }
    }
    return nullptr;
}

// Creates the cards in the order the grid shows them and subscribes them to their state.
// Subscriptions and connections use the card as their context object, so they end with it.
void DashboardEndDrawer::buildCards()
{
    auto &configs = m_context->controller.root().configStates();
    auto &run = m_context->controller.root().runTimeStates();
    const auto add = [this](FeatureCard *card, const char *name, i18n::TextOf title) {
        card->setObjectName(QString::fromLatin1(name));
        // Cards are created with an empty title and receive it here, so that a language change
        // reaches them by the same path.
        i18n::bindText(card, std::move(title), [card](const QString &text) { card->setTitle(text); });
        m_cards.append(card);
        return card;
    };
    // A switch shows the stored value; the user's flip asks for a change
    // and the value comes back through the state.
    const auto follow = [](FeatureCard *card, bool on) {
        card->setActive(on);
        // Without the blocker setChecked() would emit toggled, and a change coming from the state
        // would be taken for a user's flip and written back.
        const QSignalBlocker block(card->toggle());
        card->toggle()->setChecked(on);
    };

    auto *tun = add(new FeatureCard(
                        FeatureCardType::toggle, QStringLiteral("stacked_line_chart"), QString(),
                        [this] { openTunSheet(); }, true),
        "tunCard", [](const i18n::AppLocalizations &texts) { return texts.tun(); });
    configs.patchClashConfigProvider().select(
        tun, [](const model::ClashConfig &config) { return config.tun.enable; },
        state::Listener<bool>([tun, follow](const bool *, const bool &on) { follow(tun, on); }),
        state::Delivery::Immediate);
    connect(tun->toggle(), &QAbstractButton::toggled, tun, [this, tun, follow](bool on) {
        auto &patch = m_context->controller.root().configStates().patchClashConfigProvider();
        // Puts the switch back before asking for the change. With TUN stored as off, a flip to on
        // first returns the switch to off, then the update stores true and the listener above
        // turns it on. If the stored value does not change, the switch already shows the truth.
        follow(tun, patch.value().tun.enable);
        // Works on a copy of the whole configuration and changes one field, so the other settings
        // pass through untouched.
        patch.update([on](model::ClashConfig config) {
            config.tun.enable = on;
            return config;
        });
    });

    auto *proxy = add(new FeatureCard(
                          FeatureCardType::toggle, QStringLiteral("shuffle"), QString(),
                          [this] { openSystemProxySheet(); }, true),
        "systemProxyCard", [](const i18n::AppLocalizations &texts) { return texts.systemProxy(); });
    configs.networkSettingProvider().select(
        proxy, [](const model::NetworkProps &props) { return props.systemProxy; },
        state::Listener<bool>([proxy, follow](const bool *, const bool &on) { follow(proxy, on); }),
        state::Delivery::Immediate);
    connect(proxy->toggle(), &QAbstractButton::toggled, proxy, [this, proxy, follow](bool on) {
        auto &network = m_context->controller.root().configStates().networkSettingProvider();
        follow(proxy, network.value().systemProxy);
        network.update([on](model::NetworkProps props) {
            props.systemProxy = on;
            return props;
        });
    });

    auto *local = add(new FeatureCard(FeatureCardType::info, QStringLiteral("computer"), QString()),
        "localIpCard", [](const i18n::AppLocalizations &texts) { return texts.intranetIP(); });
    run.localIpProvider().listen(
        local,
        [local](const std::optional<QString> *, const std::optional<QString> &ip) {
            // An absent address falls back to the loopback address, so the line is not left blank.
            local->setSummary(ip.value_or(QStringLiteral("127.0.0.1")));
        },
        state::Delivery::Immediate);

    auto *bypass
        = add(new FeatureCard(FeatureCardType::toggle, QStringLiteral("school"), QString(), {}, true),
            "bypassCard", [](const i18n::AppLocalizations &texts) { return texts.bypassMode(); });
    // Reduces the route mode to a yes or no: bypassPrivate alone counts as on, and the other modes
    // show the card as off.
    configs.networkSettingProvider().select(
        bypass,
        [](const model::NetworkProps &props) { return props.routeMode == model::RouteMode::bypassPrivate; },
        state::Listener<bool>([bypass, follow](const bool *, const bool &on) { follow(bypass, on); }),
        state::Delivery::Immediate);
    connect(bypass->toggle(), &QAbstractButton::toggled, bypass, [this, bypass, follow](bool on) {
        const auto &network = m_context->controller.root().configStates().networkSettingProvider().value();
        // Reverting first matters most here, because setBypass() may ask the user and end without
        // a change; the switch then already stands at the stored mode.
        follow(bypass, network.routeMode == model::RouteMode::bypassPrivate);
        async::detach(setBypass(on));
    });

    auto *rules = add(new FeatureCard(FeatureCardType::management, QStringLiteral("rule_folder"), QString(),
                          [this] { openAddedRules(); }),
        "addedRulesCard", [](const i18n::AppLocalizations &texts) { return texts.addedRules(); });
    configs.rulesProvider().listen(
        rules, [rules](const auto *, const auto &list) { rules->setSummary(entriesText(list.size())); },
        state::Delivery::Immediate);

    auto *scripts = add(new FeatureCard(FeatureCardType::management, QStringLiteral("rocket_launch"),
                            QString(), [this] { openScripts(); }),
        "scriptsCard", [](const i18n::AppLocalizations &texts) { return texts.overrideScript(); });
    configs.scriptsProvider().listen(
        scripts, [scripts](const auto *, const auto &list) { scripts->setSummary(entriesText(list.size())); },
        state::Delivery::Immediate);

    // m_landing has to be assigned before loadLandingStore() is called, as that method writes to
    // it without a null check.
    m_landing = add(new FeatureCard(FeatureCardType::management, QStringLiteral("alt_route"), QString(),
                        [this] { async::detach(openLandingProxies()); }),
        "landingCard", [](const i18n::AppLocalizations &texts) { return texts.landingProxy(); });
    loadLandingStore(false);

    // The counts' unit follows the language.
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.entries(); },
        [rules, scripts, this](const QString &) {
            // The list listeners fire for the lists and not for the language, so the counts are
            // read again from the providers and joined with the new unit.
            auto &states = m_context->controller.root().configStates();
            rules->setSummary(entriesText(states.rulesProvider().value().size()));
            scripts->setSummary(entriesText(states.scriptsProvider().value().size()));
        });
}

// Called with force off when the cards are built and with force on after the manager closes.
void DashboardEndDrawer::loadLandingStore(bool force)
{
    // The store is small and read on the interface thread, as the
    // configuration build reads it.
    auto &service = m_context->controller.globalState().landingProxies();
    const auto &texts = i18n::appLocalizations();
    // An exception from the store becomes a message on this card, so a store that cannot be read
    // does not stop the rest of the drawer from being built.
    try {
        service.loadStore(force);
        const auto active = service.getActiveItem();
        m_landing->setSummary(active ? active->displayName() : texts.none());
    } catch (...) {
        m_landing->setSummary(texts.configLoadFailed());
    }
    m_landing->setLoading(false);
}

void DashboardEndDrawer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutGrid();
}

void DashboardEndDrawer::layOutGrid()
{
    // Before the first resize there may be no width yet, so the width for an 800 pixel page stands
    // in.
    const double gridWidth = width() > 0 ? width() : drawerWidthFor(800);
    const DrawerGrid grid = drawerGridFor(gridWidth, m_listener->theme().textScale);
    // Resize events arrive in quick succession while dragging; the cards are moved just when the
    // result differs.
    if (grid.columns == m_columns && grid.cardHeight == m_cardHeight) {
        return;
    }
    m_columns = grid.columns;
    m_cardHeight = grid.cardHeight;
    for (FeatureCard *card : m_cards) {
        m_gridLayout->removeWidget(card);
    }
    // Fills row by row: with two columns, the card at index 5 goes to row 2, column 1.
    for (int i = 0; i < m_cards.size(); ++i) {
        m_cards[i]->setCardHeight(grid.cardHeight);
        m_gridLayout->addWidget(m_cards[i], i / grid.columns, i % grid.columns);
    }
    // Covers both possible columns, so that after a change from two to one the empty second column
    // loses its share of the width.
    for (int c = 0; c < 2; ++c) {
        m_gridLayout->setColumnStretch(c, c < grid.columns ? 1 : 0);
    }
    // The division rounds up to the first row below the cards: 7 cards in 2 columns give row 4, in
    // 1 column row 7. Its stretch takes spare height, so the cards stay at the top.
    m_gridLayout->setRowStretch(static_cast<int>((m_cards.size() + grid.columns - 1) / grid.columns), 1);
}

void DashboardEndDrawer::openRowsSheet(i18n::TextOf title, const QList<RowBuilder> &rows)
{
    const QPointer<DashboardEndDrawer> self(this);
    // The lambda captures nothing on purpose. The closure is a temporary that is gone once this
    // statement ends, while the coroutine goes on waiting; parameters are copied into the
    // coroutine's frame and live as long as it does.
    async::detach([](QPointer<DashboardEndDrawer> drawer, i18n::TextOf heading,
                      QList<RowBuilder> builders) -> QCoro::Task<void> {
        if (!drawer) {
            co_return;
        }
        auto shown = kit::showSheet(drawer, [heading, builders](kit::SheetType type) -> QWidget * {
            QList<QWidget *> items;
            for (const RowBuilder &build : builders) {
                // Both an empty builder and a builder that returns null leave their row out, so
                // the section holds real widgets only.
                if (build) {
                    if (QWidget *row = build(nullptr)) {
                        items.append(row);
                    }
                }
            }
            auto *sheet = new kit::AdaptiveSheetScaffold(
                type, kit::generateListView(kit::generateSection(items)), QString());
            i18n::bindText(sheet->titleLabel(), heading);
            return sheet;
        });
        co_await shown;
    }(self, std::move(title), rows));
}

void DashboardEndDrawer::openTunSheet()
{
    openRowsSheet([](const i18n::AppLocalizations &shown) { return shown.tun(); },
        {m_context->tunItem, m_context->tunStackItem});
}

void DashboardEndDrawer::openSystemProxySheet()
{
    openRowsSheet([](const i18n::AppLocalizations &shown) { return shown.systemProxy(); },
        {m_context->systemProxyItem, m_context->bypassDomainItem});
}

// The wait for the answer can outlast the drawer, so the context is held in a local and `this` is
// not used after it. Turning the mode off needs no confirmation and runs straight to the update.
QCoro::Task<void> DashboardEndDrawer::setBypass(bool on)
{
    const QPointer<DashboardEndDrawer> self(this);
    std::shared_ptr<DashboardContext> context = m_context;
    const auto &texts = i18n::appLocalizations();
    if (on) {
        auto asking = kit::showMessage(
            this, kit::MessageOptions {texts.passthroughWarning(), texts.bypassMode(), {}, {}, true, true});
        const std::optional<bool> answer = co_await asking;
        // The answer is optional: closing the dialog without choosing and refusing both differ
        // from true and leave the mode as it was, as does a drawer that is gone.
        if (!self || answer != true) {
            co_return;
        }
        const panel::SharedAppConfig config = context->panelConfig.state().currentOrCached();
        // The mode is not switched on without campus hosts. A missing configuration and an empty
        // host list end the same way, with a notice and no change.
        if (config == nullptr || config->campusHosts.isEmpty()) {
            // Fetched afresh, as the language may have changed while the dialog was open.
            const auto &now = i18n::appLocalizations();
            context->controller.globalState().showNotifier(
                now.tip() + QChar(0xFF1A) + now.noCloudHostsConfig());
            co_return;
        }
    }
    context->controller.root().configStates().networkSettingProvider().update(
        [on](model::NetworkProps props) {
            // Turning off goes to the config mode, whichever mode was in use before bypass was
            // turned on.
            props.routeMode = on ? model::RouteMode::bypassPrivate : model::RouteMode::config;
            return props;
        });
    // After the change has settled, like any other settings change.
    app::AppController *controller = &context->controller;
    // The controller is the timer's context object, so the call is dropped if it is destroyed
    // first. The lambda captures the controller and not the drawer, which may be gone by then.
    QTimer::singleShot(0, controller, [controller] { controller->setupClashConfigDebounce(); });
}

void DashboardEndDrawer::openAddedRules()
{
    async::detach(rules::openAddedRules(this, m_context->controller.globalState()));
}

void DashboardEndDrawer::openScripts()
{
    std::shared_ptr<DashboardContext> context = m_context;
    // Parameters instead of captures, for the same reason as in openRowsSheet(): the frame must
    // own what it uses after the wait begins.
    async::detach([](QPointer<DashboardEndDrawer> drawer,
                      std::shared_ptr<DashboardContext> shared) -> QCoro::Task<void> {
        if (!drawer) {
            co_return;
        }
        kit::ExtendProps props;
        props.maxWidth = kScriptsWidth;
        auto shown = kit::showExtend(
            drawer,
            [shared](kit::SheetType) -> QWidget * {
                // The imports are built when the sheet is, not when the drawer is; without a
                // builder the editor gets default ones.
                return new editor::ScriptsView(editor::ScriptsContext {shared->controller.globalState(),
                    shared->editorImports ? shared->editorImports() : editor::EditorImports {}});
            },
            props);
        co_await shown;
    }(QPointer<DashboardEndDrawer>(this), std::move(context)));
}

QCoro::Task<void> DashboardEndDrawer::openLandingProxies()
{
    if (!m_context->openLandingProxies) {
        co_return;
    }
    const QPointer<DashboardEndDrawer> self(this);
    // The local copy keeps the context, and with it the stored function and whatever that
    // captured, alive while the manager is open, even if the drawer is destroyed.
    std::shared_ptr<DashboardContext> context = m_context;
    auto opening = context->openLandingProxies(this);
    co_await opening;
    // The manager may have changed the active proxy, so the card is read again with force on,
    // provided the drawer still exists.
    if (self) {
        self->loadLandingStore(true);
    }
}

} // namespace vantrel::ui::dashboard
