// Pictures to look at, light and dark: the theme page, its delete mode and
// palette, the hotkey page and its recorder.
#include "ThemeTestSupport.h"

#include "support/WidgetShot.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/painted/ColorSchemeBox.h"
#include "ui/kit/painted/Palette.h"
#include "ui/settings/HotKeyRecorder.h"
#include "ui/settings/PaletteDialog.h"
#include "ui/settings/PrimaryColorItem.h"
#include "ui/shell/MainWindow.h"

namespace vantrel::ui::settings::test {
namespace {

class ThemeShotsTest : public ThemePagesTest {
protected:
    void pages(bool dark);
    void shot(const QString &name, bool dark)
    {
        QTest::qWait(20);
        EXPECT_FALSE(vantrel::test::saveWidgetShot(
            shell->window(), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")))
                         .isEmpty());
    }
};

// One client per brightness: each pass starts from a fresh window.
void ThemeShotsTest::pages(bool dark)
{
    app.state->root().configStates().hotKeyActionsProvider().set(
        {model::HotKeyAction {model::HotAction::start, 0x0007000e,
             {model::KeyboardModifier::control, model::KeyboardModifier::shift}},
            model::HotKeyAction {model::HotAction::tun, 0x0007003e, {model::KeyboardModifier::alt}}});
    {
        editTheme([&](model::ThemeProps &theme) {
            theme.themeMode = dark ? model::ThemeMode::dark : model::ThemeMode::light;
            theme.primaryColor = 0xFF03A9F4;
            theme.textScale = {false, 1.1};
        });
        ASSERT_TRUE(until([&] { return shell->themeScope().theme().dark() == dark; }));

        ThemeView *view = openTheme();
        ASSERT_NE(view, nullptr);
        shot(QStringLiteral("settings-theme"), dark);

        PrimaryColorItem &item = *view->primaryColorItem();
        kit::CommonCard *card = item.entries()[3]->card();
        // The old theme fades out over the window for a moment after a
        // switch; the press must reach the swatch.
        ASSERT_TRUE(until([&] {
            QWidget *hit = shell->window().childAt(card->mapTo(&shell->window(), card->rect().center()));
            return hit == card || card->isAncestorOf(hit);
        }));
        QTest::mouseMove(card, card->rect().center());
        QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
        app.clock.advance(EffectGestureDetector::kLongPressDelay + std::chrono::milliseconds(1));
        QTest::mouseRelease(card, Qt::LeftButton, {}, card->rect().center());
        ASSERT_TRUE(item.inDeleteMode());
        shot(QStringLiteral("settings-theme-delete"), dark);
        QTest::mouseClick(item.cancelButton(), Qt::LeftButton);

        QTest::mouseClick(item.addButton(), Qt::LeftButton);
        PaletteDialog *palette = shownOnTop<PaletteDialog>();
        ASSERT_NE(palette, nullptr);
        QTest::mouseClick(
            palette->palette(), Qt::LeftButton, {}, palette->palette()->rect().center() + QPoint(25, -15));
        shot(QStringLiteral("settings-theme-palette"), dark);
        closeAll();

        HotKeyView *hotKeys = openHotKeys();
        ASSERT_NE(hotKeys, nullptr);
        shot(QStringLiteral("settings-hotkeys"), dark);
        hotKeys->rows()[1]->tap();
        HotKeyRecorder *recorder = shownOnTop<HotKeyRecorder>();
        ASSERT_NE(recorder, nullptr);
        shot(QStringLiteral("settings-hotkey-recorder-empty"), dark);
        QTest::keyClick(recorder, Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
        shot(QStringLiteral("settings-hotkey-recorder"), dark);
        closeAll();
    }
}

TEST_F(ThemeShotsTest, ThemeAndHotKeyPagesLight)
{
    pages(false);
}

TEST_F(ThemeShotsTest, ThemeAndHotKeyPagesDark)
{
    pages(true);
}

} // namespace
} // namespace vantrel::ui::settings::test
