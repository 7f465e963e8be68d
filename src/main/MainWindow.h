#pragma once

#include <QMainWindow>

namespace vantrel::app {

// The client's top-level window; screens are mounted into it.
class MainWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override = default;
};

} // namespace vantrel::app
