/*
 * Shows a new ToolsView in a side sheet or through showExtend, as isMobileView decides for the
 * context, and completes when the awaited sheet does; a null context completes at once with
 * nothing shown.
 */
#include "ui/tools/OpenToolsSettings.h"

#include "ui/kit/lists/ListItem.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/tools/ToolsView.h"

#include <QWidget>

namespace vantrel::ui::tools {

QCoro::Task<void> openToolsSettings(QWidget *context, ToolsContext tools)
{
    if (context == nullptr) {
        co_return;
    }
    if (!kit::isMobileView(context)) {
        auto shown = kit::showModalSideSheet(context, new ToolsView(tools), kToolsMaxWidth);
        co_await shown;
        co_return;
    }
    kit::ExtendProps props;
    props.maxWidth = kToolsMaxWidth;
    auto shown = kit::showExtend(
        context, [tools](kit::SheetType) -> QWidget * { return new ToolsView(tools); }, props);
    co_await shown;
}

} // namespace vantrel::ui::tools
