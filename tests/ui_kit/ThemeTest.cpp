#include "ui/kit/Theme.h"
#include "ui/kit/Colors.h"
#include "ui/kit/CommonTheme.h"
#include "ui/kit/Measure.h"
#include "ui/kit/ThemeFromSettings.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QTextLayout>

using namespace vantrel::ui::kit;
namespace kit = vantrel::ui::kit;
using vantrel::colour::Role;

namespace {

vantrel::colour::ColorScheme scheme(bool dark, vantrel::colour::Argb seed = 0xFF4A90E2u)
{
    return vantrel::colour::makeScheme(seed, vantrel::colour::Variant::tonalSpot, dark);
}

TEST(ThemeTest, TypeScaleIsScaledByTheClampedTextScale)
{
    struct Row {
        double requested;
        double applied;
    };
    for (const Row row : {Row {1.0, 1.0}, Row {1.2, 1.2}, Row {0.5, 0.8}, Row {2.0, 1.4}, Row {0.8, 0.8}}) {
        const Theme theme = buildClientTheme(scheme(false), ThemeMode::light, row.requested);
        EXPECT_DOUBLE_EQ(theme.textScale, row.applied) << row.requested;
        EXPECT_DOUBLE_EQ(theme.text.bodyMedium().size, 14 * row.applied);
        EXPECT_DOUBLE_EQ(theme.text.bodyMedium().lineHeight, 20 * row.applied);
        EXPECT_DOUBLE_EQ(theme.text[TextRole::displayLarge].size, 57 * row.applied);
        // Spacing grows half as fast as text.
        EXPECT_DOUBLE_EQ(theme.ap(16), 16 * ((row.applied - 1) * 0.5 + 1));
    }
    EXPECT_EQ(baseTextTheme().labelLarge().weight, 500);
    EXPECT_EQ(baseTextTheme()[TextRole::titleLarge].weight, 400);
}

TEST(ThemeTest, TextStyleHelpers)
{
    const TextStyle plain = baseTextTheme().bodyMedium();
    EXPECT_FALSE(plain.toLight().color.has_value());
    EXPECT_FALSE(plain.toLighter().color.has_value());
    const TextStyle red = plain.withColor(QColor(255, 0, 0));
    EXPECT_EQ(red.toLight().color->alpha(), 204);
    EXPECT_EQ(red.toLighter().color->alpha(), 153);
    EXPECT_EQ(plain.toBold().weight, 700);
    EXPECT_EQ(plain.adjustSize(2).size, 16);
    // Resolves to the installed face, not a fallback.
    EXPECT_EQ(QFontInfo(plain.toJetBrainsMono().font()).family(), QStringLiteral("JetBrains Mono"));
}

TEST(ThemeTest, ClientSchemeTintsContainersAndDropsTheTint)
{
    const Theme light = buildClientTheme(scheme(false), ThemeMode::light, 1);
    const Theme dark = buildClientTheme(scheme(true), ThemeMode::dark, 1);
    const Theme black = buildClientTheme(scheme(true), ThemeMode::pureBlack, 1);

    EXPECT_EQ(light.scheme[Role::surfaceTint] >> 24, 0u);
    // 8 % of the primary over white: a faint tint, lighter than the primary.
    const QColor container = light.color(Role::primaryContainer);
    EXPECT_GT(container.lightness(), 230);
    EXPECT_NE(container, QColor(255, 255, 255));
    EXPECT_LT(dark.color(Role::surface).lightness(), 30);
    EXPECT_EQ(black.color(Role::surface), QColor(0, 0, 0));
    EXPECT_EQ(black.color(Role::background), QColor(0, 0, 0));
    EXPECT_LT(black.color(Role::surfaceContainerHighest).lightness(),
        dark.color(Role::surfaceContainerHighest).lightness());
    EXPECT_TRUE(black.dark());
}

TEST(ThemeTest, SettingsChooseModeSchemeAndTextScale)
{
    using vantrel::model::ThemeMode;
    struct Row {
        const char *name;
        ThemeMode setting;
        bool pureBlack;
        bool platformDark;
        kit::ThemeMode expected;
    };
    const Row rows[] = {
        {"system follows a light platform", ThemeMode::system, false, false, kit::ThemeMode::light},
        {"system follows a dark platform", ThemeMode::system, false, true, kit::ThemeMode::dark},
        {"pure black only when dark", ThemeMode::light, true, true, kit::ThemeMode::light},
        {"dark with pure black", ThemeMode::dark, true, false, kit::ThemeMode::pureBlack},
        {"system dark with pure black", ThemeMode::system, true, true, kit::ThemeMode::pureBlack},
    };
    const vantrel::colour::SystemColourState system {.corePalette = std::nullopt, .accentColor = 0xFF00AA00u};
    for (const Row &row : rows) {
        vantrel::model::ThemeProps settings;
        settings.themeMode = row.setting;
        settings.pureBlack = row.pureBlack;
        const Theme theme = themeFromSettings(settings, system, PlatformLook {.dark = row.platformDark});
        EXPECT_EQ(theme.mode, row.expected) << row.name;
        EXPECT_EQ(theme.scheme.dark, theme.dark()) << row.name;
    }

    vantrel::model::ThemeProps settings;
    const Theme blue = themeFromSettings(settings, system, {});
    settings.primaryColor = 0xFFE24A4A;
    const Theme red = themeFromSettings(settings, system, {});
    EXPECT_NE(red.scheme[Role::primary], blue.scheme[Role::primary]) << "a new seed recolours the theme";
    settings.schemeVariant = vantrel::model::SchemeVariant::monochrome;
    EXPECT_NE(themeFromSettings(settings, system, {}).scheme[Role::primary], red.scheme[Role::primary]);
    settings.primaryColor.reset();
    EXPECT_EQ(themeFromSettings(settings, system, {}).scheme.seed, 0xFF00AA00u) << "no colour: the accent";

    EXPECT_DOUBLE_EQ(themeFromSettings(settings, system, {.dark = false, .textScale = 1.3}).textScale, 1.3);
    settings.textScale = {.enable = true, .scale = 3.0};
    EXPECT_DOUBLE_EQ(themeFromSettings(settings, system, {.dark = false, .textScale = 1.3}).textScale, 1.4);
}

TEST(ThemeTest, CommonThemeKeepsItsFirstColourUntilReplaced)
{
    const Theme light = buildClientTheme(scheme(false), ThemeMode::light, 1);
    Theme changing = light;
    CommonTheme common(changing);
    const QColor first = common.darken2SecondaryContainer();
    changing = buildClientTheme(scheme(false, 0xFFE24A4Au), ThemeMode::light, 1);
    EXPECT_EQ(common.darken2SecondaryContainer(), first);
    EXPECT_EQ(first, blendDarken(light.color(Role::secondaryContainer), false, 0.2));
    EXPECT_NE(CommonTheme(changing).darken2SecondaryContainer(), first);
}

TEST(ThemeTest, MeasureHeightsComeFromTheCacheAtTheirScale)
{
    Measure scaled(baseTextTheme(), 1.2);
    const double height = scaled.bodyMediumHeight();
    // One line of bodyMedium is 20 logical pixels at scale 1.
    EXPECT_DOUBLE_EQ(height, 24);
    EXPECT_EQ(scaled.layoutCount(), 1);
    EXPECT_EQ(scaled.bodyMediumHeight(), height);
    EXPECT_EQ(scaled.layoutCount(), 1) << "the second read must not lay out again";

    Measure plain(baseTextTheme(), 1.0);
    EXPECT_DOUBLE_EQ(plain.bodyMediumHeight(), 20);
    EXPECT_DOUBLE_EQ(plain.labelSmallHeight(), 16);
    EXPECT_DOUBLE_EQ(plain.titleMediumHeight(), 24);
    EXPECT_EQ(plain.layoutCount(), 3);

    // The width is the text's own at the scaled font size.
    const TextStyle style = baseTextTheme().bodyMedium();
    const QSizeF wide = scaled.computeTextSize(QStringLiteral("Wide text"), style);
    const QSizeF narrow = plain.computeTextSize(QStringLiteral("Wide text"), style);
    EXPECT_GT(wide.width(), narrow.width() * 1.1);
}

TEST(ThemeTest, MeasureCountsLinesUpToTheMaximum)
{
    Measure measure(baseTextTheme(), 1.0);
    const TextStyle style = baseTextTheme().bodyMedium();
    EXPECT_DOUBLE_EQ(measure.computeTextSize(QStringLiteral("one\ntwo\nthree"), style).height(), 60);
    EXPECT_DOUBLE_EQ(measure.computeTextSize(QStringLiteral("one\ntwo\nthree"), style, 1).height(), 20);
    const QSizeF rtl = measure.computeTextSize(
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), style, std::nullopt, Qt::RightToLeft);
    EXPECT_GT(rtl.width(), 0);
}

} // namespace
