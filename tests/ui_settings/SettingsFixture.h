#pragma once

#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/tools/ToolsView.h"
#include "ui/tools/WindowsOperations.h"
#include "ui_shell/ShellFixture.h"

#include <QStringList>

namespace vantrel::ui::settings::test {

// Records what the loopback row would start elevated.
class RecordingWindows final : public tools::WindowsOperations {
public:
    void runas(const QString &program, const QString &arguments) override
    {
        calls << program + u'|' + arguments;
    }
    QStringList calls;
};

// The whole client with its shell, and the ways into the tools page.
class SettingsTest : public shell::test::ShellTest {
protected:
    void SetUp() override;
    kit::Navigator &navigator() { return shell->navigator(); }
    kit::Route *topRoute() { return navigator().top(); }
    // The widget of this type in the top route, once it is there.
    template <typename T> T *shownOnTop()
    {
        T *found = nullptr;
        until([&] {
            kit::Route *route = topRoute();
            // A page route's host is the page itself.
            found = route == nullptr                          ? nullptr
                : qobject_cast<T *>(route->host()) != nullptr ? qobject_cast<T *>(route->host())
                                                              : route->host()->findChild<T *>();
            return found != nullptr && found->isVisible();
        });
        return found;
    }
    // Opens the tools page through the sidebar's settings button.
    tools::ToolsView *openToolsFromSidebar();
    // Closes routes until only the home page is left.
    void closeAll();
    // The tools page with its own context (a recording Windows seam), in a side sheet.
    tools::ToolsView *openToolsWith(tools::WindowsOperations *windows);
    // Whether a notice with this text shows within the next few notices' time.
    bool noticeShown(const QString &text);
    // The texts of the message dialogs shown now.
    QStringList dialogTexts() const;
};

} // namespace vantrel::ui::settings::test
