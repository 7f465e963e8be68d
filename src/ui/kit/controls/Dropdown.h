#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>

namespace vantrel::ui::kit {

class DropdownMenu;
class StateLayer;
class ThemeListener;

// A choice of one item from a short list, drawn as an outlined field with
// its label on the outline. A press opens the list below it, inside the
// window; Up and Down change the choice without opening it.
class Dropdown final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Dropdown)

public:
    explicit Dropdown(const QString &label, QWidget *parent = nullptr);
    // The open list belongs to the window, so it is closed here rather than
    // left behind.
    ~Dropdown() override;

    void setItems(const QStringList &items);
    QStringList items() const { return m_items; }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QString currentText() const;

    bool isOpen() const { return m_menu != nullptr; }
    DropdownMenu *menu() const { return m_menu; }
    void openMenu();
    void closeMenu();

    TextFieldStyle style() const;
    const StateLayer &stateLayer() const { return *m_layer; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class DropdownMenu;
    void chosen(int index);

    QString m_label;
    QStringList m_items;
    int m_current = -1;
    bool m_openedByKeyboard = false;
    QPointer<DropdownMenu> m_menu;
    ThemeListener *m_listener;
    StateLayer *m_layer;
};

// The open list of a dropdown, over the window's content.
class DropdownMenu final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DropdownMenu)

public:
    DropdownMenu(Dropdown *owner, QWidget *window);

    int highlighted() const { return m_highlighted; }
    QRectF itemRect(int index) const;
    MenuStyle style() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void place();
    void highlight(int index);
    int itemAt(QPointF point) const;

    QPointer<Dropdown> m_owner;
    QWidget *m_window;
    int m_highlighted;
    double m_scroll = 0;
};

} // namespace vantrel::ui::kit
