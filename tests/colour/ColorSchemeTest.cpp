// The engine against the reference schemes in tests/fixtures/colour: every
// role of every seed, variant, brightness and contrast level there must be
// the same ARGB value, bit for bit.
#include "colour/ColorScheme.h"
#include "colour/Hct.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

namespace vantrel::colour {
namespace {

// The function-local static parses the file on the first call; later calls return the same object,
// so references into it stay valid across tests. A missing or malformed file makes the parse
// throw, which fails the calling test, and the next caller tries again.
const nlohmann::json &fixture()
{
    static const nlohmann::json json = [] {
        std::ifstream in(VANTREL_FIXTURES_DIR "/colour/schemes.json");
        return nlohmann::json::parse(in);
    }();
    return json;
}

Argb parseArgb(const std::string &hex)
{
    // Reads the text as base 16, so "ff388e3c" becomes 0xFF388E3C. Text without leading hex digits
    // throws instead of giving zero.
    return static_cast<Argb>(std::stoul(hex, nullptr, 16));
}

std::string hexOf(Argb argb)
{
    // No padding is added: an opaque colour prints eight digits, while a zero alpha would print
    // fewer.
    std::ostringstream out;
    out << std::hex << argb;
    return out.str();
}

TEST(ColorScheme, RolesAreTheFixturesRoles)
{
    const auto &roles = fixture().at("roles");
    // Stops the test here, because the loop below indexes the array up to kRoleCount without a
    // bounds check.
    ASSERT_EQ(roles.size(), kRoleCount);
    for (std::size_t i = 0; i < kRoleCount; i++) {
        // Checked in both directions, so the enum's order must be the fixture's order and each
        // name must lead back to its own value.
        EXPECT_EQ(roleName(static_cast<Role>(i)), roles[i].get<std::string>());
        EXPECT_EQ(roleFromName(roles[i].get<std::string>()), static_cast<Role>(i));
    }
    EXPECT_EQ(roleFromName("primaryDim"), std::nullopt);
}

TEST(ColorScheme, EveryRoleOfEveryReferenceSchemeMatches)
{
    const auto &roles = fixture().at("roles");
    int rows = 0;
    int mismatches = 0;
    for (const auto &row : fixture().at("schemes")) {
        const Argb seed = parseArgb(row.at("seed").get<std::string>());
        const auto variant = variantFromName(row.at("variant").get<std::string>());
        // The optional is dereferenced below, so an unknown variant name has to end the test.
        ASSERT_TRUE(variant.has_value()) << row.at("variant");
        const bool dark = row.at("dark").get<bool>();
        const double contrast = row.at("contrast").get<double>();
        const ColorScheme scheme = makeScheme(seed, *variant, dark, contrast);
        const auto &expected = row.at("colours");
        for (std::size_t i = 0; i < kRoleCount; i++) {
            const Argb want = parseArgb(expected[i].get<std::string>());
            // The increment runs only for a differing role. Mismatch 21 is still counted for the
            // final check but no longer printed.
            if (scheme.colors[i] != want && ++mismatches <= 20) {
                ADD_FAILURE() << hexOf(seed) << ' ' << variantName(*variant) << (dark ? " dark" : " light")
                              << " contrast " << contrast << ": " << roles[i].get<std::string>() << " is "
                              << hexOf(scheme.colors[i]) << ", expected " << hexOf(want);
            }
        }
        rows++;
    }
    EXPECT_EQ(mismatches, 0) << "of " << rows * static_cast<int>(kRoleCount) << " roles";
    // An empty or shortened fixture would give no mismatches either; this demands at least 801
    // rows.
    EXPECT_GT(rows, 800);
}

TEST(ColorScheme, SolverMatchesReference)
{
    int mismatches = 0;
    for (const auto &row : fixture().at("hct")) {
        const double hue = row[0].get<double>();
        const double chroma = row[1].get<double>();
        const double tone = row[2].get<double>();
        const Argb want = parseArgb(row[3].get<std::string>());
        const Argb got = solveHct(hue, chroma, tone);
        if (got != want && ++mismatches <= 20) {
            ADD_FAILURE() << "HCT(" << hue << ", " << chroma << ", " << tone << ") is " << hexOf(got)
                          << ", expected " << hexOf(want);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ColorScheme, EverySrgbColourSurvivesTheTripThroughHct)
{
    // Hue and chroma come from CAM16, the way back from the solver: a fault
    // in either moves colours, most of all at the edges of the sRGB cube.
    int moved = 0;
    // Steps of 15 hit both ends, since 255 is 17 times 15. That makes 18 values per channel and
    // 5832 colours, cube corners included.
    for (int red = 0; red < 256; red += 15) {
        for (int green = 0; green < 256; green += 15) {
            for (int blue = 0; blue < 256; blue += 15) {
                const Argb colour = argbFromRgb(red, green, blue);
                const Hct hct = Hct::fromArgb(colour);
                // The colour is solved again from the three doubles alone and must come back
                // exactly, with no tolerance.
                if (Hct::from(hct.hue, hct.chroma, hct.tone).argb != colour && ++moved <= 10) {
                    ADD_FAILURE() << hexOf(colour) << " came back as "
                                  << hexOf(Hct::from(hct.hue, hct.chroma, hct.tone).argb);
                }
            }
        }
    }
    EXPECT_EQ(moved, 0);
}

} // namespace
} // namespace vantrel::colour
