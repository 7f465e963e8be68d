#pragma once

#include "model/AppSettings.h"

#include <QWidget>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::shell {

// Holds the screens and tells the controller the size they are offered at
// each layout, which decides the wide or narrow layout; also owns the rule
// for the interface text scale.
class ThemeManager final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeManager)

public:
    static constexpr double kMinTextScale = 0.8;
    static constexpr double kMaxTextScale = 1.4;

    ThemeManager(app::AppController &controller, QWidget *child, QWidget *parent = nullptr);

    // The user's scale when enabled, else the platform's, held to 0.8..1.4.
    static double textScale(const model::TextScale &setting, double platformScale);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    app::AppController &m_controller;
    QWidget *m_child;
};

} // namespace vantrel::ui::shell
