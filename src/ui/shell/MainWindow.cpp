/*
 * Provides a frameless top-level window that takes over what a system frame would do: resizing,
 * moving, pinning and maximising. Eight transparent grips lie above the content and pass a press
 * to the platform's own resize. Every resize refits the content and then the grips. A close
 * request is turned into a signal, so the window goes away only when the receiver acts on it.
 */
#include "ui/shell/MainWindow.h"

#include "platform/desktop/WindowPlacement.h"
#include "ui/kit/ThemeScope.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace vantrel::ui::shell {

namespace {

// Wide enough to hit with a mouse, narrow enough not to cover the sidebar's
// divider or the title bar's buttons.
constexpr int kGrip = 5;
constexpr int kCorner = 12;

// A transparent strip along an edge that hands a press to the system's
// resize, so the frameless window still resizes at its edges.
class EdgeGrip final : public QWidget {
public:
    EdgeGrip(Qt::Edges edges, QWidget *parent)
        : QWidget(parent)
        , m_edges(edges)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        // Compared for equality, not tested for a flag, because a corner holds two edges and must
        // fall through to the diagonal cursors.
        const bool horizontal = edges == Qt::LeftEdge || edges == Qt::RightEdge;
        const bool vertical = edges == Qt::TopEdge || edges == Qt::BottomEdge;
        if (horizontal) {
            setCursor(Qt::SizeHorCursor);
        } else if (vertical) {
            setCursor(Qt::SizeVerCursor);
        } else if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge)) {
            setCursor(Qt::SizeFDiagCursor);
        } else {
            setCursor(Qt::SizeBDiagCursor);
        }
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The handle is null until the native window exists. A maximised window is not resized
        // from its edges.
        QWindow *handle = window()->windowHandle();
        if (event->button() == Qt::LeftButton && handle != nullptr && !window()->isMaximized()) {
            handle->startSystemResize(m_edges);
        }
        // Accepted for other buttons and refused resizes too, so a press on a grip does not travel
        // on to the window beneath.
        event->accept();
    }

private:
    Qt::Edges m_edges;
};

} // namespace

MainWindow::MainWindow(const model::WindowProps &stored, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("mainWindow"));
    // Promises Qt that paintEvent() covers every pixel, so the background is not erased first; the
    // fill there must keep spanning the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const auto placement = platform::placeOnScreens(stored);
    // Set before resize(), which is bounded by the minimum size.
    setMinimumSize(platform::kMinimumWindowSize);
    resize(placement.size);
    move(placement.topLeft);
    // The order must match the boxes in placeGrips(), since grip and box are paired by index
    // alone.
    const std::array<Qt::Edges, 8> edges {Qt::LeftEdge, Qt::RightEdge, Qt::TopEdge, Qt::BottomEdge,
        Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge, Qt::BottomEdge | Qt::LeftEdge,
        Qt::BottomEdge | Qt::RightEdge};
    for (std::size_t i = 0; i < edges.size(); ++i) {
        m_grips[i] = new EdgeGrip(edges[i], this);
    }
}

MainWindow::~MainWindow() = default;

// The content must not be null. Reparenting hides a widget and puts it on top of its siblings,
// hence the show() and the placeGrips() call that lifts the grips above it again.
void MainWindow::setContent(QWidget *content)
{
    m_content = content;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    placeGrips();
}

bool MainWindow::isPinned() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void MainWindow::setPinned(bool pinned)
{
    // An unchanged state returns early, which avoids re-creating the native window and the flicker
    // that brings.
    if (pinned == isPinned()) {
        return;
    }
    // Changing a window flag re-creates the native window, which hides it.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
    if (wasVisible) {
        show();
    }
}

void MainWindow::toggleMaximized()
{
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
}

void MainWindow::startMove()
{
    // Before the native window exists there is nothing to move, and the call does nothing.
    if (QWindow *handle = windowHandle()) {
        handle->startSystemMove();
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    if (m_content != nullptr) {
        m_content->setGeometry(rect());
    }
    placeGrips();
    QWidget::resizeEvent(event);
}

// Ignoring the event keeps the window open. QWidget::close() passes through here as well, so
// calling it emits the signal and does not close the window.
void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    emit closeRequested();
}

void MainWindow::paintEvent(QPaintEvent *)
{
    // The surface every screen stands on; parts without a face of their own
    // show it.
    QPainter(this).fillRect(rect(), kit::themeOf(this).color(colour::Role::surface));
}

// Side strips stop 12 short of each end to leave room for the corners. At 800 x 600 the left strip
// is (0, 12, 5, 576), the right one starts at x = 795, the bottom one at y = 595, and each corner
// box is 12 wide and 5 high.
void MainWindow::placeGrips()
{
    const int w = width();
    const int h = height();
    const std::array<QRect, 8> boxes {QRect(0, kCorner, kGrip, h - 2 * kCorner),
        QRect(w - kGrip, kCorner, kGrip, h - 2 * kCorner), QRect(kCorner, 0, w - 2 * kCorner, kGrip),
        QRect(kCorner, h - kGrip, w - 2 * kCorner, kGrip), QRect(0, 0, kCorner, kGrip),
        QRect(w - kCorner, 0, kCorner, kGrip), QRect(0, h - kGrip, kCorner, kGrip),
        QRect(w - kCorner, h - kGrip, kCorner, kGrip)};
    for (std::size_t i = 0; i < m_grips.size(); ++i) {
        m_grips[i]->setGeometry(boxes[i]);
        // Raised on every pass, because a grip below the content would get no mouse presses.
        m_grips[i]->raise();
    }
}

} // namespace vantrel::ui::shell
