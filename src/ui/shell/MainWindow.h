#pragma once

#include "model/AppSettings.h"

#include <QWidget>

#include <array>

namespace vantrel::ui::shell {

// The client's one top-level window: frameless (the shell draws its own
// title bar), placed and sized from the stored geometry, resizable by thin
// grips along its edges and corners. Its content fills it.
class MainWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    explicit MainWindow(const model::WindowProps &stored, QWidget *parent = nullptr);
    ~MainWindow() override;

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // The window facility the title bar and the window manager use.
    bool isPinned() const;
    void setPinned(bool pinned);
    // Restores a maximised window, else maximises it.
    void toggleMaximized();
    void startMove();

signals:
    // The user (or the system) asked to close the window; the close itself
    // is refused, the shell decides between hiding and ending.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeGrips();

    QWidget *m_content = nullptr;
    // Left, right, top, bottom, then the four corners.
    std::array<QWidget *, 8> m_grips {};
};

} // namespace vantrel::ui::shell
