#pragma once

class QAbstractButton;
class QKeyEvent;

namespace vantrel::ui::kit {

// Enter presses a painted button as Space does; QAbstractButton knows only
// Space. Each returns true when it took the event.
bool pressOnEnter(QAbstractButton &button, QKeyEvent *event);
bool releaseOnEnter(QAbstractButton &button, QKeyEvent *event);

} // namespace vantrel::ui::kit
