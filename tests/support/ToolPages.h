#pragma once

// The pages the tools page opens, each from its own row, named as a test's report names them.

#include "ui/kit/lists/ListItem.h"
#include "ui/tools/ToolsView.h"

#include <functional>
#include <vector>

namespace vantrel::test {

struct ToolPage {
    const char *name;
    std::function<ui::kit::ListItem *(ui::tools::ToolsView &)> row;
};

// Every settings page of the tools page, and the first of its further rows (the resources page).
inline const std::vector<ToolPage> &toolPages()
{
    static const std::vector<ToolPage> pages {
        {"tools-theme", [](ui::tools::ToolsView &t) { return t.themeRow(); }},
        {"tools-application", [](ui::tools::ToolsView &t) { return t.applicationRow(); }},
        {"tools-hotkeys", [](ui::tools::ToolsView &t) { return t.hotKeyRow(); }},
        {"tools-config", [](ui::tools::ToolsView &t) { return t.configRow(); }},
        {"tools-advanced-config", [](ui::tools::ToolsView &t) { return t.advancedConfigRow(); }},
        {"tools-about", [](ui::tools::ToolsView &t) { return t.aboutRow(); }},
        {"tools-resources",
            [](ui::tools::ToolsView &t) { return t.moreRows().isEmpty() ? nullptr : t.moreRows().front(); }}};
    return pages;
}

} // namespace vantrel::test
