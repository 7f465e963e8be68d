#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {

// Guards the back action of the route it sits in: a back request never
// closes the route by itself; `onPop` is asked, and when it answers true
// while the route is still the one shown, the nearest navigator pops once.
class CommonPopScope final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonPopScope)

public:
    using OnPop = std::function<QCoro::Task<bool>(QWidget *context)>;

    CommonPopScope(QWidget *child, OnPop onPop, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The navigator calls this on a back request instead of popping.
    void backRequested();

private:
    QCoro::Task<void> ask();

    QWidget *m_child;
    OnPop m_onPop;
};

} // namespace vantrel::ui::kit
