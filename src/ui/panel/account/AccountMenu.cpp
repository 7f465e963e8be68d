#include "ui/panel/account/AccountMenu.h"

#include "panel/records/AppConfig.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/panel/account/AccountParts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::panel {

using colour::Role;

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace

AccountMenuSection::AccountMenuSection(
    const QString &icon, const QString &title, QList<QWidget *> entries, QWidget *parent)
    : QWidget(parent)
    , m_title(new PanelLabel(kit::TextRole::titleMedium, Role::onSurface))
    , m_entries(std::move(entries))
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 4, 0, 12);
    row->setSpacing(8);
    row->addWidget(new AccountIcon(icon, Role::primary, 20, header));
    m_title->setBold(true);
    m_title->setText(title);
    row->addWidget(m_title, 1);
    column->addWidget(header);
    for (QWidget *entry : std::as_const(m_entries)) {
        column->addWidget(entry);
    }
    setAccessibleName(title);
}

QString AccountMenuSection::title() const
{
    return m_title->text();
}

void AccountMenuSection::setTitle(const QString &title)
{
    m_title->setText(title);
    setAccessibleName(title);
}

void AccountMenuSection::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, theme.color(Role::surfaceContainerLow));
    painter.setPen(QPen(withAlpha(theme.color(Role::outlineVariant), 0.35), 1));
    painter.drawPath(shape);
}

AccountMenuItem::AccountMenuItem(
    const QString &icon, const QString &title, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_onTap(std::move(onTap))
    , m_fade(new QVariantAnimation(this))
    , m_listener(new kit::ThemeListener(this, [this] {
        m_fade->stop();
        m_shown = QColor();
        retarget();
    }))
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.value<QColor>();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            m_onTap();
        }
    });
    retarget();
}

void AccountMenuItem::setTitle(const QString &title)
{
    setText(title);
    setAccessibleName(title);
    update();
}

QSize AccountMenuItem::sizeHint() const
{
    return {240, kRowHeight + kGapBelow};
}

QSize AccountMenuItem::minimumSizeHint() const
{
    return {120, kRowHeight + kGapBelow};
}

void AccountMenuItem::retarget()
{
    const kit::Theme &theme = m_listener->theme();
    const QColor base = withAlpha(theme.color(Role::surfaceContainerHighest), theme.dark() ? 0.22 : 0.16);
    QColor target = base;
    if (m_hovered || m_keyboardFocus) {
        // The hover tint of the on-surface colour at 8 %, laid over the wrapper.
        const QColor tint = theme.color(Role::onSurface);
        const double a = base.alphaF() + 0.08 * (1 - base.alphaF());
        const auto mix = [&](double under, double over) {
            return (over * 0.08 + under * base.alphaF() * (1 - 0.08)) / a;
        };
        target = QColor::fromRgbF(static_cast<float>(mix(base.redF(), tint.redF())),
            static_cast<float>(mix(base.greenF(), tint.greenF())),
            static_cast<float>(mix(base.blueF(), tint.blueF())), static_cast<float>(a));
    }
    if (!m_shown.isValid()) {
        m_shown = target;
        update();
        return;
    }
    m_fade->stop();
    const auto duration = kit::motion::motionDuration(this, kit::motion::Duration(200));
    if (duration.count() == 0) {
        m_shown = target;
        update();
        return;
    }
    m_fade->setStartValue(m_shown);
    m_fade->setEndValue(target);
    m_fade->setDuration(static_cast<int>(duration.count()));
    m_fade->start();
}

void AccountMenuItem::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), kRowHeight);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    painter.fillPath(shape, m_shown);
    const double iconSize = 22;
    kit::paintIcon(painter, QRectF(16, (kRowHeight - iconSize) / 2, iconSize, iconSize), m_icon,
        theme.color(Role::onSurfaceVariant));
    kit::TextStyle title = theme.text[kit::TextRole::bodyLarge];
    QFont font = title.font();
    font.setPixelSize(static_cast<int>(std::lround(theme.ap(15))));
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(theme.color(Role::onSurface));
    const double textLeft = 16 + std::max(iconSize, 20.0) + 12;
    const QRectF textBox(textLeft, 0, std::max(0.0, width() - textLeft - 44), kRowHeight);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width()));
    kit::paintIcon(painter, QRectF(width() - 16 - 20, (kRowHeight - 20) / 2.0, 20, 20),
        QStringLiteral("chevron_right"), QColor(0x9E, 0x9E, 0x9E));
    if (m_keyboardFocus) {
        kit::paintFocusRing(painter, box, 12, theme.color(Role::primary));
    }
}

void AccountMenuItem::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    retarget();
}

void AccountMenuItem::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    retarget();
}

void AccountMenuItem::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    retarget();
}

void AccountMenuItem::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    m_keyboardFocus = false;
    retarget();
}

void AccountMenuItem::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool AccountMenuItem::hitButton(const QPoint &pos) const
{
    return pos.y() < kRowHeight && QAbstractButton::hitButton(pos);
}

QList<AccountEntry> visibleAccountEntries(
    const vantrel::panel::AppConfig *current, const vantrel::panel::AppConfig *currentOrCached, bool signedIn)
{
    QList<AccountEntry> entries {AccountEntry::orderHistory};
    if (current != nullptr && current->trafficDetails) {
        entries.append(AccountEntry::trafficDetails);
    }
    if (current == nullptr || current->onlineTicket) {
        entries.append(AccountEntry::myTickets);
    }
    if (currentOrCached != nullptr && currentOrCached->hasOnlineSupport()) {
        entries.append(AccountEntry::onlineSupport);
    }
    entries.append(AccountEntry::officialWebsite);
    if (current != nullptr && !current->customer.trimmed().isEmpty()) {
        entries.append(AccountEntry::joinGroup);
    }
    entries.append(AccountEntry::inviteManagement);
    if (current != nullptr && current->exchange == 1) {
        entries.append(AccountEntry::giftCardExchange);
    }
    if (signedIn) {
        entries.append(AccountEntry::changePassword);
    }
    entries.append(AccountEntry::networkDiagnostics);
    entries.append(AccountEntry::toolsSettings);
    return entries;
}

} // namespace vantrel::ui::panel
