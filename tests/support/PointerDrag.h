#pragma once

#include <QPoint>

#include <functional>

class QWidget;

namespace vantrel::test {

// A left-button drag through the window as the platform delivers it, in small steps; the
// button is let go once `held` holds (content dragged moves on the scroller's frames), or after
// two seconds. Answers what `held` said.
bool dragInWindow(QWidget &window, QPoint from, QPoint to, const std::function<bool()> &held);

// Clicks `target` as a user does: scrolled into view, once nothing lies over it (a closing page's
// or question's exit is painted above what it uncovers), a press and release through the window.
// A scrolling area holds a press back and hands it to whatever is at that spot on the screen, so a
// click sent to the widget itself is not what a user's is. False when it never came under the
// pointer within `limitMs`; nothing is clicked then.
bool clickAsUser(QWidget *target, int limitMs);

} // namespace vantrel::test
