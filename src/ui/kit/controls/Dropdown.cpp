/*
 * Implements a button-like dropdown, an editable one built around a text field, and the popup list
 * they share. A host creates a DropdownMenu as a child of its window; the list reads items,
 * current row and anchor back through DropdownHost and returns the choice through listChosen.
 * Closing clears the host's m_menu before the list is hidden, because hiding moves the focus and
 * can call back into the list. The list object lives on until its deferred deletion, so its
 * handlers check isCurrent() or a null host before acting.
 */
#include "ui/kit/controls/Dropdown.h"

#include "ui/kit/Edits.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlAccessible.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/controls/StateLayer.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::kit {

Dropdown::Dropdown(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_listener(new ThemeListener(this,
          [this] {
              // Fonts and paddings come from the theme, so a theme change can alter the size hint
              // as well as the look.
              updateGeometry();
              update();
          }))
    , m_layer(new StateLayer(this))
{
    setAccessibleRole(this, QAccessible::ComboBox);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Space and Enter are taken in keyPressEvent before the base class can turn them into a click.
    // A click therefore comes from the mouse or from a call to click(), such as the accessible
    // press action.
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_openedByKeyboard = false;
        openMenu();
    });
}

Dropdown::~Dropdown()
{
    // The list is a child of the window, not of this widget, so it would outlive the dropdown if
    // it were not deleted here.
    if (m_menu != nullptr) {
        qApp->removeEventFilter(m_menu);
        delete m_menu;
    }
}

void Dropdown::setItems(const QStringList &items)
{
    // An open list was placed and scrolled for the old items, so it goes first.
    closeMenu();
    m_items = items;
    // Keeps the row when it still exists and otherwise takes the nearest one: row 4 becomes 2 with
    // three items, and -1 becomes 0. The empty case is split off because std::clamp needs an upper
    // bound not below the lower one. currentIndexChanged is not emitted for this change.
    m_current = items.isEmpty() ? -1 : std::clamp(m_current, 0, static_cast<int>(items.size()) - 1);
    setAccessibleDescription(currentText());
    updateGeometry();
    update();
}

void Dropdown::setCurrentIndex(int index)
{
    // Callers may pass a row past either end, as the arrow keys do, and nothing happens. Setting
    // the current row again emits no signal.
    if (index < 0 || index >= m_items.size() || index == m_current) {
        return;
    }
    m_current = index;
    setAccessibleDescription(currentText());
    update();
    emit currentIndexChanged(index);
}

QString Dropdown::currentText() const
{
    return m_current >= 0 ? m_items.at(m_current) : QString();
}

TextFieldStyle Dropdown::style() const
{
    return textFieldStyle(m_listener->theme());
}

QSize Dropdown::sizeHint() const
{
    const TextFieldStyle style = this->style();
    const QFontMetricsF metrics(style.input.font());
    // Measures the label and each item, so picking a longer item does not change the width asked
    // for.
    double widest = metrics.horizontalAdvance(m_label);
    for (const QString &item : m_items) {
        widest = std::max(widest, metrics.horizontalAdvance(item));
    }
    // With a padding of 16, a widest text of 100, a gap of 12 and an icon of 24, this gives 32 +
    // 100 + 12 + 24 = 168.
    const double width = 2 * style.padding + widest + style.iconGap + style.iconSize;
    // The label sits on the box's top edge, so half its line height is added above: a line of 16
    // and a box of 56 make 64.
    return QSize(static_cast<int>(std::ceil(width)),
        static_cast<int>(std::ceil(style.floatingLabel.lineHeight / 2 + style.height)));
}

QSize Dropdown::minimumSizeHint() const
{
    return sizeHint();
}

void Dropdown::openMenu()
{
    if (m_menu != nullptr || m_items.isEmpty() || !isEnabled()) {
        return;
    }
    // Parented to the window so that the list can reach beyond this widget's own bounds; raise()
    // puts it above its siblings.
    m_menu = new DropdownMenu(this, window());
    m_menu->show();
    m_menu->raise();
    m_menu->setFocus(Qt::PopupFocusReason);
    update();
}

void Dropdown::closeMenu()
{
    if (m_menu == nullptr) {
        return;
    }
    // Cleared before hide(), since hiding a focused list sends it a focusOutEvent that could
    // otherwise start a second close.
    DropdownMenu *menu = m_menu;
    m_menu = nullptr;
    // A closed list waits for its deletion; it must not watch events (this
    // dropdown's own destruction among them) meanwhile.
    qApp->removeEventFilter(menu);
    window()->removeEventFilter(menu);
    menu->hide();
    // Deferred because this often runs inside one of the list's own event handlers, which still
    // has to return.
    menu->deleteLater();
    // Focus comes back here; it shows its ring only when the keyboard
    // opened the list.
    setFocus(m_openedByKeyboard ? Qt::OtherFocusReason : Qt::PopupFocusReason);
    update();
}

void Dropdown::listChosen(int index)
{
    // Closing first means that slots on currentIndexChanged run with the list already gone.
    // markChosen is called only if the row really changed, so picking the current row again leaves
    // no mark.
    closeMenu();
    const int before = m_current;
    setCurrentIndex(index);
    if (m_current != before) {
        markChosen(this);
    }
}

void Dropdown::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Remembered until the list closes, when closeMenu picks the focus reason from it.
        m_openedByKeyboard = true;
        openMenu();
        break;
    case Qt::Key_Up:
        // Steps through the items without opening the list. On the first row this passes -1, which
        // setCurrentIndex ignores, so there is no wrapping.
        setCurrentIndex(m_current - 1);
        markChosen(this);
        break;
    case Qt::Key_Down:
        if (event->modifiers() & Qt::AltModifier) {
            m_openedByKeyboard = true;
            openMenu();
        } else {
            setCurrentIndex(m_current + 1);
            markChosen(this);
        }
        break;
    default:
        // Returns without accepting, so the base class decides what happens to other keys.
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->accept();
}

void Dropdown::paintEvent(QPaintEvent *)
{
    const TextFieldStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool active = isOpen() || m_layer->focusVisible();
    // Later checks win over earlier ones: disabled beats open or focused, which beats hovered.
    QColor outline = m_layer->hovered() ? style.hoverOutline : style.outline;
    QColor labelColour = style.label;
    if (!enabled) {
        outline = withOpacity(style.text, style.states.disabledContainer);
        labelColour = style.disabled;
    } else if (active) {
        outline = style.focusOutline;
        labelColour = style.focusLabel;
    }
    const double lineWidth = active && enabled ? style.focusOutlineWidth : style.outlineWidth;
    // Starts half a label line down, matching the extra height in sizeHint, so the label's middle
    // falls on the top edge.
    const QRectF box(0, style.floatingLabel.lineHeight / 2, width(), style.height);
    QPainterPath shape;
    shape.addRoundedRect(box, style.radius, style.radius);
    if (enabled) {
        m_layer->paint(painter, shape, style.stateLayer);
    }

    const double labelWidth = QFontMetricsF(style.floatingLabel.font()).horizontalAdvance(m_label);
    painter.save();
    if (!m_label.isEmpty()) {
        // The stretch of outline behind the label is excluded from the clip. With a padding of 16,
        // a label gap of 4 and a label 50 wide, it runs from x = 12 to x = 70.
        const QRectF cut(style.padding - style.labelGap, box.top() - lineWidth,
            labelWidth + 2 * style.labelGap, 2 * lineWidth + 1);
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(cut.toAlignedRect())));
    }
    // A pen straddles its path, so moving the path in by half the width keeps the stroke inside
    // the box: 0.7 for a line of 1.4.
    const double inset = lineWidth / 2;
    painter.setPen(QPen(outline, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), style.radius, style.radius);
    // Drops the clip before the label is drawn, which would otherwise be cut away along with the
    // outline.
    painter.restore();
    if (!m_label.isEmpty()) {
        paintTextLine(painter, QRectF(style.padding, 0, labelWidth + 1, style.floatingLabel.lineHeight),
            style.floatingLabel, m_label, labelColour);
    }
    // In a box 200 wide with a gap of 12 and an icon of 24, the arrow starts at x = 164.
    const QRectF arrow(box.right() - style.iconGap - style.iconSize, box.center().y() - style.iconSize / 2,
        style.iconSize, style.iconSize);
    // The text ends where the arrow begins; the lower bound of 0 avoids a negative width in a very
    // narrow control.
    paintTextLine(painter,
        QRectF(style.padding, box.top(), std::max(0.0, arrow.left() - style.padding), box.height()),
        style.input, currentText(), enabled ? style.text : style.disabled);
    paintIcon(painter, arrow, isOpen() ? QStringLiteral("arrow_drop_up") : QStringLiteral("arrow_drop_down"),
        enabled ? style.icon : style.disabled);
}

EditableDropdown::EditableDropdown(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_field(new OutlinedTextField(label, this))
    , m_arrow(new IconButton(IconButtonKind::standard, QStringLiteral("arrow_drop_down"), label, this))
{
    setAccessibleName(label);
    // Focus given to the composite goes to the inner editor, so callers can treat it as a single
    // field.
    setFocusProxy(m_field->editor());
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The keyboard opens the list from the field with Alt+Down; the arrow
    // would only be one more stop on the way through the form.
    m_arrow->setFocusPolicy(Qt::NoFocus);
    m_arrow->raise();
    // The filter sees key presses before the line edit does, which is how eventFilter can claim
    // the opening keys.
    m_field->editor()->installEventFilter(this);
    connect(m_arrow, &QAbstractButton::clicked, this, [this] { openMenu(); });
    connect(m_field, &OutlinedTextField::textEdited, this, &EditableDropdown::textEdited);
    // The arrow is positioned by hand, not by a layout, so a theme change has to place it again.
    new ThemeListener(this, [this] {
        updateGeometry();
        placeArrow();
    });
}

EditableDropdown::~EditableDropdown()
{
    if (m_menu != nullptr) {
        qApp->removeEventFilter(m_menu);
        delete m_menu;
    }
}

void EditableDropdown::setItems(const QStringList &items)
{
    closeMenu();
    // The typed text is left alone, and it need not match one of the items.
    m_items = items;
}

QString EditableDropdown::text() const
{
    return m_field->text();
}

void EditableDropdown::setText(const QString &text)
{
    m_field->setText(text);
}

QSize EditableDropdown::sizeHint() const
{
    return m_field->sizeHint();
}

QSize EditableDropdown::minimumSizeHint() const
{
    return m_field->minimumSizeHint();
}

QRect EditableDropdown::listAnchor() const
{
    // Under the outline, not under the error line beneath it.
    const TextFieldStyle style = m_field->style();
    const int bottom = static_cast<int>(std::ceil(style.floatingLabel.lineHeight / 2 + style.height));
    return QRect(0, 0, width(), bottom);
}

int EditableDropdown::listCurrent() const
{
    // Gives -1 when the text equals no item exactly, and the first match among duplicates. On -1
    // the list highlights row 0 but paints no row as selected.
    return static_cast<int>(m_items.indexOf(m_field->text()));
}

void EditableDropdown::openMenu()
{
    if (m_menu != nullptr || m_items.isEmpty() || !isEnabled()) {
        return;
    }
    m_menu = new DropdownMenu(this, window());
    m_menu->show();
    m_menu->raise();
    m_menu->setFocus(Qt::PopupFocusReason);
    m_arrow->setIconName(QStringLiteral("arrow_drop_up"));
}

void EditableDropdown::closeMenu()
{
    if (m_menu == nullptr) {
        return;
    }
    DropdownMenu *menu = m_menu;
    // Cleared before the hide for the same reason as in Dropdown::closeMenu: focus events from the
    // closing list must not close it twice.
    m_menu = nullptr;
    qApp->removeEventFilter(menu);
    window()->removeEventFilter(menu);
    menu->hide();
    menu->deleteLater();
    m_arrow->setIconName(QStringLiteral("arrow_drop_down"));
    // Back to typing where the list was opened from.
    m_field->editor()->setFocus(Qt::PopupFocusReason);
}

void EditableDropdown::listChosen(int index)
{
    closeMenu();
    // Checked after closing, so an index that is out of range still dismisses the list but changes
    // nothing.
    if (index < 0 || index >= m_items.size()) {
        return;
    }
    const QString &item = m_items.at(index);
    m_field->setText(item);
    markChosen(this);
    // A choice is an edit like a typed text, so a field checked on
    // interaction checks it too.
    if (m_field->validationMode() == ValidationMode::onInteraction) {
        m_field->validate();
    }
    // Sent last, so that slots find the new text in place and any validation done.
    emit textEdited(item);
}

void EditableDropdown::placeArrow()
{
    const TextFieldStyle style = m_field->style();
    // The field fills the width at its own preferred height, and the arrow is then laid over its
    // right end.
    m_field->setGeometry(0, 0, width(), m_field->sizeHint().height());
    // The arrow takes the trailing icon's place; the typed text stops short
    // of it.
    const QSize size = m_arrow->sizeHint();
    // At a width of 200 with a gap of 12 and an icon of 24, the centre is 200 - 12 - 12 = 176. The
    // button is centred on that point because it may be larger than the icon.
    const double centreX = width() - style.iconGap - style.iconSize / 2;
    const double centreY = style.floatingLabel.lineHeight / 2 + style.height / 2;
    m_arrow->setGeometry(static_cast<int>(std::round(centreX - size.width() / 2.0)),
        static_cast<int>(std::round(centreY - size.height() / 2.0)), size.width(), size.height());
    // With a gap of 12, an icon of 24 and a padding of 16, this reserves 24 + 24 - 16 = 32 on the
    // right. It is held at 0 or more, so a large padding cannot produce a negative margin.
    const int reserved = static_cast<int>(std::ceil(2 * style.iconGap + style.iconSize - style.padding));
    m_field->editor()->setTextMargins(0, 0, std::max(0, reserved), 0);
}

void EditableDropdown::resizeEvent(QResizeEvent *event)
{
    placeArrow();
    QWidget::resizeEvent(event);
}

bool EditableDropdown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->editor() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
        if (altDown || key->key() == Qt::Key_F4) {
            openMenu();
            // Swallows the key so that the line edit does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

DropdownMenu::DropdownMenu(DropdownHost *host, QWidget *window)
    : QWidget(window)
    , m_host(host)
    , m_hostWidget(host->hostWidget())
    , m_window(window)
    , m_highlighted(std::max(host->listCurrent(), 0))
{
    setAccessibleRole(this, QAccessible::List);
    setAccessibleName(m_hostWidget->accessibleName());
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a button is held and the highlight would not
    // follow the pointer.
    setMouseTracking(true);
    // Watches the window for the moves and resizes after which the list has to be placed again.
    window->installEventFilter(this);
    // A press anywhere outside the list closes it, also on parts of the
    // window that take no focus; only the application sees all of those.
    qApp->installEventFilter(this);
    place();
}

MenuStyle DropdownMenu::style() const
{
    return menuStyle(themeOf(this));
}

bool DropdownMenu::isCurrent() const
{
    // False once the host has let go of this list, which can still receive events until it is
    // deleted.
    const DropdownHost *owner = host();
    return owner != nullptr && owner->openList() == this;
}

int DropdownMenu::itemCount() const
{
    const DropdownHost *owner = host();
    return owner != nullptr ? static_cast<int>(owner->listItems().size()) : 0;
}

void DropdownMenu::place()
{
    const DropdownHost *owner = host();
    if (owner == nullptr) {
        return;
    }
    const MenuStyle style = this->style();
    const double contentHeight = 2 * style.verticalPadding + style.itemHeight * itemCount();
    // The host's own limit can only lower the theme's maximum, never raise it.
    const double maxHeight = std::min(style.maxHeight, owner->listMaxHeight().value_or(style.maxHeight));
    const int height = static_cast<int>(std::ceil(std::min(contentHeight, maxHeight)));
    const QRect anchor = owner->listAnchor();
    const QPoint below = m_hostWidget->mapTo(m_window, QPoint(anchor.left(), anchor.top() + anchor.height()));
    int y = below.y();
    // Opens upward when there is no room below.
    if (y + height > m_window->height()) {
        // With a window 600 high, an anchor from 500 to 564 and a list of 160, 564 + 160 does not
        // fit, so the list starts at 500 - 160 = 340. It does not go above the window's top edge.
        y = std::max(0, m_hostWidget->mapTo(m_window, anchor.topLeft()).y() - height);
    }
    setGeometry(below.x(), y, anchor.width(), height);
    // Centres the highlighted row as far as the content allows. Ten rows of 48 with 8 above and
    // below are 496 high; in a list of 320, row 5 gives 240 - 136 = 104, inside the range 0 to
    // 176.
    m_scroll = std::clamp(style.itemHeight * m_highlighted - (height - style.itemHeight) / 2, 0.0,
        std::max(0.0, contentHeight - height));
}

QRectF DropdownMenu::itemRect(int index) const
{
    const MenuStyle style = this->style();
    // Painting, hit testing and scrolling share this rectangle in widget coordinates, so what is
    // drawn and what is hit agree.
    return QRectF(0, style.verticalPadding + style.itemHeight * index - m_scroll, width(), style.itemHeight);
}

int DropdownMenu::itemAt(QPointF point) const
{
    const int count = itemCount();
    for (int i = 0; i < count; ++i) {
        // QRectF::contains includes the edges, so a point on the border of two rows goes to the
        // upper one. The padding above and below the rows gives -1.
        if (itemRect(i).contains(point)) {
            return i;
        }
    }
    return -1;
}

void DropdownMenu::highlight(int index)
{
    // Stepping past either end is ignored instead of wrapping around.
    if (index < 0 || index >= itemCount()) {
        return;
    }
    m_highlighted = index;
    // The rectangle already includes the current scroll, so only the overhang is added: a bottom
    // at 340 in a list of 320 scrolls by 20.
    const QRectF item = itemRect(index);
    if (item.top() < 0) {
        m_scroll += item.top();
    } else if (item.bottom() > height()) {
        m_scroll += item.bottom() - height();
    }
    update();
}

void DropdownMenu::keyPressEvent(QKeyEvent *event)
{
    DropdownHost *owner = host();
    if (owner == nullptr) {
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        highlight(m_highlighted - 1);
        break;
    case Qt::Key_Down:
        highlight(m_highlighted + 1);
        break;
    case Qt::Key_Home:
        highlight(0);
        break;
    case Qt::Key_End:
        highlight(itemCount() - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Both hosts close the list in listChosen but defer its deletion, so returning into this
        // handler is still valid.
        owner->listChosen(m_highlighted);
        break;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        owner->closeList();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DropdownMenu::mouseMoveEvent(QMouseEvent *event)
{
    const int item = itemAt(event->position());
    // Sets the row directly instead of calling highlight(), so a partly visible row does not
    // scroll under the pointer. Moving over the padding keeps the last highlight.
    if (item >= 0 && item != m_highlighted) {
        m_highlighted = item;
        update();
    }
}

void DropdownMenu::mouseReleaseEvent(QMouseEvent *event)
{
    const int item = itemAt(event->position());
    DropdownHost *owner = host();
    if (event->button() == Qt::LeftButton && item >= 0 && owner != nullptr) {
        owner->listChosen(item);
    }
}

bool DropdownMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (!isCurrent()) {
        return false;
    }
    const bool press
        = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    // The application-wide filter also receives events for objects that are not widgets, so the
    // type is checked before the cast.
    if (press && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        if (target != this && !isAncestorOf(target)) {
            // A press on the dropdown itself only closes the list; it must
            // not open it again.
            const bool onOwner = target == m_hostWidget || m_hostWidget->isAncestorOf(target);
            host()->closeList();
            // Swallows the press only on the dropdown; elsewhere it carries on, so one click both
            // closes the list and reaches its target.
            return onOwner;
        }
        return false;
    }
    if (watched != m_window) {
        return false;
    }
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        place();
    }
    return false;
}

void DropdownMenu::focusOutEvent(QFocusEvent *event)
{
    // Focus leaving by the keyboard or to another part closes the list. A
    // press on the dropdown moves the focus before the press itself
    // arrives; the press closes the list then, so that it is not reopened.
    const QWidget *focus = QApplication::focusWidget();
    const bool pressOnOwner = event->reason() == Qt::MouseFocusReason && m_hostWidget != nullptr
        && (focus == m_hostWidget || m_hostWidget->isAncestorOf(focus));
    // Switching to another window leaves the list open. The isCurrent() check stops the focus loss
    // caused by closeMenu from closing again.
    if (event->reason() != Qt::ActiveWindowFocusReason && !pressOnOwner && isCurrent()) {
        host()->closeList();
    }
    QWidget::focusOutEvent(event);
}

void DropdownMenu::paintEvent(QPaintEvent *)
{
    const MenuStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset centres the 1 wide border on whole pixels and keeps it inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style.radius, style.radius);
    painter.fillPath(shape, style.background);
    painter.setPen(QPen(withOpacity(style.shadow, 0.2), 1));
    painter.drawPath(shape);
    const DropdownHost *owner = host();
    if (owner == nullptr) {
        return;
    }
    // Row fills are square, so the clip keeps them from covering the rounded corners.
    painter.setClipPath(shape);
    const QStringList items = owner->listItems();
    const int current = owner->listCurrent();
    for (int i = 0; i < items.size(); ++i) {
        const QRectF item = itemRect(i);
        // Rows scrolled fully out of view are skipped.
        if (item.bottom() < 0 || item.top() > height()) {
            continue;
        }
        if (i == current) {
            painter.fillRect(item, style.selected);
        }
        // Painted over the selected fill at hover opacity, so a row that is both current and
        // highlighted shows both.
        if (i == m_highlighted) {
            painter.fillRect(item, withOpacity(style.stateLayer, style.states.hover));
        }
        paintTextLine(
            painter, item.adjusted(style.padding, 0, -style.padding, 0), style.item, items.at(i), style.text);
    }
}

} // namespace vantrel::ui::kit
