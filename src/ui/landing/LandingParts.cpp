/*
 * Builds the pieces the landing screens are made of: themed labels and icons, the tips card, the
 * card of one stored proxy, and the empty and error notes. RoleText and CenteredIcon keep a colour
 * role rather than a colour and look it up in their listener's theme, so a theme change needs no
 * rebuilding. The cards paint only their own background and leave the rest to child widgets. They
 * change no proxy themselves: presses go out through the callbacks given at construction.
 */
#include "ui/landing/LandingParts.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/CommonPopupMenu.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::landing {

using colour::Role;
using kit::TextRole;

namespace {

constexpr double kItemRadius = 18;
constexpr double kTipsRadius = 16;
constexpr int kCardInset = 16;

// Scales the alpha the colour already has instead of replacing it: an opaque colour with 0.45 ends
// at 0.45, one at half alpha at 0.225.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}

// Equal stretches above and below keep the content in the middle and shrink to nothing when it
// needs the full height. The box is returned without a parent, so the caller has to place it in a
// layout or a scroll area that takes it over.
QWidget *centredColumn(QWidget *content)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(content);
    column->addStretch(1);
    return box;
}

} // namespace

RoleText::RoleText(const QString &text, TextRole role, Role colourRole, int weight, QWidget *parent)
    : QLabel(text, parent)
    , m_role(role)
    , m_colourRole(colourRole)
    , m_weight(weight)
{
    // The listener has to exist before the first applyTheme(), which reads the theme through it
    // and does nothing while it is null.
    m_listener = new kit::ThemeListener(this, [this] { applyTheme(); });
    applyTheme();
}

// An ignored width policy lets the layout make the label narrower than its text, which is what
// leaves something to cut. Wrapping is switched the opposite way, so calling this with false also
// turns word wrap on.
void RoleText::setElide(bool elide)
{
    m_elide = elide;
    setWordWrap(!elide);
    setSizePolicy(elide ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

kit::TextStyle RoleText::textStyle() const
{
    kit::TextStyle style = m_listener->theme().text[m_role];
    // A weight of 0, the default, keeps the weight of the text role.
    if (m_weight > 0) {
        style.weight = m_weight;
    }
    return style;
}

QColor RoleText::shownColor() const
{
    return m_listener->theme().color(m_colourRole);
}

void RoleText::applyTheme()
{
    if (m_listener == nullptr) {
        return;
    }
    // The font and palette serve QLabel's own painting. The elided path in paintEvent() asks
    // textStyle() and shownColor() directly, so both ways of drawing follow the same theme.
    setFont(textStyle().font());
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, shownColor());
    setPalette(palette);
    update();
}

QSize RoleText::sizeHint() const
{
    if (!m_elide) {
        return QLabel::sizeHint();
    }
    // With no preferred width, a long name cannot widen the card around it. The height is one line
    // rounded up, so a line height of 20.5 takes 21 pixels and is not clipped.
    return {0, static_cast<int>(std::ceil(textStyle().lineHeight))};
}

QSize RoleText::minimumSizeHint() const
{
    // QLabel's own minimum would come from the full text and could stop the label from shrinking.
    return m_elide ? sizeHint() : QLabel::minimumSizeHint();
}

void RoleText::paintEvent(QPaintEvent *event)
{
    // Only the elided form is drawn by hand, because QLabel cuts a long line off without an
    // ellipsis.
    if (!m_elide) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    kit::paintTextLine(painter, QRectF(rect()), textStyle(), text(), shownColor(), alignment());
}

CenteredIcon::CenteredIcon(
    const QString &name, Role colourRole, double iconSize, double boxSize, double opacity, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_colourRole(colourRole)
    , m_iconSize(iconSize)
    , m_boxSize(boxSize)
    , m_opacity(opacity)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor CenteredIcon::shownColor() const
{
    return withAlpha(m_listener->theme().color(m_colourRole), m_opacity);
}

QSize CenteredIcon::sizeHint() const
{
    // A fractional box is rounded up so that the glyph still fits.
    const int side = static_cast<int>(std::ceil(m_boxSize));
    return {side, side};
}

void CenteredIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glyph's size is independent of the widget's: the error note draws 64 in a box of 72,
    // which leaves 4 on each side.
    QRectF box(0, 0, m_iconSize, m_iconSize);
    box.moveCenter(QRectF(rect()).center());
    kit::paintIcon(painter, box, m_name, shownColor());
}

LandingTipsCard::LandingTipsCard(QWidget *parent)
    : QWidget(parent)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setObjectName(QStringLiteral("landingTips"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    row->setSpacing(12);
    row->addWidget(new CenteredIcon(QStringLiteral("info"), Role::primary, 24), 0, Qt::AlignTop);
    auto *tip = new RoleText(QString(), TextRole::bodyMedium, Role::primary, 500);
    tip->setObjectName(QStringLiteral("landingTipsText"));
    tip->setWordWrap(true);
    // The label is created empty and gets its text through the binding, unlike the texts in the
    // item card, which are read once when the card is built.
    i18n::bindText(tip, [](const i18n::AppLocalizations &l) { return l.landingProxyFlowTip(); });
    row->addWidget(tip, 1);
}

void LandingTipsCard::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen of width 1 is centred on its path. Moving the path in by half a pixel keeps the whole
    // stroke inside: at a width of 100 it runs from 0.5 to 99.5 and covers 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(theme.color(Role::primary), 0.45), 1));
    painter.setBrush(withAlpha(theme.color(Role::primaryContainer), 0.35));
    painter.drawRoundedRect(box, kTipsRadius, kTipsRadius);
}

// Active and busy are fixed for the card's lifetime: the icon, the button's kind and text and the
// enabled states are all chosen here, so a change of state needs a new card. Both callbacks are
// called without a check and must not be empty.
LandingItemCard::LandingItemCard(const runtime::LandingProxyItem &item, bool active, bool busy,
    std::function<void()> onToggle, std::function<void(MenuAction)> onMenu, QWidget *parent)
    : QWidget(parent)
    , m_id(item.id)
    , m_active(active)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setObjectName(QStringLiteral("landingItem-") + item.id);
    const auto texts = i18n::appLocalizations();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new CenteredIcon(active ? QStringLiteral("link") : QStringLiteral("link_off"),
        active ? Role::primary : Role::outline, 24));
    row->addSpacing(12);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(4);
    m_title = new RoleText(item.displayName(), TextRole::titleMedium, Role::onSurface, 600);
    m_title->setElide(true);
    m_subtitle = new RoleText(landingSubtitle(item), TextRole::bodyMedium, Role::onSurfaceVariant);
    m_subtitle->setElide(true);
    labels->addWidget(m_title);
    labels->addWidget(m_subtitle);
    row->addLayout(labels, 1);

    // Makes one press handler per action, each with its own copy of onMenu, so the entries do not
    // depend on this constructor's locals.
    auto menuPressed = [onMenu](MenuAction action) { return [onMenu, action] { onMenu(action); }; };
    QList<kit::PopupMenuItemData> entries {
        kit::PopupMenuItemData(texts.edit(), menuPressed(MenuAction::edit), QStringLiteral("edit")),
        kit::PopupMenuItemData(
            texts.delete_(), menuPressed(MenuAction::remove), QStringLiteral("delete"), true),
    };
    // The first function makes the button that opens the menu, the second a new menu from the
    // copied entries. While busy the button is disabled, as is the toggle below, so the card
    // starts no second operation.
    m_menu = new kit::CommonPopupBox(
        [busy](kit::CommonPopupBox::Open open) {
            auto *button = new kit::IconButton(
                kit::IconButtonKind::standard, QStringLiteral("more_vert"), i18n::appLocalizations().more());
            button->setEnabled(!busy);
            QObject::connect(button, &QAbstractButton::clicked, button, [open] { open({}); });
            return button;
        },
        [entries] { return new kit::CommonPopupMenu(entries); });
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addSpacing(16);

    // The button names what a press will do while the icon at the top shows the present state: an
    // active proxy has "link" above and "link_off" on its button.
    m_toggle = active ? new kit::Button(kit::ButtonKind::tonal, texts.disable())
                      : new kit::Button(kit::ButtonKind::filled, texts.enable());
    m_toggle->setObjectName(QStringLiteral("landingToggle"));
    m_toggle->setIconName(active ? QStringLiteral("link_off") : QStringLiteral("rocket_launch"));
    m_toggle->setEnabled(!busy);
    m_toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_toggle, &QAbstractButton::clicked, this, [onToggle] { onToggle(); });
    column->addWidget(m_toggle);
}

void LandingItemCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_listener->theme().color(Role::surfaceContainerLow));
    painter.drawRoundedRect(QRectF(rect()), kItemRadius, kItemRadius);
}

QString landingSubtitle(const runtime::LandingProxyItem &item)
{
    return item.scheme.toUpper() + QStringLiteral(" \u00B7 ") + item.host + u':' + QString::number(item.port);
}

// Comes back without a parent, so the caller takes ownership. The texts are read once, in the
// language current at the time of the call.
QWidget *buildLandingEmptyState()
{
    const auto texts = i18n::appLocalizations();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("landingEmpty"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 0, 32, 0);
    column->setSpacing(0);
    column->addWidget(
        new CenteredIcon(QStringLiteral("route"), Role::outline, 72, 72, 0.55), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto *title
        = new RoleText(texts.noLandingProxyConfig(), TextRole::titleMedium, Role::onSurfaceVariant, 600);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);
    auto *hint = new RoleText(texts.clickAddToCreate(), TextRole::bodyMedium, Role::outline);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    return centredColumn(content);
}

// The error text is shown as given. The caller owns the returned scroll area, and onRetry must not
// be empty, as a press calls it unchecked.
QWidget *buildLandingErrorState(const QString &error, std::function<void()> onRetry)
{
    const auto texts = i18n::appLocalizations();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("landingError"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addWidget(
        new CenteredIcon(QStringLiteral("cloud_off"), Role::error, 64, 72), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto *title = new RoleText(texts.configLoadFailed(), TextRole::titleMedium, Role::error, 700);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);
    auto *detail = new RoleText(error, TextRole::bodySmall, Role::onSurfaceVariant);
    detail->setObjectName(QStringLiteral("landingErrorText"));
    detail->setAlignment(Qt::AlignHCenter);
    detail->setWordWrap(true);
    column->addWidget(detail);
    column->addSpacing(20);
    auto *retry = new kit::Button(kit::ButtonKind::tonal, texts.retry());
    retry->setObjectName(QStringLiteral("landingRetry"));
    retry->setIconName(QStringLiteral("refresh"));
    QObject::connect(retry, &QAbstractButton::clicked, retry, [onRetry] { onRetry(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);

    // Scrolls when a long error does not fit.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizing the inner widget to the viewport gives the stretches of centredColumn() room to
    // centre a short error; a longer one keeps its height and scrolls.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(centredColumn(content));
    // This has to follow setWidget(), which turns the widget's background filling on; done earlier
    // it would be undone and the note would cover what lies behind it.
    scroll->widget()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(scroll);
    return scroll;
}

} // namespace vantrel::ui::landing
