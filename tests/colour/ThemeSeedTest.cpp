// Which colour seeds the scheme, case by case, seen in the scheme's primary
// colour; and how the system colours are read at start-up.
#include "colour/ThemeSeed.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vantrel::colour {
namespace {

constexpr Argb kGiven = 0xFFD32F2Fu; // red
constexpr Argb kConfigured = 0xFF388E3Cu; // green
constexpr Argb kAccent = 0xFFFF9800u; // orange

// Gives equal palettes on each call, so a test can take its expected tones from one call and hand
// another to the code under test.
CorePalette bluePalette()
{
    const TonalPalette blue = TonalPalette::fromHueAndChroma(265, 40);
    const TonalPalette grey = TonalPalette::fromHueAndChroma(265, 4);
    return {blue, blue, blue, grey, grey, TonalPalette::fromHueAndChroma(25, 84)};
}

// One row of the priority table. The request is filled by position: dark, the given colour, then
// ignoreConfig. The configured value is 64 bits wide because a stored number may exceed an ARGB
// value.
struct SeedCase {
    const char *name;
    SeedRequest request;
    std::optional<std::int64_t> configured;
    bool systemPalette;
    Argb expectedSeed;
};

TEST(ThemeSeed, FirstApplicableSourceSeedsThePrimaryColour)
{
    // The palette supplies a different seed by brightness: tone 40 for a light scheme, tone 80 for
    // a dark one.
    const Argb paletteLight = bluePalette().primary.tone(40);
    const Argb paletteDark = bluePalette().primary.tone(80);
    // The rows walk down the order of sources: given colour, configured colour unless ignored,
    // palette tone, accent colour. In the last row 0x1FF388E3C loses everything above 32 bits and
    // becomes 0xFF388E3C, which is kConfigured.
    const SeedCase cases[] = {
        {"given colour beats everything", {false, kGiven, false}, kConfigured, true, kGiven},
        {"given colour with ignoreConfig", {true, kGiven, true}, kConfigured, true, kGiven},
        {"configured colour beats the system", {false, std::nullopt, false}, kConfigured, true, kConfigured},
        {"configured colour in dark", {true, std::nullopt, false}, kConfigured, false, kConfigured},
        {"ignoreConfig passes over it to the palette, light tone 40", {false, std::nullopt, true},
            kConfigured, true, paletteLight},
        {"ignoreConfig passes over it to the palette, dark tone 80", {true, std::nullopt, true}, kConfigured,
            true, paletteDark},
        {"no configured colour: palette, dark tone 80", {true, std::nullopt, false}, std::nullopt, true,
            paletteDark},
        {"no palette: accent colour", {true, std::nullopt, false}, std::nullopt, false, kAccent},
        {"ignoreConfig without palette: accent colour", {false, std::nullopt, true}, kConfigured, false,
            kAccent},
        {"configured value read as 32-bit ARGB", {false, std::nullopt, false}, 0x1'FF38'8E3CLL, false,
            kConfigured},
    };
    for (const SeedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each row, so a palette from an earlier row can't linger. The accent is
        // set even where a higher source should win, to prove that it is passed over.
        SystemColourState system;
        system.accentColor = kAccent;
        if (c.systemPalette) {
            system.corePalette = bluePalette();
        }
        EXPECT_EQ(chooseSeed(c.request, c.configured, system), c.expectedSeed);
        // Runs the same choice through the whole scheme, which must carry the request's brightness
        // and the primary that the expected seed yields under the same variant.
        const ColorScheme scheme = seededScheme(c.request, c.configured, Variant::content, system);
        EXPECT_EQ(scheme.dark, c.request.dark);
        EXPECT_EQ(scheme.primary(), makeScheme(c.expectedSeed, Variant::content, c.request.dark).primary());
        // The candidates are far apart, so a wrong pick shows in the primary.
        for (const Argb other : {kGiven, kConfigured, kAccent, paletteLight, paletteDark}) {
            // The expected seed is itself one of the five candidates, so it is left out of the
            // comparison.
            if (other != c.expectedSeed) {
                EXPECT_NE(scheme.primary(), makeScheme(other, Variant::content, c.request.dark).primary());
            }
        }
    }
}

TEST(ThemeSeed, AccentColourBeforeStartUpIsAnError)
{
    // A default state stands for system colours that were never read. With no given or configured
    // colour the choice gets as far as the accent, and there it throws.
    const SystemColourState notRead;
    EXPECT_THROW(chooseSeed({}, std::nullopt, notRead), std::logic_error);
    // Earlier sources do not need it.
    EXPECT_EQ(chooseSeed({false, kGiven, false}, std::nullopt, notRead), kGiven);
    // The configured colour settles the choice before the missing accent is looked at.
    EXPECT_EQ(chooseSeed({}, kConfigured, notRead), kConfigured);
}

// A system whose two answers are set by the test. A failure flag wins over a stored value, so a
// row can offer a colour and still have the call throw.
class ScriptedSystem final : public SystemColours {
public:
    std::optional<CorePalette> palette;
    std::optional<Argb> accent;
    bool paletteFails = false;
    bool accentFails = false;

    std::optional<CorePalette> corePalette() override
    {
        if (paletteFails) {
            throw std::runtime_error("no palette service");
        }
        return palette;
    }
    std::optional<Argb> accentColor() override
    {
        if (accentFails) {
            throw std::runtime_error("no accent service");
        }
        return accent;
    }
};

TEST(ThemeSeed, SystemColoursAreReadWithoutFailing)
{
    struct Case {
        const char *name;
        bool hasPalette;
        std::optional<Argb> accent;
        bool paletteFails;
        bool accentFails;
        bool expectPalette;
        Argb expectAccent;
    };
    // In the third row the palette call throws and the offered accent is lost too, leaving the
    // default. In the fourth the accent call throws after the palette was read, so the palette is
    // kept and only the accent falls back.
    const Case cases[] = {
        {"both offered", true, kAccent, false, false, true, kAccent},
        {"nothing offered", false, std::nullopt, false, false, false, kDefaultAccentColor},
        {"palette fails", true, kAccent, true, false, false, kDefaultAccentColor},
        {"accent fails after the palette", true, kAccent, false, true, true, kDefaultAccentColor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSystem system;
        if (c.hasPalette) {
            system.palette = bluePalette();
        }
        system.accent = c.accent;
        system.paletteFails = c.paletteFails;
        system.accentFails = c.accentFails;
        // Exceptions from the system must end inside this call; one that escaped would fail the
        // test here.
        const SystemColourState state = readSystemColours(system);
        EXPECT_EQ(state.corePalette.has_value(), c.expectPalette);
        EXPECT_EQ(state.requireAccentColor(), c.expectAccent);
    }

    // A platform that offers nothing: the default accent seeds the scheme.
    ScriptedSystem silent;
    // Both optionals are empty and neither call throws, so the fallback here comes from absence,
    // not from failure.
    const SystemColourState state = readSystemColours(silent);
    EXPECT_EQ(state.corePalette, std::nullopt);
    // Without a configured colour or a palette, the default accent is the last source left.
    EXPECT_EQ(chooseSeed({true, std::nullopt, false}, std::nullopt, state), kDefaultAccentColor);
}

} // namespace
} // namespace vantrel::colour
