#pragma once

#include <QList>

class QWidget;

namespace vantrel::ui::kit {

// The actions of a top bar or a header in one row: `space` logical pixels
// between every two and 8 after the last (an empty list gives just the 8).
// The row takes the actions as its children.
QWidget *genActions(const QList<QWidget *> &actions, double space = 4);

} // namespace vantrel::ui::kit
