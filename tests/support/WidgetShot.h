#pragma once

#include <QString>

class QWidget;

namespace vantrel::test {

// Saves a PNG of a widget as it would paint now, for a look at a screen
// during development. Files go to VANTREL_SHOT_DIR when set, else to the
// build's test-shots folder. Returns the path written, empty on failure.
QString saveWidgetShot(QWidget &widget, const QString &name);

} // namespace vantrel::test
