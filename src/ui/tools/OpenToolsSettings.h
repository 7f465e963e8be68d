#pragma once

#include "ui/tools/ToolsContext.h"

#include <QCoroTask>

class QWidget;

namespace vantrel::ui::tools {

// The tools page is never wider than this.
inline constexpr double kToolsMaxWidth = 760;

// Opens the tools page from the screen that holds `context`: a side sheet
// on windows wider than the mobile view, the adaptive presenter otherwise.
// Completes when the page is closed.
QCoro::Task<void> openToolsSettings(QWidget *context, ToolsContext tools);

} // namespace vantrel::ui::tools
