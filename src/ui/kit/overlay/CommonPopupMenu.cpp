#include "ui/kit/overlay/CommonPopupMenu.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/navigation/AnimatedCrossSlide.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/OverlayStyles.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::kit {

namespace {

constexpr motion::Duration kSlideDuration {250};

bool isEnabledItem(const PopupMenuItemData &item)
{
    return !item.subItems.isEmpty() || static_cast<bool>(item.onPressed);
}

} // namespace

PopupMenuEntry::PopupMenuEntry(const PopupMenuItemData &item, bool isLast, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(item)
    , m_isLast(isLast)
{
    setText(item.label);
    setAccessibleName(item.label);
    setEnabled(isEnabledItem(item));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    new ThemeListener(this, [this] {
        updateGeometry();
        update();
    });
}

QColor PopupMenuEntry::contentColor() const
{
    const PopupMenuStyle style = popupMenuStyle(themeOf(this));
    QColor colour = m_item.danger ? style.danger : style.content;
    if (!isEnabled()) {
        colour.setAlpha(style.disabledAlpha);
    }
    return colour;
}

double PopupMenuEntry::pressOverlay() const
{
    const PopupMenuStyle style = popupMenuStyle(themeOf(this));
    return m_item.danger ? 2 * style.pressOverlay : style.pressOverlay;
}

double PopupMenuEntry::hoverOverlay() const
{
    const PopupMenuStyle style = popupMenuStyle(themeOf(this));
    return m_item.danger ? 2 * style.hoverOverlay : style.hoverOverlay;
}

QSize PopupMenuEntry::sizeHint() const
{
    const PopupMenuStyle style = popupMenuStyle(themeOf(this));
    const QFontMetricsF metrics(style.label.font());
    double width = style.entryPadding + metrics.horizontalAdvance(text()) + style.entryRightPadding;
    if (!m_item.iconData.isEmpty()) {
        width += style.iconSize + style.iconGap;
    }
    const double height = 2 * style.entryPadding + std::max(style.label.lineHeight, style.iconSize);
    return {static_cast<int>(std::ceil(std::max(width, style.minEntryWidth))),
        static_cast<int>(std::ceil(height))};
}

void PopupMenuEntry::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The entry list moves between its entries and sub-menus.
        event->ignore();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void PopupMenuEntry::paintEvent(QPaintEvent *)
{
    const PopupMenuStyle style = popupMenuStyle(themeOf(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = contentColor();
    QColor undimmed = m_item.danger ? style.danger : style.content;
    double overlay = 0;
    if (isEnabled() && isDown()) {
        overlay = pressOverlay();
    } else if (isEnabled() && (underMouse() || hasFocus())) {
        overlay = hoverOverlay();
    }
    if (overlay > 0) {
        undimmed.setAlphaF(static_cast<float>(overlay));
        painter.fillRect(rect(), undimmed);
    }
    double x = style.entryPadding;
    const QRectF inner(0, style.entryPadding, width(), height() - 2 * style.entryPadding);
    if (!m_item.iconData.isEmpty()) {
        const QRectF iconBox(x, inner.center().y() - style.iconSize / 2, style.iconSize, style.iconSize);
        paintIcon(painter, iconBox, m_item.iconData, colour);
        x += style.iconSize + style.iconGap;
    }
    const QRectF labelBox(x, inner.top(), std::max(0.0, width() - x - style.entryPadding), inner.height());
    paintTextLine(painter, labelBox, style.label, text(), colour);
    if (!m_isLast) {
        painter.setPen(QPen(style.divider, 1));
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

PopupMenuItems::PopupMenuItems(QList<PopupMenuItemData> items, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_main(new QWidget)
    , m_subView(new QWidget)
{
    auto *list = new QVBoxLayout(m_main);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        auto *entry = new PopupMenuEntry(m_items[i], i + 1 == m_items.size(), m_main);
        const PopupMenuItemData item = m_items[i];
        connect(entry, &QAbstractButton::clicked, this, [this, item, entry] {
            if (!item.subItems.isEmpty()) {
                m_opener = entry;
            }
            pressed(item);
        });
        entry->installEventFilter(this);
        list->addWidget(entry);
    }
    list->addStretch(1);
    auto *subLayout = new QVBoxLayout(m_subView);
    subLayout->setContentsMargins(0, 0, 0, 0);
    subLayout->setSpacing(0);

    m_slide = new AnimatedCrossSlide(m_main, m_subView, CrossSlideState::showFirst, kSlideDuration, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slide);
    // Only the settled child is live, so focus meant for it waits.
    connect(&m_slide->controller(), &AnimationController::statusChanged, this, [this] {
        if (!m_slide->isAnimating() && m_pendingFocus) {
            m_pendingFocus->setFocus(Qt::TabFocusReason);
            m_pendingFocus = nullptr;
        }
    });
}

void PopupMenuItems::focusWhenSettled(QWidget *target)
{
    if (target == nullptr) {
        return;
    }
    if (m_slide->isAnimating()) {
        m_pendingFocus = target;
        return;
    }
    m_pendingFocus = nullptr;
    target->setFocus(Qt::TabFocusReason);
}

bool PopupMenuItems::moveFocus(int key)
{
    QList<PopupMenuEntry *> enabled;
    for (PopupMenuEntry *entry : entries()) {
        if (entry->isEnabled()) {
            enabled.append(entry);
        }
    }
    if (enabled.isEmpty()) {
        return false;
    }
    const qsizetype at = enabled.indexOf(qobject_cast<PopupMenuEntry *>(QApplication::focusWidget()));
    const qsizetype last = enabled.size() - 1;
    qsizetype target = 0;
    switch (key) {
    case Qt::Key_Down:
        target = at < 0 ? 0 : std::min(at + 1, last);
        break;
    case Qt::Key_Up:
        target = at < 0 ? last : std::max<qsizetype>(at - 1, 0);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = last;
        break;
    default:
        return false;
    }
    enabled[target]->setFocus(Qt::TabFocusReason);
    return true;
}

void PopupMenuItems::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier) {
        const int key = event->key();
        if (moveFocus(key)) {
            event->accept();
            return;
        }
        // Left or Escape from inside an open sub-menu (its entries pass the
        // key up) steps back to this list.
        if ((key == Qt::Key_Left || key == Qt::Key_Escape) && m_subMenuShown) {
            event->accept();
            closeSubMenu();
            focusWhenSettled(m_opener);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool PopupMenuItems::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() != Qt::NoModifier) {
        return QWidget::eventFilter(watched, event);
    }
    auto *entry = qobject_cast<PopupMenuEntry *>(watched);
    if (entry != nullptr && entry->parentWidget() == m_main && !entry->item().subItems.isEmpty()
        && (key->key() == Qt::Key_Right || key->key() == Qt::Key_Space || key->key() == Qt::Key_Return
            || key->key() == Qt::Key_Enter)) {
        m_opener = entry;
        openSubMenu(entry->item());
        if (m_subItems != nullptr) {
            const QList<PopupMenuEntry *> inner = m_subItems->entries();
            const auto first = std::find_if(
                inner.begin(), inner.end(), [](const PopupMenuEntry *e) { return e->isEnabled(); });
            focusWhenSettled(first != inner.end() ? *first : nullptr);
        }
        return true;
    }
    if (watched == m_back && key->key() == Qt::Key_Left && m_subMenuShown) {
        closeSubMenu();
        focusWhenSettled(m_opener);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QList<PopupMenuEntry *> PopupMenuItems::entries() const
{
    return m_main->findChildren<PopupMenuEntry *>(Qt::FindDirectChildrenOnly);
}

QSize PopupMenuItems::sizeHint() const
{
    // As wide as the widest list (main or sub-menu), as high as the one on
    // top.
    const QSize slide = m_slide->sizeHint();
    const int width = std::max(m_main->sizeHint().width(), m_subView->sizeHint().width());
    return {width, slide.height()};
}

void PopupMenuItems::pressed(const PopupMenuItemData &item)
{
    if (!item.subItems.isEmpty()) {
        openSubMenu(item);
        return;
    }
    // The menu is gone before the action runs, so an action that opens a
    // dialog opens it on a page without the menu. A menu whose route has
    // already closed (its owner went) runs nothing.
    if (Route *route = Route::of(this); route != nullptr && !Navigator::closeRouteOf(this)) {
        return;
    }
    if (item.onPressed) {
        item.onPressed();
    }
}

void PopupMenuItems::openSubMenu(const PopupMenuItemData &item)
{
    auto *layout = static_cast<QVBoxLayout *>(m_subView->layout());
    while (QLayoutItem *child = layout->takeAt(0)) {
        if (QWidget *w = child->widget()) {
            w->deleteLater();
        } else if (QLayout *inner = child->layout()) {
            while (QLayoutItem *innerItem = inner->takeAt(0)) {
                delete innerItem->widget();
                delete innerItem;
            }
        }
        delete child;
    }
    m_subTitle = item.label;
    const PopupMenuStyle style = popupMenuStyle(themeOf(this));

    auto *header = new QWidget(m_subView);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 0, 2);
    row->setSpacing(4);
    auto *back = new IconButton(IconButtonKind::standard, QStringLiteral("arrow_back"), QString(), header);
    i18n::bindText(
        back, [](const i18n::AppLocalizations &l) { return l.back(); },
        [button = back](const QString &text) { button->setAccessibleName(text); });
    back->setIconName(QStringLiteral("arrow_back"));
    m_back = back;
    back->installEventFilter(this);
    connect(back, &QAbstractButton::clicked, this, [this] {
        const bool fromKeyboard = m_back != nullptr && m_back->hasFocus();
        closeSubMenu();
        if (fromKeyboard) {
            focusWhenSettled(m_opener);
        }
    });
    row->addWidget(back);
    if (!m_subTitle.isEmpty()) {
        auto *title = new QLabel(m_subTitle, header);
        title->setTextFormat(Qt::PlainText);
        title->setFont(style.subTitle.font());
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, style.subTitleColor);
        title->setPalette(palette);
        row->addWidget(title, 1);
    }
    layout->addWidget(header);
    m_subItems = new PopupMenuItems(item.subItems, m_subView);
    layout->addWidget(m_subItems);
    m_subView->adjustSize();
    m_subMenuShown = true;
    m_slide->setCrossSlideState(CrossSlideState::showSecond);
    updateGeometry();
}

void PopupMenuItems::closeSubMenu()
{
    // The sub-menu's entries stay, so the slide back shows them until it
    // ends.
    m_subMenuShown = false;
    m_slide->setCrossSlideState(CrossSlideState::showFirst);
    updateGeometry();
}

CommonPopupMenu::CommonPopupMenu(QList<PopupMenuItemData> items, QWidget *parent)
    : QWidget(parent)
    , m_items(new PopupMenuItems(std::move(items), this))
{
    new ThemeListener(this, [this] { update(); });
}

QSize CommonPopupMenu::sizeHint() const
{
    return m_items->sizeHint();
}

void CommonPopupMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_items->setGeometry(rect());
    // The card is clipped to its rounded shape.
    const PopupMenuStyle style = popupMenuStyle(themeOf(this));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), style.radius, style.radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CommonPopupMenu::paintEvent(QPaintEvent *)
{
    const PopupMenuStyle style = popupMenuStyle(themeOf(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(style.border, style.borderWidth));
    painter.setBrush(style.background);
    painter.drawRoundedRect(box, style.radius, style.radius);
}

} // namespace vantrel::ui::kit
