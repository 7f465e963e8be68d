#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace vantrel::ui::kit {

class DropdownMenu;
class IconButton;
class OutlinedTextField;
class StateLayer;
class ThemeListener;

// What an open list asks of the control it opens from.
class DropdownHost {
public:
    virtual ~DropdownHost() = default;

    // The list belongs to this widget: it closes with it, and a press on it
    // only closes the list.
    virtual QWidget *hostWidget() = 0;
    // The box the list opens under (or over, without room below), in the
    // host widget's coordinates; the list takes its width.
    virtual QRect listAnchor() const = 0;
    virtual QStringList listItems() const = 0;
    // The item shown as chosen, or -1.
    virtual int listCurrent() const = 0;
    // A lower limit of the list's height than the menu style's own.
    virtual std::optional<double> listMaxHeight() const { return std::nullopt; }
    // The list open now, or null.
    virtual DropdownMenu *openList() const = 0;
    virtual void listChosen(int index) = 0;
    virtual void closeList() = 0;

protected:
    DropdownHost() = default;
    DropdownHost(const DropdownHost &) = default;
    DropdownHost &operator=(const DropdownHost &) = default;
};

// A choice of one item from a short list, drawn as an outlined field with
// its label on the outline. A press opens the list below it, inside the
// window; Up and Down change the choice without opening it.
class Dropdown final : public QAbstractButton, private DropdownHost {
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
    QWidget *hostWidget() override { return this; }
    QRect listAnchor() const override { return rect(); }
    QStringList listItems() const override { return m_items; }
    int listCurrent() const override { return m_current; }
    DropdownMenu *openList() const override { return m_menu; }
    void listChosen(int index) override;
    void closeList() override { closeMenu(); }

    QString m_label;
    QStringList m_items;
    int m_current = -1;
    bool m_openedByKeyboard = false;
    QPointer<DropdownMenu> m_menu;
    ThemeListener *m_listener;
    StateLayer *m_layer;
};

// A text field that also offers a short list: the user types any text or
// picks an item, which fills the field in. The text is the value, so it may
// be none of the items. The arrow at the end or Alt+Down opens the list.
class EditableDropdown final : public QWidget, private DropdownHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditableDropdown)

public:
    explicit EditableDropdown(const QString &label, QWidget *parent = nullptr);
    ~EditableDropdown() override;

    void setItems(const QStringList &items);
    QStringList items() const { return m_items; }
    QString text() const;
    void setText(const QString &text);
    // The open list grows no taller than this.
    void setMaxMenuHeight(double height) { m_maxMenuHeight = height; }

    // Label, hint, validation and errors are the field's.
    OutlinedTextField *field() const { return m_field; }
    IconButton *arrowButton() const { return m_arrow; }

    bool isOpen() const { return m_menu != nullptr; }
    DropdownMenu *menu() const { return m_menu; }
    void openMenu();
    void closeMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user typed a text or chose an item.
    void textEdited(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *hostWidget() override { return this; }
    QRect listAnchor() const override;
    QStringList listItems() const override { return m_items; }
    int listCurrent() const override;
    std::optional<double> listMaxHeight() const override { return m_maxMenuHeight; }
    DropdownMenu *openList() const override { return m_menu; }
    void listChosen(int index) override;
    void closeList() override { closeMenu(); }

    void placeArrow();

    OutlinedTextField *m_field;
    IconButton *m_arrow;
    QStringList m_items;
    std::optional<double> m_maxMenuHeight;
    QPointer<DropdownMenu> m_menu;
};

// The open list of a dropdown, over the window's content.
class DropdownMenu final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DropdownMenu)

public:
    DropdownMenu(DropdownHost *host, QWidget *window);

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
    // The host while its widget lives, else null.
    DropdownHost *host() const { return m_hostWidget != nullptr ? m_host : nullptr; }
    // The list is still the host's open one: a closed list waits for its
    // deletion and no longer has a say.
    bool isCurrent() const;
    int itemCount() const;
    void place();
    void highlight(int index);
    int itemAt(QPointF point) const;

    DropdownHost *m_host;
    QPointer<QWidget> m_hostWidget;
    QWidget *m_window;
    int m_highlighted;
    double m_scroll = 0;
};

} // namespace vantrel::ui::kit
