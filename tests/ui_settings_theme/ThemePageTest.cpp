// The theme page: the colour grid with adding, deleting, the scheme variant
// and the reset; the theme mode, pure black and the text scale.
#include "ThemeTestSupport.h"

#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Slider.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/kit/page/SmallParts.h"
#include "ui/kit/painted/ColorSchemeBox.h"
#include "ui/kit/painted/Palette.h"
#include "ui/settings/PaletteDialog.h"
#include "ui/settings/PrimaryColorItem.h"

#include <QLabel>

namespace vantrel::ui::settings::test {
namespace {

using std::chrono::milliseconds;

class ThemePageTest : public ThemePagesTest {
protected:
    // Press, hold past the long-press time on virtual time, release.
    void longPress(kit::ColorSchemeBox *box)
    {
        QWidget *card = box->card();
        QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
        app.clock.advance(EffectGestureDetector::kLongPressDelay + milliseconds(1));
        QTest::mouseRelease(card, Qt::LeftButton, {}, card->rect().center());
    }
    void tap(kit::ColorSchemeBox *box)
    {
        QWidget *card = box->card();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    }
    // Opens the palette from the add button, optionally picks on the wheel,
    // and confirms.
    void addThroughPalette(PrimaryColorItem &item, bool pick)
    {
        QTest::mouseClick(item.addButton(), Qt::LeftButton);
        PaletteDialog *palette = shownOnTop<PaletteDialog>();
        ASSERT_NE(palette, nullptr);
        if (pick) {
            // Into the saturation and brightness square, off its centre.
            const QPoint at = palette->palette()->rect().center() + QPoint(20, 10);
            QTest::mouseClick(palette->palette(), Qt::LeftButton, {}, at);
        }
        QTest::mouseClick(palette->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(dialogsClosed());
    }
    static int selectedCount(const PrimaryColorItem &item)
    {
        int selected = 0;
        for (kit::ColorSchemeBox *box : item.entries()) {
            selected += box->isSelected() ? 1 : 0;
        }
        return selected;
    }
};

TEST(PrimaryColorGrid, ColumnsAndEntrySizeFollowTheWidth)
{
    struct Row {
        double width;
        int columns;
        double size;
    };
    for (const Row &row : {Row {300, 4, 63}, Row {200, 3, 56}, Row {96, 3, 64.0 / 3}, Row {400, 5, 67.2}}) {
        SCOPED_TRACE(row.width);
        const PrimaryColorItem::GridGeometry geometry = PrimaryColorItem::gridGeometry(row.width);
        EXPECT_EQ(geometry.columns, row.columns);
        EXPECT_DOUBLE_EQ(geometry.entrySize, row.size);
    }
}

TEST_F(ThemePageTest, FreshConfigurationShowsSystemDefaultsAndAddWithNothingSelected)
{
    ThemeView *view = openTheme();
    ASSERT_NE(view, nullptr);
    PrimaryColorItem &item = *view->primaryColorItem();
    const QList<kit::ColorSchemeBox *> entries = item.entries();
    ASSERT_EQ(entries.size(), 9);
    EXPECT_EQ(selectedCount(item), 0);
    EXPECT_TRUE(item.addButton()->isVisible());
    EXPECT_FALSE(item.resetButton()->isVisible());
    EXPECT_TRUE(item.variantButton()->isVisible());
    EXPECT_EQ(item.variantButton()->text(), QStringLiteral("Content"));
    // Every entry is a square of the grid's size, the add button last.
    const PrimaryColorItem::GridGeometry geometry = PrimaryColorItem::gridGeometry(item.grid()->width());
    const int side = qRound(geometry.entrySize);
    for (EffectGestureDetector *detector : item.detectors()) {
        EXPECT_NEAR(detector->width(), side, 1);
        EXPECT_NEAR(detector->height(), side, 1);
    }
    EXPECT_GT(item.addButton()->geometry().top(), item.detectors().front()->geometry().top());

    // A tap chooses an entry; the first one follows the system.
    tap(entries[2]);
    EXPECT_EQ(theme().primaryColor, 0xFF03A9F4);
    EXPECT_TRUE(entries[2]->isSelected());
    EXPECT_TRUE(item.resetButton()->isVisible());
    tap(entries[0]);
    EXPECT_EQ(theme().primaryColor, std::nullopt);
    EXPECT_TRUE(entries[0]->isSelected());
    EXPECT_EQ(selectedCount(item), 1);
}

// The system entry previews the scheme the window takes when it is chosen: the platform's accent
// as the client read it at start-up (not the built-in blue), in light and in dark.
TEST_F(ThemePageTest, TheSystemEntryPreviewsTheWindowsOwnScheme)
{
    ASSERT_NE(colours.accentColor, colour::kDefaultAccentColor) << "the case needs an accent of its own";
    ThemeView *view = openTheme();
    ASSERT_NE(view, nullptr);
    kit::ColorSchemeBox *system = view->primaryColorItem()->entries().front();
    tap(system);
    ASSERT_EQ(theme().primaryColor, std::nullopt);
    for (const model::ThemeMode mode : {model::ThemeMode::light, model::ThemeMode::dark}) {
        editTheme([mode](model::ThemeProps &props) { props.themeMode = mode; });
        ASSERT_TRUE(
            until([&] { return shell->themeScope().theme().dark() == (mode == model::ThemeMode::dark); }));
        const kit::Theme &window = shell->themeScope().theme();
        const kit::Theme &preview = kit::themeOf(system->swatch());
        for (const colour::Role role :
            {colour::Role::primary, colour::Role::secondary, colour::Role::tertiary}) {
            EXPECT_EQ(preview.color(role), window.color(role))
                << (mode == model::ThemeMode::dark ? "dark" : "light") << " role " << static_cast<int>(role);
        }
    }
}

TEST_F(ThemePageTest, PaletteStoresOpaqueColoursAndRefusesSavedOnes)
{
    ThemeView *view = openTheme();
    ASSERT_NE(view, nullptr);
    PrimaryColorItem &item = *view->primaryColorItem();

    addThroughPalette(item, true);
    std::vector<qint64> saved = theme().primaryColors;
    ASSERT_EQ(saved.size(), 9U);
    EXPECT_EQ(quint64(saved.back()) >> 24, 0xFFU) << std::hex << saved.back();
    EXPECT_NE(saved.back(), 0xFF4A90E2) << "the wheel moved";
    EXPECT_EQ(theme().primaryColor, 0xFF4A90E2) << "adding does not choose";
    EXPECT_EQ(item.entries().size(), 10);

    // The wheel starts from the colour in use: confirmed untouched, a
    // saved colour is refused.
    editTheme([](model::ThemeProps &props) { props.primaryColor = 0xFF795548; });
    addThroughPalette(item, false);
    EXPECT_TRUE(noticeShown(QStringLiteral("Current Color schemes already exists")));
    EXPECT_EQ(theme().primaryColors, saved);

    // An older entry saved without alpha counts as its opaque twin, and
    // still shows.
    editTheme([](model::ThemeProps &props) {
        props.primaryColors.push_back(0x00123456);
        props.primaryColor = 0xFF123456;
    });
    saved = theme().primaryColors;
    ASSERT_TRUE(until([&] { return item.entries().size() == 11; }));
    addThroughPalette(item, false);
    EXPECT_EQ(theme().primaryColors, saved);

    // Cancel adds nothing.
    editTheme([](model::ThemeProps &props) { props.primaryColor = 0xFF00FF00; });
    QTest::mouseClick(item.addButton(), Qt::LeftButton);
    PaletteDialog *palette = shownOnTop<PaletteDialog>();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->previewButton()->text(), QStringLiteral("#00FF00"));
    QTest::mouseClick(palette->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogsClosed());
    EXPECT_EQ(theme().primaryColors, saved);
}

TEST_F(ThemePageTest, DeleteModeDeletesFallsBackAndLeavesOnCancelOrBack)
{
    ThemeView *view = openTheme();
    ASSERT_NE(view, nullptr);
    PrimaryColorItem &item = *view->primaryColorItem();
    editTheme([](model::ThemeProps &props) { props.primaryColor = 0xFF03A9F4; });

    // A long press on the system entry is no delete mode.
    longPress(item.entries()[0]);
    EXPECT_FALSE(item.inDeleteMode());
    EXPECT_EQ(theme().primaryColor, 0xFF03A9F4) << "the release after a long press is no tap";

    // A colour not in use: deleted, the choice stays.
    longPress(item.entries()[1]);
    ASSERT_TRUE(item.inDeleteMode());
    EXPECT_EQ(item.marked(), 0xFF795548);
    EXPECT_TRUE(item.deleteButton()->isVisible());
    EXPECT_TRUE(item.cancelButton()->isVisible());
    EXPECT_FALSE(item.addButton()->isVisible());
    EXPECT_FALSE(item.variantButton()->isVisible());
    EXPECT_FALSE(item.resetButton()->isVisible());
    EXPECT_TRUE(item.detectors()[1]->geometry().contains(item.deleteButton()->geometry().center()));
    QTest::mouseClick(item.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogShown(QStringLiteral("Are you sure you want to delete the current Color schemes?")));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("Confirm")));
    ASSERT_TRUE(dialogsClosed());
    EXPECT_EQ(theme().primaryColors.size(), 7U);
    EXPECT_EQ(theme().primaryColors.front(), 0xFF03A9F4);
    EXPECT_EQ(theme().primaryColor, 0xFF03A9F4);
    EXPECT_FALSE(item.inDeleteMode());

    // The colour in use: the default is not saved, so the system's colour
    // takes over.
    longPress(item.entries()[1]);
    ASSERT_EQ(item.marked(), 0xFF03A9F4);
    QTest::mouseClick(item.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(pressDialogButton(QStringLiteral("Confirm")));
    ASSERT_TRUE(dialogsClosed());
    EXPECT_EQ(theme().primaryColor, std::nullopt);
    EXPECT_EQ(theme().primaryColors.size(), 6U);

    // A cancelled delete keeps delete mode; back then only leaves it.
    longPress(item.entries()[1]);
    ASSERT_TRUE(item.inDeleteMode());
    QTest::mouseClick(item.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(pressDialogButton(QStringLiteral("Cancel")));
    ASSERT_TRUE(dialogsClosed());
    EXPECT_TRUE(item.inDeleteMode());
    EXPECT_EQ(theme().primaryColors.size(), 6U);
    navigator().maybePop();
    ASSERT_TRUE(until([&] { return !item.inDeleteMode(); }));
    EXPECT_EQ(shownOnTop<ThemeView>(), view) << "the page stays open";
    EXPECT_TRUE(item.addButton()->isVisible());

    // The Cancel action and a tap leave it too.
    longPress(item.entries()[2]);
    QTest::mouseClick(item.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(item.inDeleteMode());
    longPress(item.entries()[2]);
    tap(item.entries()[3]);
    EXPECT_FALSE(item.inDeleteMode());
    EXPECT_EQ(theme().primaryColor, theme().primaryColors[2]);

    // Outside delete mode back leaves the page.
    navigator().maybePop();
    ASSERT_TRUE(until([&] { return shownOnTop<tools::ToolsView>() != nullptr; }));
}

TEST_F(ThemePageTest, ResetRestoresTheDefaultsAndHidesItself)
{
    editTheme([](model::ThemeProps &props) {
        props.primaryColors = {0xFF000000};
        props.primaryColor = std::nullopt;
        props.schemeVariant = model::SchemeVariant::neutral;
        props.pureBlack = true;
        props.textScale = {true, 1.2};
    });
    ThemeView *view = openTheme();
    ASSERT_NE(view, nullptr);
    PrimaryColorItem &item = *view->primaryColorItem();
    ASSERT_TRUE(item.resetButton()->isVisible());
    QTest::mouseClick(item.resetButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogShown(QStringLiteral("Make sure to reset")));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("Confirm")));
    ASSERT_TRUE(dialogsClosed());
    const model::ThemeProps now = theme();
    EXPECT_EQ(now.primaryColor, 0xFF4A90E2);
    EXPECT_EQ(now.primaryColors, model::defaultPrimaryColors());
    EXPECT_EQ(now.schemeVariant, model::SchemeVariant::content);
    EXPECT_TRUE(now.pureBlack) << "the rest of the theme stays";
    EXPECT_EQ(now.textScale, (model::TextScale {true, 1.2}));
    EXPECT_FALSE(item.resetButton()->isVisible());
    EXPECT_EQ(item.entries().size(), 9);
}

TEST_F(ThemePageTest, VariantsAreOfferedInOrderAndRecolourTheOpenWindow)
{
    ThemeView *view = openTheme();
    ASSERT_NE(view, nullptr);
    PrimaryColorItem &item = *view->primaryColorItem();
    const QList<kit::ColorSchemeBox *> entries = item.entries();
    const QColor before = shell->themeScope().theme().color(colour::Role::secondary);
    QTest::mouseClick(item.variantButton(), Qt::LeftButton);
    kit::OptionsDialogView *options = shownOnTop<kit::OptionsDialogView>();
    ASSERT_NE(options, nullptr);
    QStringList texts;
    for (QWidget *row : options->rows()) {
        texts << row->accessibleName();
    }
    EXPECT_EQ(texts,
        QStringList({QStringLiteral("TonalSpot"), QStringLiteral("Fidelity"), QStringLiteral("Monochrome"),
            QStringLiteral("Neutral"), QStringLiteral("Vibrant"), QStringLiteral("Expressive"),
            QStringLiteral("Content"), QStringLiteral("Rainbow"), QStringLiteral("FruitSalad")}));
    EXPECT_EQ(options->selected(), 6);
    QTest::mouseClick(options->rows()[4], Qt::LeftButton);
    ASSERT_TRUE(dialogsClosed());
    EXPECT_EQ(theme().schemeVariant, model::SchemeVariant::vibrant);
    EXPECT_EQ(item.variantButton()->text(), QStringLiteral("Vibrant"));
    EXPECT_TRUE(until([&] { return shell->themeScope().theme().color(colour::Role::secondary) != before; }));
    EXPECT_EQ(shownOnTop<ThemeView>(), view);
    EXPECT_EQ(item.entries(), entries) << "the swatches were kept";
}

TEST_F(ThemePageTest, ThemeModeAndPureBlackStoreWhatIsChosen)
{
    ThemeView *view = openTheme();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->modeCards().size(), 3);
    EXPECT_TRUE(view->modeCards()[0]->isSelected());
    QTest::mouseClick(view->modeCards()[2], Qt::LeftButton);
    EXPECT_EQ(theme().themeMode, model::ThemeMode::dark);
    EXPECT_TRUE(view->modeCards()[2]->isSelected());
    EXPECT_FALSE(view->modeCards()[0]->isSelected());
    ASSERT_TRUE(until([&] { return shell->themeScope().theme().dark(); }));
    view->pureBlackRow()->tap();
    EXPECT_TRUE(theme().pureBlack);
    QTest::mouseClick(view->modeCards()[1], Qt::LeftButton);
    EXPECT_EQ(theme().themeMode, model::ThemeMode::light);
    EXPECT_TRUE(theme().pureBlack) << "pure black is kept apart from the mode";
}

TEST_F(ThemePageTest, TextScaleShowsRoundedPercentAndIgnoresInputWhileOff)
{
    ThemeView *view = openTheme();
    ASSERT_NE(view, nullptr);
    for (const auto &[scale, text] : {std::pair {1.0, "100%"}, std::pair {0.8, "80%"},
             std::pair {1.4, "140%"}, std::pair {1.234, "123%"}}) {
        editTheme([scale = scale](model::ThemeProps &props) { props.textScale = {true, scale}; });
        EXPECT_EQ(view->percentLabel()->text(), QString::fromLatin1(text)) << scale;
        EXPECT_DOUBLE_EQ(view->slider()->value(), scale);
    }

    // The pointer reaches whatever sits at the slider's place in its gate.
    kit::ActivateBox *gate = view->sliderGate();
    const auto drag = [&](double fraction) {
        const QPoint at(int(gate->width() * fraction), gate->height() / 2);
        QWidget *target = gate->childAt(at);
        ASSERT_NE(target, nullptr);
        const QPoint local = target->mapFrom(gate, at);
        QTest::mousePress(target, Qt::LeftButton, {}, local);
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
    };

    view->textScaleRow()->tap();
    ASSERT_FALSE(theme().textScale.enable);
    EXPECT_DOUBLE_EQ(theme().textScale.scale, 1.234) << "switching off keeps the factor";
    EXPECT_TRUE(view->sliderMask()->isMasked());
    drag(0.9);
    view->slider()->setFocus();
    QTest::keyClick(view->slider(), Qt::Key_Right);
    QTest::keyClick(view->slider(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(theme().textScale.scale, 1.234);
    EXPECT_DOUBLE_EQ(view->slider()->value(), 1.234);
    EXPECT_EQ(view->percentLabel()->text(), QStringLiteral("123%"));

    view->textScaleRow()->tap();
    ASSERT_TRUE(theme().textScale.enable);
    EXPECT_DOUBLE_EQ(theme().textScale.scale, 1.234);
    EXPECT_FALSE(view->sliderMask()->isMasked());
    drag(0.05);
    EXPECT_LT(theme().textScale.scale, 0.9);
    EXPECT_TRUE(theme().textScale.enable);
    view->slider()->setFocus();
    QTest::keyClick(view->slider(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(theme().textScale.scale, 1.4);
    EXPECT_EQ(view->percentLabel()->text(), QStringLiteral("140%"));
}

} // namespace
} // namespace vantrel::ui::settings::test
