#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::shell {

class MainWindow;

// One of the title bar's window buttons: an icon in a 42 x 34 rounded box
// that tints faintly on hover and focus and more on a press; the close
// button is drawn in the error colour.
class WindowActionButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowActionButton)

public:
    WindowActionButton(const QString &name, bool danger, QWidget *parent);

    void setIcon(const QString &icon, bool outlined = false, double size = 24);
    QString icon() const { return m_icon; }
    bool outlined() const { return m_outlined; }
    QSize sizeHint() const override { return {42, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_danger;
    bool m_hovered = false;
    QString m_icon;
    bool m_outlined = false;
    double m_iconSize = 24;
    kit::ThemeListener *m_listener;
};

// The client's own title bar, 40 high across the window: a drag on it moves
// the window, a double click maximises or restores it, and at its right end
// pin, minimise, maximise and close. It shows no title text.
class WindowHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowHeader)

public:
    static constexpr int kHeaderHeight = 40;

    // `onClose` runs for the close button (hide or exit, as the settings say).
    WindowHeader(MainWindow &window, std::function<void()> onClose, QWidget *parent = nullptr);

    bool isMaximized() const { return m_isMaximized; }
    bool isPinned() const { return m_isPinned; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void initNotifier();
    void updateMaximized();
    void updatePin();
    void showState();

    MainWindow &m_window;
    std::function<void()> m_onClose;
    bool m_isMaximized = false;
    bool m_isPinned = false;
    std::optional<QPoint> m_pressAt;
    WindowActionButton *m_pin;
    WindowActionButton *m_maximize;
    kit::ThemeListener *m_listener;
};

// Reserves the title bar's strip at the top of every screen and lays the
// title bar over it; the content takes the rest.
class WindowHeaderContainer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowHeaderContainer)

public:
    WindowHeaderContainer(WindowHeader *header, QWidget *content, QWidget *parent = nullptr);

    WindowHeader *header() const { return m_header; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    WindowHeader *m_header;
    QWidget *m_content;
};

} // namespace vantrel::ui::shell
