// The tray: the menu for each tray state, the icon per state, the copied
// proxy command, and the tray over the whole client following the state and
// keeping a hidden window rendering for a while after a click.
#include "ShellFixture.h"

#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"
#include "ui/kit/Render.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/tray/Tray.h"
#include "ui/shell/tray/TrayManager.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>

namespace vantrel::ui::shell::test {
namespace {

using namespace std::chrono_literals;

#ifdef Q_OS_WIN
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

// One word per item: the command, "*" when checked, "-" for a separator.
QStringList trayShape(const QList<TrayMenuItem> &items)
{
    static const QStringList names {QStringLiteral("show"), QStringLiteral("start"), QStringLiteral("mode"),
        QStringLiteral("tun"), QStringLiteral("systemProxy"), QStringLiteral("autoLaunch"),
        QStringLiteral("copy"), QStringLiteral("exit")};
    QStringList shape;
    for (const TrayMenuItem &item : items) {
        if (item.kind == TrayMenuItem::Kind::separator) {
            EXPECT_TRUE(item.disabled);
            shape << QStringLiteral("-");
            continue;
        }
        EXPECT_FALSE(item.disabled);
        QString word = item.command == TrayCommand::changeMode
            ? QString::fromStdString(model::enumName(item.mode))
            : names.at(int(*item.command));
        shape << (item.checked ? word + u'*' : word);
    }
    return shape;
}

TEST(TrayMenu, OffersWhatFitsTheAccountAndTheRunState)
{
    struct Row {
        const char *name;
        bool loggedIn;
        bool expired;
        bool running;
        model::Mode mode;
        QStringList shape;
    };
    const auto words = [](const char *text) { return QString::fromLatin1(text).split(u' '); };
    const Row rows[] = {
        {"signed in, stopped, global", true, false, false, model::Mode::global,
            words("show start - rule global* direct - autoLaunch copy - exit")},
        {"signed out, running", false, false, true, model::Mode::rule,
            words("show - tun* systemProxy - autoLaunch copy - exit")},
        {"signed in but expired, stopped", true, true, false, model::Mode::rule,
            words("show - autoLaunch copy - exit")},
        {"signed in, running, direct", true, false, true, model::Mode::direct,
            words("show start - rule global direct* - tun* systemProxy - autoLaunch copy - exit")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        viewstate::TrayState state;
        state.isLoggedIn = row.loggedIn;
        state.isStart = row.running;
        state.mode = row.mode;
        state.tunEnable = true;
        EXPECT_EQ(trayShape(trayMenu(state, row.expired)), row.shape);
    }

    // The start item says what a click does.
    const auto texts = i18n::appLocalizations();
    viewstate::TrayState state;
    state.isLoggedIn = true;
    EXPECT_EQ(trayMenu(state, false).at(1).label, texts.start());
    state.isStart = true;
    EXPECT_EQ(trayMenu(state, false).at(1).label, texts.stop());
    EXPECT_EQ(trayMenu(state, false).at(7).label, texts.tun());
}

TEST(TrayMenu, IconFollowsRunAndTunAndTheCommandIsOneAssignment)
{
    EXPECT_EQ(getTryIcon(false, false), QStringLiteral("assets/images/icon/status_1.ico"));
    EXPECT_EQ(getTryIcon(false, true), QStringLiteral("assets/images/icon/status_1.ico"));
    EXPECT_EQ(getTryIcon(true, false), QStringLiteral("assets/images/icon/status_2.ico"));
    EXPECT_EQ(getTryIcon(true, true), QStringLiteral("assets/images/icon/status_3.ico"));
    for (const QString &path : {getTryIcon(false, false), getTryIcon(true, false), getTryIcon(true, true)}) {
        EXPECT_FALSE(QImage(QStringLiteral(":/") + path).isNull()) << path.toStdString();
    }

    EXPECT_EQ(proxyEnvCommand(7890, true), QStringLiteral("$env:all_proxy=\"http://127.0.0.1:7890\""));
    EXPECT_EQ(proxyEnvCommand(7890, false), QStringLiteral("export all_proxy=http://127.0.0.1:7890"));
}

QAction *trayAction(Tray &tray, const QString &label)
{
    for (QAction *action : tray.menu()->actions()) {
        if (action->text() == label) {
            return action;
        }
    }
    return nullptr;
}

TEST(TrayBinding, MenuClicksReachTheirHandlersAndCopyTheCommandOfThatUpdate)
{
    QStringList called;
    Tray::Handlers handlers;
    handlers.show = [&] { called << QStringLiteral("show"); };
    handlers.changeMode = [&](model::Mode mode) { called << QString::fromStdString(model::enumName(mode)); };
    handlers.updateAutoLaunch = [&] { called << QStringLiteral("autoLaunch"); };
    handlers.afterClick = [&] { called << QStringLiteral("after"); };
    // No tray host: nothing shows and nothing fails, and the menu is still there.
    Tray tray(handlers, false);
    viewstate::TrayState state;
    state.isLoggedIn = true;
    state.port = 7890;
    state.autoLaunch = true;
    tray.update(true, false, state);
    EXPECT_EQ(tray.icon(), nullptr);
    EXPECT_EQ(tray.iconPath(), QStringLiteral("assets/images/icon/status_1.ico"));

    const auto texts = i18n::appLocalizations();
    QAction *autoLaunch = trayAction(tray, texts.autoLaunch());
    ASSERT_NE(autoLaunch, nullptr);
    EXPECT_TRUE(autoLaunch->isChecked());
    autoLaunch->trigger();
    trayAction(tray, i18n::Localization::instance().textForName(QStringLiteral("direct")))->trigger();
    trayAction(tray, texts.show())->trigger();
    EXPECT_EQ(called, QString::fromLatin1("autoLaunch after direct after show after").split(u' '));

    // The port of the update that built the menu.
    QAction *copy = trayAction(tray, texts.copyEnvVar());
    state.port = 7891;
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), proxyEnvCommand(7890, kOnWindows));
    tray.update(false, false, state);
    trayAction(tray, texts.copyEnvVar())->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), proxyEnvCommand(7891, kOnWindows));
}

TEST(TrayBinding, OnlyARecreatingUpdateMakesANewIcon)
{
    Tray tray({}, true);
    viewstate::TrayState state;
    tray.update(true, false, state);
    QSystemTrayIcon *first = tray.icon();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->toolTip(), QStringLiteral("Dorvik"));
    state.isStart = true;
    tray.update(false, false, state);
    EXPECT_EQ(tray.iconsMade(), 1);
    EXPECT_EQ(tray.iconPath(), QStringLiteral("assets/images/icon/status_2.ico"));
    tray.update(true, false, state);
    EXPECT_EQ(tray.iconsMade(), 2);
}

TEST_F(ShellTest, TheTrayFollowsItsStateAndAWindowInTheTrayDrawsOnlyFor5sAfterAClick)
{
    Tray &tray = shell->trayManager().tray();
    const auto texts = i18n::appLocalizations();
    // The controller's start-up builds it; here the facility is asked directly.
    app.controller->updateTray(true);
    ASSERT_NE(trayAction(tray, texts.autoLaunch()), nullptr);
    const bool before = trayAction(tray, texts.autoLaunch())->isChecked();
    editApp([&](model::AppSettingProps &settings) { settings.autoLaunch = !before; });
    ASSERT_TRUE(until([&] { return trayAction(tray, texts.autoLaunch())->isChecked() != before; }));

    // To the tray as the user sends it there: the window's close with minimise-on-exit set.
    kit::Render &render = shell->render();
    shell->window().close();
    ASSERT_TRUE(until([&] { return !shell->window().isVisible(); }, 50));
    // The wait above may have moved virtual time on by one of its steps.
    app.clock.advance(kit::Render::pauseDelay - 100ms);
    EXPECT_FALSE(render.isPaused());
    app.clock.advance(100ms);
    ASSERT_TRUE(render.isPaused());
    EXPECT_FALSE(shell->window().updatesEnabled());

    trayAction(tray, texts.autoLaunch())->trigger();
    EXPECT_EQ(app.state->config().appSetting.autoLaunch, before);
    EXPECT_FALSE(render.isPaused());
    app.clock.advance(kit::Render::pauseDelay - 1ms);
    EXPECT_FALSE(render.isPaused());
    app.clock.advance(1ms);
    EXPECT_TRUE(render.isPaused());
    // And the menu shows the new setting.
    ASSERT_TRUE(until([&] { return trayAction(tray, texts.autoLaunch())->isChecked() == before; }));

    // The tray's show brings the window back drawing at once.
    trayAction(tray, texts.show())->trigger();
    ASSERT_TRUE(until([&] { return shell->window().isVisible(); }));
    EXPECT_FALSE(render.isPaused());
    EXPECT_TRUE(shell->window().updatesEnabled());
    app.clock.advance(kit::Render::pauseDelay * 2);
    EXPECT_FALSE(render.isPaused());
}

} // namespace
} // namespace vantrel::ui::shell::test
