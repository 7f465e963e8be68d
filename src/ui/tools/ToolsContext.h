#pragma once

#include "app/AppController.h"
#include "async/Clock.h"
#include "viewstate/LayoutViewStates.h"

#include <functional>

class QWidget;

namespace vantrel::ui::tools {

class WindowsOperations;

// What the tools page is given by the shell. The settings pages it opens
// live in their own screen folder, so the shell hands over their builders;
// a page without a builder has no row.
struct ToolsContext {
    app::AppController &controller;
    async::Clock &clock;
    viewstate::LayoutViewStates &layout;
    // Absent where there are no Windows operations.
    WindowsOperations *windows = nullptr;
    std::function<QWidget *()> applicationPage;
    std::function<QWidget *()> developerPage;
    std::function<QWidget *()> aboutPage;
    std::function<QWidget *()> basicConfigPage = {};
    std::function<QWidget *()> advancedConfigPage = {};
    std::function<QWidget *()> themePage = {};
    std::function<QWidget *()> hotKeyPage = {};
};

} // namespace vantrel::ui::tools
