#include "ShellFixture.h"

#include "ui/editor/EditorPage.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/profiles/OverwriteSections.h"
#include "ui/profiles/OverwriteView.h"
#include "ui/profiles/ProfileItem.h"
#include "ui/profiles/ProfilesView.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NavigationDestination.h"

#include <QLineEdit>
#include <QTest>
#include <QThreadPool>

namespace vantrel::ui::shell::test {

using namespace std::chrono_literals;

state::Subscription UserPanelLink::listen(QObject *context, state::Listener<bool> function)
{
    return m_user.listen(context, [function](const panel::UserState *previous, const panel::UserState &now) {
        if (previous != nullptr && previous->isLoggedIn == now.isLoggedIn) {
            return;
        }
        const bool was = previous != nullptr && previous->isLoggedIn;
        function(previous != nullptr ? &was : nullptr, now.isLoggedIn);
    });
}

ShellTest::ShellTest()
{
    colours.accentColor = 0xFF1565C0u;
    shellFacilities.exitProcess = [this] { ++exits; };
}

ShellTest::~ShellTest()
{
    shell.reset();
    layout.reset();
    groups.reset();
}

void ShellTest::SetUp()
{
    start();
    if (signedIn) {
        loadConfig();
        // Only a session kept with auto-login comes back at the next start.
        signIn(offlineStart, offlineStart);
        ASSERT_TRUE(user->state().isLoggedIn);
        // The sign-in's own follow-ups (the imported profile's apply, its saves) run out
        // before the cases start counting saves and applies.
        int turns = 0;
        ASSERT_TRUE(until(
            [&] { return ++turns > 60 && !app.state->root().runTimeStates().loadingProvider().value(); },
            100));
    }
    auto &configs = app.state->root().configStates();
    if (!offlineStart) {
        // The profile the navigation's proxies page needs, applied to the core.
        app.writeProfileFile(QStringLiteral("1"), app::test::validProfile());
        model::Profile profile;
        profile.id = QStringLiteral("1");
        profile.label = QStringLiteral("test");
        configs.profilesProvider().setProfile(profile);
        configs.currentProfileIdProvider().set(profile.id);
    }
    editApp([this](model::AppSettingProps &settings) {
        settings.openLogs = true;
        settings.openConnections = true;
        settings.openRequests = true;
        settings.openProfiles = true;
        settings.openProxies = true;
        settings.silentLaunch = silentStart;
        settings.autoRun = offlineStart;
    });
    if (offlineStart) {
        mixedPort = app::test::AppHarness::freePort();
        configs.patchClashConfigProvider().updateState(
            [this](const model::ClashConfig &clash) -> std::optional<model::ClashConfig> {
                model::ClashConfig next = clash;
                next.mixedPort = mixedPort;
                return next;
            });
        panel->stop();
        previousConfig = std::move(config);
        previousUser = std::move(user);
        config = std::make_unique<panel::ConfigNotifier>(panel::ConfigNotifierServices {
            app.clock, *configService, *dnsTxt, *racing, *storage, *fallback, [](const QString &) {}});
        user = std::make_unique<panel::UserNotifier>(
            panel::UserNotifierServices {app.clock, *config, *storage, *fallback, app.state->root(), *host,
                support, [] { return QStringLiteral("vantrel-test"); }, {}});
    } else {
        wait(app.controller->applyProfile(true));
        ASSERT_FALSE(runTime().groupsProvider().value().isEmpty());
    }

    // As the program hands them over: one record of the system's colours for the whole client.
    app.state->setSystemColours(colours);
    panelUser = std::make_unique<UserPanelLink>(*user);
    groups = std::make_unique<viewstate::ProxyGroupViewStates>(app.state->configViews(), *panelUser);
    layout = std::make_unique<viewstate::LayoutViewStates>(
        app.state->configViews(), *groups, colours, pages.factory());
    // As the program wires it: a configuration change is saved 3 s later.
    app.state->configViews().configStateProvider()->listen(&wiring,
        [this](const model::Config *, const model::Config &) { app.controller->savePreferencesDebounce(); });

    // As the program's graph hands it over: the client's HTTP helper, which the proxies page's
    // group icons are fetched through.
    shellFacilities.request = app.request.get();
    platformLook = std::make_unique<platform::StandInLookSource>(systemLook);
    shell = std::make_unique<Application>(
        ShellContext {*app.state, *app.controller, app.clock, *layout, colours, *config, *user,
            shellFacilities, runFacilities, fatalPresenter, nullptr, nullptr, {}, {}, nullptr, nullptr,
            storage.get(), platformLook.get()},
        pages);
    if (offlineStart) {
        QObject::connect(
            shell.get(), &Application::firstFrame, shell.get(), [this] { shell->afterFirstFrame(); });
    }
    shell->window().setMinimumSize(0, 0);
    shell->show();
    if (silentStart) {
        return;
    }
    resizeTo(1040);
}

bool ShellTest::until(const std::function<bool()> &condition, int virtualStepMs)
{
    return QTest::qWaitFor(
        [&] {
            app.clock.advance(std::chrono::milliseconds(virtualStepMs));
            return condition();
        },
        10000);
}

void ShellTest::resizeTo(int width, int height)
{
    shell->window().resize(width, height);
    ASSERT_TRUE(until([&] { return runTime().viewSizeProvider().value() == QSizeF(width, height); }));
    if (!shell->hasHomePage()) {
        return;
    }
    ASSERT_TRUE(until([&] {
        const bool mobile = width <= 600;
        return shell->homePage().sidebar()->sidebar()->isVisible() != mobile
            && shell->homePage().bottomBar()->isVisible() == mobile;
    }));
}

void ShellTest::editApp(const std::function<void(model::AppSettingProps &)> &change)
{
    auto &setting = app.state->root().configStates().appSettingProvider();
    model::AppSettingProps next = setting.value();
    change(next);
    setting.set(next);
}

void ShellTest::editTheme(const std::function<void(model::ThemeProps &)> &change)
{
    auto &setting = app.state->root().configStates().themeSettingProvider();
    model::ThemeProps next = setting.value();
    change(next);
    setting.set(next);
}

QList<model::PageLabel> ShellTest::railPages() const
{
    QList<model::PageLabel> pagesShown;
    for (NavigationDestination *destination : shell->homePage().sidebar()->destinations()) {
        pagesShown << destination->page();
    }
    return pagesShown;
}

QList<model::PageLabel> ShellTest::barPages() const
{
    QList<model::PageLabel> pagesShown;
    for (NavigationDestination *destination : shell->homePage().bottomBar()->destinations()) {
        pagesShown << destination->page();
    }
    return pagesShown;
}

void clickCentre(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void ShellTest::openScriptEditor(QPointer<profiles::OverwriteView> &override,
    QPointer<editor::ScriptsView> &scripts, QPointer<editor::EditorPage> &scriptEditor)
{
    QWidget &window = shell->window();
    app.controller->toPage(model::PageLabel::profiles);
    ASSERT_TRUE(until([&] {
        auto *profilesPage = shownIn<profiles::ProfilesView>(window);
        return profilesPage != nullptr && profilesPage->item(QStringLiteral("1")) != nullptr;
    }));
    shownIn<profiles::ProfilesView>(window)->item(QStringLiteral("1"))->openOverride();
    ASSERT_TRUE(until([&] { return (override = shownIn<profiles::OverwriteView>(window)) != nullptr; }));
    clickCentre(override->title()->scriptCard());
    ASSERT_TRUE(until([&] { return override->content()->script() != nullptr; }));
    ASSERT_TRUE(until([&] { return override->content()->script()->configureCard()->isVisible(); }));
    clickCentre(override->content()->script()->configureCard());
    ASSERT_TRUE(until([&] { return (scripts = shownIn<editor::ScriptsView>(window)) != nullptr; }));
    clickCentre(scripts->mainButton());
    ASSERT_TRUE(until([&] {
        return (scriptEditor = shownIn<editor::EditorPage>(window, QStringLiteral("scriptEditor")))
            != nullptr;
    }));
    QTest::keyClicks(scriptEditor->titleField(), QStringLiteral("unsaved"));
    ASSERT_TRUE(scriptEditor->isChanged());
}

model::PageLabel ShellTest::currentPage() const
{
    return app.state->root().runTimeStates().currentPageLabelProvider().value();
}

} // namespace vantrel::ui::shell::test
