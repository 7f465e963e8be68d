// The hotkey page and its recorder: the combination texts, recording with
// real key events, the checks of Confirm, Remove, and keys kept from the
// window while recording.
#include "ThemeTestSupport.h"

#include "i18n/KeyLabels.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/settings/HotKeyRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace vantrel::ui::settings::test {
namespace {

using model::HotAction;
using model::KeyboardModifier;

constexpr qint64 kUsageK = 0x0007000e;
constexpr qint64 kUsageF5 = 0x0007003e;

model::HotKeyAction binding(
    HotAction action, std::optional<qint64> key, util::OrderedSet<KeyboardModifier> mods)
{
    model::HotKeyAction made;
    made.action = action;
    made.key = key;
    made.modifiers = std::move(mods);
    return made;
}

class HotKeyPageTest : public ThemePagesTest {
protected:
    QList<model::HotKeyAction> stored()
    {
        return app.state->root().configStates().hotKeyActionsProvider().value();
    }
    void store(QList<model::HotKeyAction> actions)
    {
        app.state->root().configStates().hotKeyActionsProvider().set(std::move(actions));
    }
    HotKeyRecorder *openRecorder(HotKeyView &view, HotAction action)
    {
        view.rows()[qsizetype(action)]->tap();
        return shownOnTop<HotKeyRecorder>();
    }
    static QStringList boxTexts(const HotKeyRecorder &recorder)
    {
        QStringList texts;
        for (KeyboardKeyBox *box : recorder.keyBoxes()) {
            texts << box->text();
        }
        return texts;
    }
};

TEST(HotKeyView, CombinationTexts)
{
    struct Row {
        const char *name;
        model::HotKeyAction binding;
        const char *text;
    };
    const Row rows[] = {
        {"unbound", binding(HotAction::start, std::nullopt, {}), "No HotKey"},
        {"modifiers without a key", binding(HotAction::start, std::nullopt, {KeyboardModifier::alt}),
            "No HotKey"},
        {"key only", binding(HotAction::start, kUsageK, {}), "K"},
        {"two modifiers",
            binding(HotAction::start, kUsageK, {KeyboardModifier::control, KeyboardModifier::shift}),
            "CTRL SHIFT+K"},
        {"the set's order",
            binding(HotAction::start, kUsageK, {KeyboardModifier::shift, KeyboardModifier::alt}),
            "SHIFT ALT+K"},
        {"unknown code", binding(HotAction::start, 0x00070099, {KeyboardModifier::meta}), "WIN+Unknown"},
        {"unknown code alone", binding(HotAction::start, 12345, {}), "Unknown"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HotKeyView::combinationText(row.binding), QString::fromUtf8(row.text));
    }
}

TEST(HotKeyRecorder, HeldKeysCountForTheirModifierExceptTheKeyItself)
{
    using K = i18n::PhysicalKey;
    const auto u = [](K key) { return static_cast<std::uint32_t>(key); };
    EXPECT_EQ(HotKeyRecorder::heldModifiers({u(K::ShiftRight), u(K::ControlRight), u(K::KeyK)}, u(K::KeyK)),
        (util::OrderedSet<KeyboardModifier> {KeyboardModifier::control, KeyboardModifier::shift}));
    EXPECT_EQ(
        HotKeyRecorder::heldModifiers({u(K::MetaLeft), u(K::AltRight), u(K::CapsLock), u(K::F5)}, u(K::F5)),
        (util::OrderedSet<KeyboardModifier> {
            KeyboardModifier::alt, KeyboardModifier::capsLock, KeyboardModifier::meta}));
    // Both controls held, the key being the left one: the right one still
    // does not make control a modifier of control.
    EXPECT_TRUE(
        HotKeyRecorder::heldModifiers({u(K::ControlLeft), u(K::ControlRight)}, u(K::ControlLeft)).empty());
}

TEST_F(HotKeyPageTest, RowsFollowTheStoredBindings)
{
    HotKeyView *view = openHotKeys();
    ASSERT_NE(view, nullptr);
    QStringList titles;
    for (kit::ListItem *row : view->rows()) {
        titles << row->title();
        EXPECT_EQ(row->tile()->subtitle(), QStringLiteral("No HotKey"));
        // The combination reads as a value: medium body in the primary colour.
        const kit::Theme &theme = kit::themeOf(row);
        const kit::ListItemStyle style = row->tile()->style();
        EXPECT_EQ(style.tile.subtitle, theme.color(colour::Role::primary));
        EXPECT_EQ(style.tile.subtitleText.font(), theme.text.bodyMedium().font());
    }
    EXPECT_EQ(titles,
        QStringList({QStringLiteral("Start/Stop"), QStringLiteral("Show/Hide"), QStringLiteral("Switch mode"),
            QStringLiteral("System proxy"), QStringLiteral("TUN")}));
    store({binding(HotAction::mode, kUsageK, {KeyboardModifier::control, KeyboardModifier::shift}),
        binding(HotAction::tun, kUsageF5, {})});
    EXPECT_TRUE(until([&] { return view->rows()[2]->tile()->subtitle() == QStringLiteral("CTRL SHIFT+K"); }));
    EXPECT_EQ(view->rows()[4]->tile()->subtitle(), QStringLiteral("F5"));
    EXPECT_EQ(view->rows()[0]->tile()->subtitle(), QStringLiteral("No HotKey"));
}

TEST_F(HotKeyPageTest, RecordsACombinationAndStoresItOnConfirm)
{
    HotKeyView *view = openHotKeys();
    ASSERT_NE(view, nullptr);
    // A field behind the dialog holds the focus the recorder must not
    // leave it.
    auto *field = new QLineEdit(view);
    field->show();
    field->setFocus();

    HotKeyRecorder *recorder = openRecorder(*view, HotAction::view);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->dialog()->titleLabel()->text(), QStringLiteral("Show/Hide"));
    ASSERT_NE(recorder->prompt(), nullptr);
    EXPECT_EQ(recorder->prompt()->text(), QStringLiteral("Please press the keyboard."));

    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(boxTexts(*recorder), QStringList {QStringLiteral("B")});

    // Escape is a key like any other and leaves the dialog open.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(boxTexts(*recorder), QStringList {QStringLiteral("ESCAPE")});
    EXPECT_EQ(shownOnTop<HotKeyRecorder>(), recorder);

    // Shift, then Ctrl, then K, held together; the releases keep it.
    QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(boxTexts(*recorder),
        (QStringList {QStringLiteral("CTRL"), QStringLiteral("SHIFT"), QStringLiteral("K")}));
    EXPECT_NE(recorder->findChild<QLabel *>(QStringLiteral("plus")), nullptr);
    EXPECT_TRUE(stored().isEmpty()) << "nothing is stored before Confirm";

    QTest::mouseClick(recorder->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogsClosed());
    const QList<model::HotKeyAction> actions = stored();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.front(),
        binding(HotAction::view, kUsageK, {KeyboardModifier::control, KeyboardModifier::shift}));
    EXPECT_TRUE(until([&] { return view->rows()[1]->tile()->subtitle() == QStringLiteral("CTRL SHIFT+K"); }));

    // Closed, the recorder no longer keeps keys from the window.
    QTest::keyClicks(field, QStringLiteral("c"));
    EXPECT_EQ(field->text(), QStringLiteral("c"));
}

// The modifiers are those the key event reports held: one held down before the recorder opened
// counts, and one let go of while another window had the keyboard (no release came) does not.
TEST_F(HotKeyPageTest, ModifiersAreThoseHeldAsTheKeyGoesDown)
{
    HotKeyView *view = openHotKeys();
    ASSERT_NE(view, nullptr);
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget *focused = QApplication::focusWidget();
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(focused != nullptr ? focused : QApplication::activeWindow(), &event);
    };

    HotKeyRecorder *recorder = openRecorder(*view, HotAction::mode);
    ASSERT_NE(recorder, nullptr);
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(boxTexts(*recorder), (QStringList {QStringLiteral("CTRL"), QStringLiteral("K")}));

    press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(boxTexts(*recorder), QStringList {QStringLiteral("SHIFT")});
    press(Qt::Key_J, Qt::NoModifier);
    EXPECT_EQ(boxTexts(*recorder), QStringList {QStringLiteral("J")});
}

TEST_F(HotKeyPageTest, ConfirmRefusesIncompleteAndConflictingCombinations)
{
    const model::HotKeyAction start
        = binding(HotAction::start, kUsageK, {KeyboardModifier::shift, KeyboardModifier::control});
    store({start});
    HotKeyView *view = openHotKeys();
    ASSERT_NE(view, nullptr);
    struct Row {
        const char *name;
        HotAction action;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *message;
    };
    const Row rows[] = {
        {"a key alone", HotAction::mode, Qt::Key_F5, {}, "Please enter the correct hotkey"},
        {"a modifier alone", HotAction::mode, Qt::Key_Control, {}, "Please enter the correct hotkey"},
        {"another action's combination", HotAction::mode, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier,
            "Hotkey conflict"},
        {"the action's own, unchanged", HotAction::start, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier,
            "Hotkey conflict"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HotKeyRecorder *recorder = openRecorder(*view, row.action);
        ASSERT_NE(recorder, nullptr);
        QTest::keyClick(recorder, row.key, row.modifiers);
        QTest::mouseClick(recorder->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(dialogShown(QStringLiteral("tip|") + QString::fromLatin1(row.message)));
        EXPECT_EQ(stored(), QList<model::HotKeyAction> {start});
        ASSERT_TRUE(pressDialogButton(QStringLiteral("Confirm")));
        ASSERT_TRUE(dialogsClosed());
    }
}

TEST_F(HotKeyPageTest, RemoveClearsAndDismissingStoresNothing)
{
    store({binding(HotAction::proxy, kUsageK, {KeyboardModifier::alt})});
    HotKeyView *view = openHotKeys();
    ASSERT_NE(view, nullptr);

    HotKeyRecorder *recorder = openRecorder(*view, HotAction::proxy);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(boxTexts(*recorder), (QStringList {QStringLiteral("ALT"), QStringLiteral("K")}));
    // A recording dismissed by the scrim stores nothing.
    QTest::keyClick(recorder, Qt::Key_J, Qt::ControlModifier);
    QWidget *scrim = topRoute()->host();
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(4, scrim->height() - 4));
    ASSERT_TRUE(dialogsClosed());
    EXPECT_EQ(stored().front().key, kUsageK);

    recorder = openRecorder(*view, HotAction::proxy);
    ASSERT_NE(recorder, nullptr);
    QTest::mouseClick(recorder->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogsClosed());
    EXPECT_EQ(stored(), QList<model::HotKeyAction> {binding(HotAction::proxy, std::nullopt, {})});
    EXPECT_TRUE(until([&] { return view->rows()[3]->tile()->subtitle() == QStringLiteral("No HotKey"); }));

    recorder = openRecorder(*view, HotAction::proxy);
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(recorder->prompt(), nullptr);
    EXPECT_EQ(recorder->prompt()->text(), QStringLiteral("Please press the keyboard."));
    EXPECT_TRUE(recorder->keyBoxes().isEmpty());
}

} // namespace
} // namespace vantrel::ui::settings::test
