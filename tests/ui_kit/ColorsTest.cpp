/*
 * Checks the colour helpers against fixed values: alpha steps, lightness changes, hex text,
 * blending and the pure black scheme. Each test builds its own colours and shares no state with
 * the others, so they can run in any order. Several inputs are translucent on purpose, because
 * whether a helper keeps, replaces or raises alpha is part of what is being fixed here.
 */
#include "ui/kit/Colors.h"
#include "ui/kit/Theme.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantrel::ui::kit;

namespace {

struct AlphaStep {
    const char *name;
    std::function<QColor(QColor)> apply;
    int alpha;
};

TEST(ColorsTest, OpacityStepsReplaceAlphaAndKeepTheChannels)
{
    // Most values are the percentage of 255, rounded: 30 percent is 76.5 and gives 77. opacity10
    // does not follow this and is 15, not 26.
    const AlphaStep steps[] = {
        {"opacity0", opacity0, 0},
        {"opacity10", opacity10, 15},
        {"opacity15", opacity15, 38},
        {"opacity30", opacity30, 77},
        {"opacity38", opacity38, 97},
        {"opacity50", opacity50, 128},
        {"opacity60", opacity60, 153},
        {"opacity80", opacity80, 204},
    };
    // An input alpha of 40 tells replacing from scaling: opacity50 must give 128, where scaling
    // would give 20.
    const QColor translucentRed(255, 0, 0, 40);
    for (const AlphaStep &step : steps) {
        const QColor result = step.apply(translucentRed);
        EXPECT_EQ(result.alpha(), step.alpha) << step.name;
        // rgb() reports alpha as opaque for both colours, so this compares only the channels.
        EXPECT_EQ(result.rgb(), translucentRed.rgb()) << step.name;
    }
}

TEST(ColorsTest, DarkenAndLightenBounds)
{
    const QColor teal(0, 128, 128, 100);
    EXPECT_EQ(darken(teal, 0), teal);
    EXPECT_EQ(darken(teal, 101), QColor(0, 0, 0, 255)) << "opaque even from a translucent colour";
    EXPECT_EQ(lighten(teal, -5), teal);
    EXPECT_EQ(lighten(teal, 150), QColor(255, 255, 255, 255));

    // Lightness 0.05 lowered by 0.1 stops at 0, and the alpha stays.
    const QColor nearBlack = QColor::fromHslF(0.5f, 0.5f, 0.05f, 0.5f);
    const QColor darkened = darken(nearBlack, 10);
    EXPECT_EQ(darkened.toHsl().lightness(), 0);
    EXPECT_EQ(darkened.alpha(), nearBlack.alpha());

    // Default step is 10 percent of lightness.
    const QColor grey = QColor::fromHslF(0, 0, 0.5f);
    // The step is subtracted from the lightness, not multiplied: 0.5 becomes 0.4, not 0.45. The
    // tolerance absorbs rounding in the conversion.
    EXPECT_NEAR(darken(grey).toHsl().lightnessF(), 0.4, 0.01);
    EXPECT_NEAR(lighten(grey, 25).toHsl().lightnessF(), 0.75, 0.01);
}

TEST(ColorsTest, HexIsSixUpperCaseDigitsWithoutAlpha)
{
    EXPECT_EQ(hex(QColor(0xAB, 0x0C, 0xDE)), QStringLiteral("#AB0CDE"));
    // Small channels keep their leading zero, and an alpha of 0 leaves no trace in the text.
    EXPECT_EQ(hex(QColor(0x0a, 0xbc, 0x01, 0)), QStringLiteral("#0ABC01"));
    EXPECT_EQ(hex(QColor(0, 0, 0)), QStringLiteral("#000000"));
}

TEST(ColorsTest, BlendDarkenMovesTowardWhiteOnDarkAndBlackOnLight)
{
    const QColor colour(100, 100, 100, 100);
    // Half way from 100 to black is 50, while alpha moves half way to 255: 177.5, rounded to 178.
    EXPECT_EQ(blendDarken(colour, false, 0.5), QColor(50, 50, 50, 178));
    EXPECT_EQ(blendDarken(colour, true, 0.5), QColor(178, 178, 178, 178));
    EXPECT_EQ(blendDarken(colour, true, 0), colour);
}

TEST(ColorsTest, PureBlackChangesOnlySurfaceAndSurfaceContainer)
{
    const auto scheme = vantrel::colour::makeScheme(0xFF4A90E2u, vantrel::colour::Variant::tonalSpot, true);
    const auto black = toPureBlack(scheme);
    using vantrel::colour::Role;
    EXPECT_EQ(black[Role::surface], 0xFF000000u);
    EXPECT_EQ(black[Role::surfaceContainer], darken(toQColor(scheme[Role::surfaceContainer]), 5).rgba());
    // Guards the line above, which would also pass if darkening left the colour as it was.
    EXPECT_NE(black[Role::surfaceContainer], scheme[Role::surfaceContainer]);
    // Walks all roles by index, so a role added later is covered as well.
    for (std::size_t i = 0; i < vantrel::colour::kRoleCount; ++i) {
        const auto role = static_cast<Role>(i);
        if (role != Role::surface && role != Role::surfaceContainer) {
            EXPECT_EQ(black[role], scheme[role]) << vantrel::colour::roleName(role);
        }
    }
}

} // namespace
