#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {

class AnimatedCrossSlide;

// One menu entry. Without `onPressed` and without sub-entries it is
// disabled; with sub-entries, pressing it opens them instead.
struct PopupMenuItemData {
    PopupMenuItemData(QString text, std::function<void()> action = {}, QString icon = {},
        bool isDanger = false, QList<PopupMenuItemData> children = {})
        : label(std::move(text))
        , onPressed(std::move(action))
        , iconData(std::move(icon))
        , danger(isDanger)
        , subItems(std::move(children))
    {
    }

    QString label;
    std::function<void()> onPressed;
    QString iconData;
    bool danger = false;
    QList<PopupMenuItemData> subItems;
};

// One entry of a menu, painted flat: icon and label in the entry's colour,
// a hairline under every entry but the last.
class PopupMenuEntry final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PopupMenuEntry)

public:
    PopupMenuEntry(const PopupMenuItemData &item, bool isLast, QWidget *parent = nullptr);

    const PopupMenuItemData &item() const { return m_item; }
    bool isLast() const { return m_isLast; }
    // The colour the entry is drawn in now (dimmed when disabled).
    QColor contentColor() const;
    // The highlight's alpha while pressed, and while hovered or focused.
    double pressOverlay() const;
    double hoverOverlay() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    PopupMenuItemData m_item;
    bool m_isLast;
};

// The entry list of a menu: the main entries, and a sub-menu view that
// slides in over them when an entry with sub-entries is pressed. From the
// keyboard the arrows move between entries, Home and End jump, Enter or
// Space picks; Right opens a sub-menu with its first entry focused, and
// Left or Escape closes it, giving focus back to the entry that opened it.
class PopupMenuItems final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PopupMenuItems)

public:
    explicit PopupMenuItems(QList<PopupMenuItemData> items, QWidget *parent = nullptr);

    bool isSubMenuShown() const { return m_subMenuShown; }
    QString subMenuTitle() const { return m_subTitle; }
    QList<PopupMenuEntry *> entries() const;
    AnimatedCrossSlide *slide() const { return m_slide; }
    // The sub-menu's own entry list, or null before one was opened.
    PopupMenuItems *subMenu() const { return m_subItems; }
    QAbstractButton *backButton() const { return m_back; }

    void openSubMenu(const PopupMenuItemData &item);
    void closeSubMenu();

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pressed(const PopupMenuItemData &item);
    // Focus goes to the widget once the slide has settled and it is live.
    void focusWhenSettled(QWidget *target);
    bool moveFocus(int key);

    QList<PopupMenuItemData> m_items;
    QWidget *m_main;
    QWidget *m_subView;
    AnimatedCrossSlide *m_slide;
    PopupMenuItems *m_subItems = nullptr;
    QAbstractButton *m_back = nullptr;
    QString m_subTitle;
    bool m_subMenuShown = false;
    // The entry whose sub-menu is open.
    QPointer<PopupMenuEntry> m_opener;
    QPointer<QWidget> m_pendingFocus;
};

// The usual pop-up content: a flat card listing the entries.
class CommonPopupMenu final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonPopupMenu)

public:
    explicit CommonPopupMenu(QList<PopupMenuItemData> items, QWidget *parent = nullptr);

    PopupMenuItems *items() const { return m_items; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    PopupMenuItems *m_items;
};

} // namespace vantrel::ui::kit
