#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {

// Guards the back action of the route it sits in: a back request never
// closes the route by itself; `onPop` is asked, and when it answers true
// while the route is still the one shown, the nearest navigator pops once.
//
// The same guard is asked when a road other than back takes the route away
// (signing out takes every page): then `isLeaving` holds while it is asked,
// and a guard that would keep the user's changes unasked on back (a
// selection cleared, a question whose Cancel drops) lets the route go or
// keeps it instead: whatever it answers, a route still there afterwards
// stays, and the road is not taken.
//
// A road that cannot be turned back (the session has ended) asks with
// `isEnding` holding as well: what the route holds can be saved or let go,
// and a route that stays is asked again, unless its guard left it to the
// user (`leaveToUser`).
class CommonPopScope final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonPopScope)

public:
    using OnPop = std::function<QCoro::Task<bool>(QWidget *context)>;

    CommonPopScope(QWidget *child, OnPop onPop, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The navigator calls this on a back request instead of popping.
    void backRequested();
    // A road that takes the route away asks through this; `ending` when the
    // road cannot be turned back.
    void leaveRequested(bool ending = false);
    // An answer is awaited.
    bool isAsking() const { return m_asking > 0; }
    // Whether the guard holding the widget is being asked for a road other
    // than back.
    static bool isLeaving(const QWidget *inside);
    // Whether it is being asked for a road that cannot be turned back.
    static bool isEnding(const QWidget *inside);
    // Said by the guard holding the widget when its user chose to save on a road that cannot be
    // turned back and the save did not go through (a field that does not validate, a check that
    // could not be made): what went wrong is before the user, the route stays for them to finish,
    // and the road waits until it goes instead of asking again at once. Until the guard is asked
    // again.
    static void leaveToUser(const QWidget *inside);
    bool isLeftToUser() const { return m_leftToUser; }

signals:
    // An answer came, whether or not the route went.
    void answered();

private:
    enum class Road { back, leave, end };

    QCoro::Task<void> ask(Road road);
    static CommonPopScope *scopeOf(const QWidget *inside);

    QWidget *m_child;
    OnPop m_onPop;
    int m_asking = 0;
    Road m_road = Road::back;
    bool m_leftToUser = false;
};

} // namespace vantrel::ui::kit
