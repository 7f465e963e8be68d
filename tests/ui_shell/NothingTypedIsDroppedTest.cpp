// Nothing the user typed goes unasked: a script typed into the editor that the dashboard's options
// open, taken down every road that changes what the window holds. Each road either keeps the text where it
// was, or, where every page goes at once (signing out), asks the editor's own question first, and Cancel
// stays.
#include "ShellFixture.h"

#include "i18n/AppLocalizations.h"
#include "platform/AppPath.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "support/WidgetShot.h"
#include "ui/dashboard/DashboardEndDrawer.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/editor/CodeEditor.h"
#include "ui/editor/EditorPage.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NavigationDestination.h"
#include "ui/shell/PageArea.h"
#include "ui/shell/WindowHeader.h"
#include "ui/shell/tray/Tray.h"
#include "ui/shell/tray/TrayManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace vantrel::ui::shell::test {
namespace {

using namespace std::chrono_literals;
using model::PageLabel;

// Both texts are compared again at the end of a test: the title with the editor's title and the
// saved script's label, the line with the editor's content.
const QString kTitle = QStringLiteral("unsaved");
const QString kLine = QStringLiteral("// typed, not saved");

// Holds the user's steps and the roads. The helpers use ASSERT macros, which return only from the
// function they stand in, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop as well.
class NothingTypedIsDropped : public ShellTest {
protected:
    // A road away and back again; it ends where it began: the window wide, shown, in English,
    // on the page the input was typed on.
    struct Road {
        // Goes into SCOPED_TRACE, so a failure inside the shared loop says which road it happened
        // on.
        const char *name;
        // Takes the page to come back to; roads that never choose another page ignore it.
        std::function<void(PageLabel home)> take;
    };

    QWidget &window() { return shell->window(); }

    // Matches the exact text in the current language, so callers pass a string from
    // AppLocalizations. Returns null when no visible, enabled button has it, and does not check
    // whether something else covers the button.
    QAbstractButton *shownButton(const QString &text)
    {
        for (auto *button : window().findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->isEnabled() && button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }

    // As the user chooses a page: its destination in the rail.
    void choose(PageLabel page)
    {
        NavigationDestination *target = nullptr;
        for (NavigationDestination *destination : shell->homePage().sidebar()->destinations()) {
            // Keeps the match while the loop runs on; target stays null when the page is not in
            // the rail, which the next assertion reports by the page's name.
            target = destination->page() == page ? destination : target;
        }
        ASSERT_NE(target, nullptr) << model::enumName(page);
        ASSERT_TRUE(until([&] { return target->isVisible(); }));
        clickCentre(target);
        // The label alone is not enough: the page must also be built and visible before a caller
        // looks for widgets on it.
        ASSERT_TRUE(until([&] {
            QWidget *built = shell->homePage().pageArea()->builtPage(page);
            return currentPage() == page && built != nullptr && built->isVisible();
        }));
    }

    // The dashboard's Options, Override script, Add; a title and a line typed into the new script.
    void openDashboardEditor(QPointer<editor::EditorPage> &scriptEditor)
    {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::dashboard));
        dashboard::DashboardView *dashboard = shownIn<dashboard::DashboardView>(window());
        ASSERT_NE(dashboard, nullptr);
        QAbstractButton *options = nullptr;
        ASSERT_TRUE(until([&] {
            // The assignment inside the condition keeps the pointer from the poll that succeeded,
            // so no second search is needed after the wait.
            return (options = shownIn<QAbstractButton>(window(), QStringLiteral("optionsButton"))) != nullptr;
        }));
        clickCentre(options);
        ASSERT_TRUE(
            until([&] { return dashboard->drawer() != nullptr && dashboard->drawer()->isVisible(); }));
        clickCentre(dashboard->drawer()->card(QStringLiteral("scriptsCard")));
        editor::ScriptsView *scripts = nullptr;
        ASSERT_TRUE(until([&] { return (scripts = shownIn<editor::ScriptsView>(window())) != nullptr; }));
        clickCentre(scripts->mainButton());
        ASSERT_TRUE(until([&] {
            // The caller's QPointer turns null by itself if the editor is destroyed later, which
            // is how the tests notice that a road dropped it.
            return (scriptEditor = shownIn<editor::EditorPage>(window(), QStringLiteral("scriptEditor")))
                != nullptr;
        }));
        QTest::keyClicks(scriptEditor->titleField(), kTitle);
        scriptEditor->editor()->setFocus();
        QTest::keyClicks(scriptEditor->editor(), kLine);
        // The tests rest on this: without an unsaved change there would be nothing to lose on a
        // road and nothing to ask about at sign-out.
        ASSERT_TRUE(scriptEditor->isChanged());
        ASSERT_TRUE(scriptEditor->text().contains(kLine.trimmed()));
    }

    // Hides the window with the header's close button, lets virtual time pass while it is hidden,
    // then calls bringBack. The callback only has to start the return; the wait for the window is
    // here.
    void toTrayAndBack(const std::function<void()> &bringBack)
    {
        clickCentre(shell->header().findChild<QAbstractButton *>(QStringLiteral("close")));
        ASSERT_TRUE(until([&] { return !window().isVisible(); }));
        // Long enough for the hidden window to let go of all it lets go of.
        app.clock.advance(Application::releaseDelay);
        // Advances minute by minute, so that events queued by one minute's timers are handled
        // before the next minute passes, instead of all after a single jump.
        for (int minute = 0; minute < 5; ++minute) {
            app.clock.advance(1min);
            QCoreApplication::processEvents();
        }
        bringBack();
        ASSERT_TRUE(until([&] { return window().isVisible(); }));
    }

    // The roads run one after another on the same window and editor, so each must undo what it
    // changed or the next one starts from the wrong state. The lambdas capture the fixture; a
    // failed assertion inside one ends that lambda only, and the test's loop picks it up.
    QList<Road> roads()
    {
        return {
            {"another page chosen, then this one again",
                [this](PageLabel home) {
                    choose(PageLabel::shop);
                    choose(home);
                }},
            {"a setting takes a page out of the navigation and back while another page shows",
                [this](PageLabel home) {
                    choose(PageLabel::connections);
                    // Two different cases: logs leaves the rail while connections is the page
                    // showing, then connections itself is taken away while it shows.
                    editApp([](model::AppSettingProps &settings) { settings.openLogs = false; });
                    ASSERT_TRUE(until([&] { return !railPages().contains(PageLabel::logs); }));
                    editApp([](model::AppSettingProps &settings) { settings.openConnections = false; });
                    ASSERT_TRUE(until([&] { return !railPages().contains(PageLabel::connections); }));
                    editApp([](model::AppSettingProps &settings) {
                        settings.openLogs = true;
                        settings.openConnections = true;
                    });
                    ASSERT_TRUE(until([&] { return railPages().contains(PageLabel::connections); }));
                    choose(home);
                }},
            {"the window narrowed and widened again",
                [this](PageLabel) {
                    // 480 gives the narrow layout, since 600 already counts as narrow, and 1040
                    // brings the wide one back.
                    resizeTo(480);
                    resizeTo(1040);
                }},
            {"the language changed live and back",
                [this](PageLabel) {
                    const auto before = app.state->root().configStates().appSettingProvider().value().locale;
                    // The word for Cancel serves as the probe for the live language. Waiting until
                    // it differs proves that the switch took effect before it is undone; otherwise
                    // the road could end without the language ever changing.
                    const QString english = i18n::appLocalizations().cancel();
                    editApp([](model::AppSettingProps &settings) { settings.locale = QStringLiteral("ru"); });
                    ASSERT_TRUE(until([&] { return i18n::appLocalizations().cancel() != english; }));
                    editApp([&](model::AppSettingProps &settings) { settings.locale = before; });
                    ASSERT_TRUE(until([&] { return i18n::appLocalizations().cancel() == english; }));
                }},
            {"the theme changed live and back",
                [this](PageLabel) {
                    // A copy of the whole theme, so that putting it back restores both the mode
                    // and the colour.
                    const model::ThemeProps before
                        = app.state->root().configStates().themeSettingProvider().value();
                    editTheme([](model::ThemeProps &theme) {
                        theme.themeMode = model::ThemeMode::dark;
                        theme.primaryColor = 0xFF795548;
                    });
                    // Lets the work queued by the first change run before the theme is put back,
                    // so that the window really passes through the other theme.
                    QCoreApplication::processEvents();
                    editTheme([&](model::ThemeProps &theme) { theme = before; });
                    QCoreApplication::processEvents();
                }},
            {"the window to the tray and back by the tray's Show",
                [this](PageLabel) {
                    toTrayAndBack([&] {
                        app.controller->updateTray(true);
                        for (QAction *action : shell->trayManager().tray().menu()->actions()) {
                            // The entry is found by its translated text. If none matches, nothing
                            // is triggered and the wait for the window in toTrayAndBack fails.
                            if (action->text() == i18n::appLocalizations().show()) {
                                action->trigger();
                            }
                        }
                    });
                }},
            {"the window to the tray and back by a second start",
                [this](PageLabel) {
                    // The lock lives in a temporary folder that is also handed to the second
                    // process, so the two meet over the same lock and no other running client is
                    // involved.
                    QTemporaryDir home;
                    const platform::AppPath paths(home.path());
                    platform::SingleInstanceLock lock(paths);
                    ASSERT_TRUE(lock.acquire());
                    shell->followSecondStarts(lock);
                    // Declared outside the callback because QProcess kills a running process when
                    // it is destroyed; the process has to outlive bringBack to reach this window.
                    QProcess second;
                    toTrayAndBack([&] {
                        second.start(
                            QStringLiteral(VANTREL_BIN_DIR "/platform_desktop_instance"), {home.path()});
                    });
                    ASSERT_TRUE(until([&] { return second.state() == QProcess::NotRunning; }));
                }},
        };
    }
};

TEST_F(NothingTypedIsDropped, AScriptTypedInTheEditorTheDashboardOpenedStaysOnEveryRoad)
{
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openDashboardEditor(scriptEditor));
    // The whole text is the baseline, not just the typed line, so anything else in the editor must
    // survive the roads too.
    const QString typed = scriptEditor->text();
    for (const Road &road : roads()) {
        SCOPED_TRACE(road.name);
        ASSERT_NO_FATAL_FAILURE(road.take(PageLabel::dashboard));
        // Checked before any use of the pointer. It also asks for the very same editor: one
        // rebuilt with equal text would fail here.
        ASSERT_FALSE(scriptEditor.isNull()) << "the editor went";
        ASSERT_TRUE(until([&] { return scriptEditor->isVisible(); })) << "the editor is where it was left";
        EXPECT_EQ(scriptEditor->title(), kTitle);
        EXPECT_EQ(scriptEditor->text(), typed);
        EXPECT_TRUE(scriptEditor->isChanged());
    }
    // A road that kept the text by quietly saving the script would pass the checks above and fail
    // here.
    EXPECT_TRUE(app.state->root().configStates().scriptsProvider().value().isEmpty()) << "nothing was saved";
}

// Signing out takes every page: the editor left open on the dashboard asks its question there
// first. Cancel keeps the editor, its text and the session; Confirm saves the script, then signs out.
TEST_F(NothingTypedIsDropped, SigningOutAsksAboutTheScriptLeftOnTheDashboardAndCancelStays)
{
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openDashboardEditor(scriptEditor));
    const QString typed = scriptEditor->text();
    const auto &texts = i18n::appLocalizations();
    // As the account page signs out once its own question is confirmed: the window's pages are
    // let go of first. (The shell's fixture builds no panel screens, so the page's button is not
    // here to press.)
    std::optional<QCoro::Task<void>> signingOut;
    // Starts the sign-out without waiting for it. The task is kept in the optional outside, so it
    // lives on while the test answers the question, and emplace replaces the finished one on the
    // second call.
    const auto signOut = [&] {
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::account));
        QWidget *account = shell->homePage().pageArea()->builtPage(PageLabel::account);
        // The lambda captures nothing and takes its needs as parameters, because parameters are
        // kept in the coroutine's frame while captures would die with this temporary lambda at the
        // end of the statement.
        signingOut.emplace([](QWidget *caller, ::vantrel::panel::UserNotifier &session) -> QCoro::Task<void> {
            auto passing = kit::LeaveGate::pass(caller);
            // A refusal at the gate ends the coroutine before logout is reached, so the task
            // becomes ready with the session untouched.
            if (!co_await passing) {
                co_return;
            }
            auto leaving = session.logout();
            co_await leaving;
        }(account, *user));
    };
    const auto question = [&]() -> QLabel * {
        QLabel *text = shownIn<QLabel>(window(), QStringLiteral("messageText"));
        // Another message on show does not count as the question; only the exact save-changes text
        // does.
        return text != nullptr && text->text() == texts.saveChanges() ? text : nullptr;
    };

    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the editor asks before it goes";
    // The sign-out began on the account page, so the window must have moved back to the dashboard
    // to ask.
    EXPECT_EQ(currentPage(), PageLabel::dashboard) << "on the page the editor was left on";
    EXPECT_FALSE(vantrel::test::saveWidgetShot(window(), QStringLiteral("sign-out-asks-light")).isEmpty());
    // The theme is not put back, so the rest of the test runs in dark mode with the question still
    // open.
    editTheme([](model::ThemeProps &theme) { theme.themeMode = model::ThemeMode::dark; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(vantrel::test::saveWidgetShot(window(), QStringLiteral("sign-out-asks-dark")).isEmpty());
    clickCentre(shownButton(texts.cancel()));
    // Waiting for the task as well makes the next check final: the coroutine has ended and can no
    // longer log out.
    ASSERT_TRUE(until([&] { return question() == nullptr && signingOut->isReady(); }));
    EXPECT_TRUE(user->state().isLoggedIn) << "Cancel keeps the session";
    ASSERT_FALSE(scriptEditor.isNull());
    EXPECT_TRUE(scriptEditor->isVisible());
    EXPECT_EQ(scriptEditor->text(), typed);
    EXPECT_TRUE(app.state->root().configStates().scriptsProvider().value().isEmpty());

    // The second attempt must ask afresh, which shows that the earlier Cancel was not remembered
    // as an answer.
    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr; }));
    clickCentre(shownButton(texts.confirm()));
    ASSERT_TRUE(until([&] { return !user->state().isLoggedIn; }, 50)) << "then the sign-out goes on";
    const auto &scripts = app.state->root().configStates().scriptsProvider().value();
    // A fatal check, since first() on an empty list is not allowed.
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_EQ(scripts.first().label, kTitle);
    EXPECT_EQ(scripts.first().content, typed);
}

} // namespace
} // namespace vantrel::ui::shell::test
