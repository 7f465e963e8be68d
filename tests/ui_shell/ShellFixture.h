#pragma once

#include "../panel_state/PanelStateHarness.h"
#include "colour/SystemColours.h"
#include "platform/look/PlatformLook.h"
#include "ui/shell/Application.h"
#include "ui/shell/PageTable.h"
#include "viewstate/LayoutViewStates.h"
#include "viewstate/PanelUser.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace vantrel::ui::editor {
class EditorPage;
class ScriptsView;
} // namespace vantrel::ui::editor

namespace vantrel::ui::profiles {
class OverwriteView;
}

namespace vantrel::ui::shell::test {

// The shown widget of the kind (with that object name, when given) anywhere
// in the window, or null.
template <typename T> T *shownIn(QWidget &window, const QString &name = QString())
{
    for (T *widget : window.findChildren<T *>(name)) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// A left click in the middle of the widget.
void clickCentre(QWidget *widget);

// The panel account as the group view-states ask for it.
class UserPanelLink final : public viewstate::PanelUser {
public:
    explicit UserPanelLink(panel::UserNotifier &user)
        : m_user(user)
    {
    }
    bool isLoggedIn() const override { return m_user.state().isLoggedIn; }
    state::Subscription listen(QObject *context, state::Listener<bool> function) override;

private:
    panel::UserNotifier &m_user;
};

// The whole client around the shell: the global state and controller with
// the stand-in core, the panel's configuration and session against the
// stand-in panel over TCP, the view-states and the shell's window, all on
// virtual time under the offscreen platform. Every page setting is on and a
// profile is applied, so the navigation lists every page it can.
class ShellTest : public panel::test::PanelStateTest {
protected:
    ShellTest();
    ~ShellTest() override;

    void SetUp() override;

    // Whether the demo account is signed in before the shell is built, so the start-up page
    // opens on the home page; a case about signing in turns it off in its constructor.
    bool signedIn = true;
    // "Start in the background" on before the shell is built and shown.
    bool silentStart = false;
    // The client starts again with the panel out of reach, after a first run that signed in
    // with auto-login and connects when the client opens: the panel's states are made anew over
    // the same storage, and the shell starts as the program starts it, after its first frame.
    bool offlineStart = false;

    // The window at this size, with the layout that follows it settled.
    void resizeTo(int width, int height = 720);
    // Runs the event loop (and virtual time in small steps) until the
    // condition holds; false when it never does.
    bool until(const std::function<bool()> &condition, int virtualStepMs = 0);
    void editApp(const std::function<void(model::AppSettingProps &)> &change);
    void editTheme(const std::function<void(model::ThemeProps &)> &change);
    QList<model::PageLabel> railPages() const;
    QList<model::PageLabel> barPages() const;
    model::PageLabel currentPage() const;
    // As a user gets there: the profiles page, its card's "Override", the script mode's
    // "configure" card and the scripts page's "Add", three pages deep in the profiles page's own
    // navigator; "unsaved" typed into the new script's title.
    void openScriptEditor(QPointer<profiles::OverwriteView> &override, QPointer<editor::ScriptsView> &scripts,
        QPointer<editor::EditorPage> &scriptEditor);
    state::RunTimeStates &runTime() { return app.state->root().runTimeStates(); }

    colour::SystemColourState colours;
    // What the platform's look says when the shell is built; a case changes it in its
    // constructor. The platform asks for no animation, so every look and check sees the settled
    // window.
    platform::SystemLook systemLook = [] {
        platform::SystemLook still = platform::defaultSystemLook();
        still.reducedMotion = true;
        return still;
    }();
    std::unique_ptr<platform::StandInLookSource> platformLook;
    PageTable pages;
    std::unique_ptr<UserPanelLink> panelUser;
    std::unique_ptr<viewstate::ProxyGroupViewStates> groups;
    std::unique_ptr<viewstate::LayoutViewStates> layout;
    app::ShellFacilities shellFacilities;
    app::RunFacilities runFacilities;
    std::function<QCoro::Task<void>(QString)> fatalPresenter;
    QObject wiring;
    int exits = 0;
    // The first run's panel states after an offline start; screens may still hold them.
    std::unique_ptr<panel::ConfigNotifier> previousConfig;
    std::unique_ptr<panel::UserNotifier> previousUser;
    // The proxy's port after an offline start.
    int mixedPort = 0;
    std::unique_ptr<Application> shell;
};

// The shell before anyone signed in: the panel's configuration not loaded yet, nothing saved by
// a sign-in; the window shows the sign-in page.
class SignedOutShellTest : public ShellTest {
protected:
    SignedOutShellTest() { signedIn = false; }
};

} // namespace vantrel::ui::shell::test
