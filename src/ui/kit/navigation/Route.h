#pragma once

#include "async/SafeCompleter.h"
#include "ui/kit/Motion.h"

#include <QEasingCurve>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>

class QVariantAnimation;
class QWidget;

Q_DECLARE_LOGGING_CATEGORY(lcKitNavigation)

namespace vantrel::ui::kit {

class CommonPopScope;
class Navigator;

enum class RouteKind { page, dialog, sheet, sideSheet, popup };

// What a route holds that the user made and would lose with it.
struct RouteEdits {
    // Something was typed, or chosen in a form (a route that also holds a text field).
    bool any = false;
    // The typed text, one editor's to a paragraph, to offer for the clipboard when it cannot stay.
    QString typed;
};

// The one list of what holds nothing worth asking about: an editor, or a page or part holding it
// (by object name), that a road takes away without a question, each with the reason it need not
// ask. Installed by the window once; empty in a bare kit.
struct UnaskedPart {
    QString objectName;
    QString reason;
};
void setUnaskedParts(QList<UnaskedPart> parts);
const QList<UnaskedPart> &unaskedParts();

// Where a route's own animation stands, as the transitions need to know
// whether a direction change interrupted a run.
enum class RouteStatus { dismissed, forward, reverse, completed };

// One entry of a navigator's stack: the widget that fills the navigator
// while the route is shown, the value it is closed with, and its animation
// from 0 (not shown) to 1 (fully shown). A route is owned by its navigator
// from the push until its exit animation has ended.
class Route : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Route)

public:
    Route(RouteKind kind, QWidget *host, motion::Duration enter, motion::Duration exit);
    ~Route() override;

    RouteKind kind() const { return m_kind; }
    // The widget the navigator places over its whole area.
    QWidget *host() const { return m_host; }
    Navigator *navigator() const { return m_navigator; }

    // On the stack and not covered by another route.
    bool isCurrent() const { return m_current; }
    // On the stack (between push and pop).
    bool isActive() const { return m_active; }
    // An opaque route hides what lies under it once it is fully shown.
    bool isOpaque() const { return m_kind == RouteKind::page; }

    double progress() const { return m_progress; }
    RouteStatus status() const { return m_status; }
    RouteStatus previousStatus() const { return m_previousStatus; }
    motion::Duration enterDuration() const { return m_enter; }
    motion::Duration exitDuration() const { return m_exit; }

    // The route whose host holds the widget, or null.
    static Route *of(const QWidget *widget);

    // Pop guards inside this route (not inside a nested navigator's
    // routes). Back requests ask them instead of closing the route.
    QList<CommonPopScope *> popGuards() const;

    // A dialog that only tells something (a notice, an offered update): the
    // user made nothing in it and awaits nothing from it, so a leave closes it
    // as it closes a plain page instead of stopping at it as at a question.
    void setHoldsNothing(bool holdsNothing) { m_holdsNothing = holdsNothing; }
    bool holdsNothing() const { return m_holdsNothing; }

    // What the user typed or chose inside this route (nested routes' too), less the unasked parts.
    // A route without a guard of its own that holds some is asked with the kit's question on every
    // road that would take it away.
    RouteEdits edits() const;

    // The value a road that takes the route away without asking closes it with: nothing, unless
    // the route's caller must tell such a leave from the user's own answer.
    virtual std::optional<std::any> leftValue() const { return std::nullopt; }

signals:
    void currentChanged(bool current);
    // Emitted once the route has left the stack, right after its result was
    // delivered.
    void popped();

protected:
    // Called on every step of the route's animation, and once more when it
    // settles; paint the frame for this progress.
    virtual void onProgress(double progress) = 0;
    // The animation reached 1 (entered) or 0 (gone).
    virtual void onSettled(bool shown) = 0;
    // Called just before the enter animation starts: the host is in place
    // and sized.
    virtual void onPushed() { }
    // Called when the route leaves the stack, before the exit animation.
    virtual void onPopped() { }
    // A route is covered or uncovered by another one.
    virtual void onCurrentChanged(bool) { }

private:
    friend class Navigator;

    void attach(Navigator *navigator);
    void setCurrent(bool current);
    // Runs the animation toward 1 (forward) or 0, from wherever it stands,
    // over the part of the duration that is left.
    void run(bool forward);
    // Jumps a running animation to its end.
    void finishNow();
    void settle(bool shown);

    RouteKind m_kind;
    QPointer<QWidget> m_host;
    motion::Duration m_enter;
    motion::Duration m_exit;
    Navigator *m_navigator = nullptr;
    bool m_current = false;
    bool m_active = false;
    bool m_holdsNothing = false;
    double m_progress = 0;
    RouteStatus m_status = RouteStatus::dismissed;
    RouteStatus m_previousStatus = RouteStatus::dismissed;
    QPointer<QVariantAnimation> m_animation;
    std::shared_ptr<async::Completer<std::any>> m_result;
};

namespace detail {

// A route closed with a value its caller did not ask for: a programming
// error, not a dismissal. Logs it, and stops a debug build on the spot.
void resultTypeMismatch(const std::type_info &wanted, const std::type_info &given);

} // namespace detail

// A route's value as the caller's type: nothing when the route was
// dismissed. A value of another type is a mistake in the code that closed
// the route: it asserts in debug builds and is logged (and read as
// nothing) in release builds.
template <typename T> std::optional<T> resultAs(std::optional<std::any> value)
{
    if constexpr (std::is_same_v<T, std::any>) {
        return value;
    } else {
        if (!value || !value->has_value()) {
            return std::nullopt;
        }
        if (const T *typed = std::any_cast<T>(&*value)) {
            return *typed;
        }
        detail::resultTypeMismatch(typeid(T), value->type());
        return std::nullopt;
    }
}

} // namespace vantrel::ui::kit
