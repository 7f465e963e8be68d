// The user's hotkeys over the whole client, with the recording hotkey
// facility on virtual time, and Ctrl+W in the window.
#include "ShellFixture.h"

#include "platform/desktop/RecordingHotKeys.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Render.h"
#include "ui/shell/HotKeyManager.h"
#include "ui/shell/MainWindow.h"

#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QVariantAnimation>

namespace vantrel::ui::shell::test {
namespace {

using namespace std::chrono_literals;
using model::HotAction;
using model::KeyboardModifier;

// Most tests here write a list of hotkey actions into the state, wait for the manager to finish
// updating, and then inspect what the recording facility holds or press a key on it. The manager
// and facility under test belong to the fixture, while the controller, state and window are the
// client's own, so a pressed key shows its effect in the configuration, the log or the window. The
// last test goes without that fixture and sends its key straight to the window.
constexpr std::uint32_t kKeyM = 0x00070010;
constexpr std::uint32_t kKeyS = 0x00070016;
constexpr std::uint32_t kKeyT = 0x00070017;
constexpr std::uint32_t kKeyV = 0x00070019;

// An empty key stands for an action with no key chosen. The modifiers keep the order given, which
// the registration is later compared against.
model::HotKeyAction hotKey(
    HotAction action, std::optional<qint64> key, std::initializer_list<KeyboardModifier> modifiers)
{
    model::HotKeyAction made;
    made.action = action;
    made.key = key;
    made.modifiers = util::OrderedSet<KeyboardModifier>(modifiers);
    return made;
}

class HotKeysTest : public ShellTest {
protected:
    void SetUp() override
    {
        // The base goes first because the manager is built over the client's controller.
        ShellTest::SetUp();
        // Its own host: the window has the shell's own manager and its Ctrl+W.
        manager = new HotKeyManager(*app.controller, &keys, host);
    }

    // Replaces the whole list, so an action left out of the new one must lose its registration.
    // The manager follows the state by itself; call settled() before looking at the result.
    void setActions(QList<model::HotKeyAction> actions)
    {
        app.state->root().configStates().hotKeyActionsProvider().set(std::move(actions));
    }

    // False means the manager was still updating when the wait gave up, so callers assert it.
    bool settled()
    {
        return until([&] { return !manager->isUpdating(); }, 20);
    }

    // Duplicates stay in the result, so two actions on one key show as two entries.
    QList<std::uint32_t> registeredUsages() const
    {
        QList<std::uint32_t> usages;
        for (const auto &registration : keys.registered()) {
            usages << registration.key.usage;
        }
        return usages;
    }

    platform::RecordingHotKeys keys {app.clock, 100ms};
    QWidget host;
    HotKeyManager *manager = nullptr;
};

TEST_F(HotKeysTest, OnlyCombinationsWithKeyAndModifierRegisterAndEqualOnesBothDo)
{
    // The first entry lacks a modifier and the second a key, so both drop out. The last two share
    // one combination and both stay, which gives M twice.
    setActions({hotKey(HotAction::start, kKeyS, {}),
        hotKey(HotAction::view, std::nullopt, {KeyboardModifier::control}),
        hotKey(HotAction::mode, kKeyM, {KeyboardModifier::control, KeyboardModifier::alt}),
        hotKey(HotAction::proxy, kKeyM, {KeyboardModifier::control, KeyboardModifier::alt})});
    ASSERT_TRUE(settled());
    EXPECT_EQ(registeredUsages(), (QList<std::uint32_t> {kKeyM, kKeyM}));
    const auto &first = keys.registered().front().key;
    EXPECT_EQ(first.modifiers, (QList<KeyboardModifier> {KeyboardModifier::control, KeyboardModifier::alt}));
    // Fresh identifiers, each a UUID.
    EXPECT_NE(first.id, keys.registered().back().key.id);
    // fromString gives a null UUID for text it can't parse, so this checks the format.
    EXPECT_FALSE(QUuid::fromString(first.id).isNull());
}

TEST_F(HotKeysTest, QuickChangesLeaveExactlyTheLatestList)
{
    // Lets the manager come to rest first, so that the pass under test starts with the list set
    // next.
    ASSERT_TRUE(settled());
    setActions({hotKey(HotAction::start, kKeyS, {KeyboardModifier::control})});
    // The first pass waits on the facility while the list changes twice.
    app.clock.advance(150ms);
    setActions({hotKey(HotAction::start, kKeyS, {KeyboardModifier::control}),
        hotKey(HotAction::mode, kKeyM, {KeyboardModifier::control})});
    // Follows the previous list with no clock step between, so neither S nor M may remain at the
    // end.
    setActions({hotKey(HotAction::tun, kKeyT, {KeyboardModifier::shift})});
    ASSERT_TRUE(settled());
    EXPECT_EQ(registeredUsages(), QList<std::uint32_t> {kKeyT});
    // Passes never overlap: every registration follows a clearing of all.
    EXPECT_EQ(keys.calls().constLast(), QStringLiteral("register 70017"));
    // The final list has one entry, so the log must end with one clearing and one registration.
    EXPECT_EQ(keys.calls().at(keys.calls().size() - 2), QStringLiteral("unregisterAll"));
}

TEST_F(HotKeysTest, AFailingRegistrationLeavesTheOthersAndTheModeKeyCyclesTheModes)
{
    // Set before the list, and T comes first in it: M registers only if the manager carries on
    // after a refusal.
    keys.refuse(kKeyT);
    setActions({hotKey(HotAction::tun, kKeyT, {KeyboardModifier::shift}),
        hotKey(HotAction::mode, kKeyM, {KeyboardModifier::control})});
    ASSERT_TRUE(settled());
    EXPECT_EQ(registeredUsages(), QList<std::uint32_t> {kKeyM});
    EXPECT_TRUE(app.logged(QStringLiteral("hotKey: ")));

    auto mode = [&] { return app.state->config().patchClashConfig.mode; };
    ASSERT_EQ(mode(), model::Mode::rule);
    // Starting from rule, three presses go through global and direct and back to rule. Each change
    // is expected as soon as press() returns.
    const model::Mode expected[] = {model::Mode::global, model::Mode::direct, model::Mode::rule};
    for (const model::Mode next : expected) {
        ASSERT_TRUE(keys.press(kKeyM));
        EXPECT_EQ(mode(), next);
    }
}

TEST_F(HotKeysTest, TheViewKeyAsksWhetherTheWindowIsVisibleAndATrayWindowStopsItsMotion)
{
    MainWindow &window = shell->window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // What moves in the window: an endless animation and a live timer of the page.
    auto *motion = new QVariantAnimation(window.findChild<QWidget *>());
    motion->setDuration(1000);
    motion->setStartValue(0.0);
    motion->setEndValue(1.0);
    motion->setLoopCount(-1);
    motion->start();
    // Like the animation, parented to a widget of the window, so it lives in that window's tree.
    auto *ticking = new QTimer(window.findChild<QWidget *>());
    kit::motion::markLiveTimer(ticking);
    ticking->start(1000);
    setActions({hotKey(HotAction::view, kKeyV, {KeyboardModifier::control})});
    ASSERT_TRUE(settled());
    const kit::Render &render = shell->render();
    // Keeps what follows the marker in each matching log line. The log accumulates, so the second
    // press adds to the first answer.
    auto checks = [&] {
        QStringList lines;
        for (const QString &line : app.logs) {
            if (line.contains(QStringLiteral("window visible check: "))) {
                lines << line.section(QStringLiteral("window visible check: "), 1);
            }
        }
        return lines;
    };

    ASSERT_TRUE(keys.press(kKeyV));
    ASSERT_TRUE(until([&] { return !window.isVisible(); }));
    EXPECT_EQ(checks(), QStringList {QStringLiteral("true")});
    // Has to be checked before the wait below: hiding alone doesn't pause drawing yet.
    EXPECT_FALSE(render.isPaused());
    // In the tray the window stops drawing once the pause's delay has passed, with nothing
    // else asking for it.
    ASSERT_TRUE(until([&] { return render.isPaused(); }, 500));
    EXPECT_FALSE(window.updatesEnabled());
    // Paused rather than stopped, so the animation can go on from where it was.
    EXPECT_EQ(motion->state(), QAbstractAnimation::Paused);
    EXPECT_FALSE(ticking->isActive());

    ASSERT_TRUE(keys.press(kKeyV));
    ASSERT_TRUE(until([&] { return window.isVisible(); }));
    EXPECT_EQ(checks(), (QStringList {QStringLiteral("true"), QStringLiteral("false")}));
    // Unlike the pause, resuming has no delay: all of this must hold once the window is visible.
    EXPECT_FALSE(render.isPaused());
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(ticking->isActive());
}

TEST_F(ShellTest, CtrlWActsAsTheTitleBarsCross)
{
    MainWindow &window = shell->window();
    window.activateWindow();
    // The window must be active before the key is sent, as Qt matches window shortcuts only in the
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    // The settings keep the client: the window goes to the tray.
    EXPECT_TRUE(until([&] { return !window.isVisible(); }, 50));
    EXPECT_EQ(exits, 0);
}

} // namespace
} // namespace vantrel::ui::shell::test
