#pragma once

#include <QWidget>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::shell {

// Holds the screens and tells the controller the size they are offered at
// each layout, which decides the wide or narrow layout.
class ThemeManager final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeManager)

public:
    ThemeManager(app::AppController &controller, QWidget *child, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    app::AppController &m_controller;
    QWidget *m_child;
};

} // namespace vantrel::ui::shell
