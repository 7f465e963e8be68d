#pragma once

#include <QPoint>

#include <functional>

class QWidget;

namespace vantrel::test {

// A left-button drag through the window as the platform delivers it, in small steps; the
// button is let go once `held` holds (content dragged moves on the scroller's frames), or after
// two seconds. Answers what `held` said.
bool dragInWindow(QWidget &window, QPoint from, QPoint to, const std::function<bool()> &held);

} // namespace vantrel::test
