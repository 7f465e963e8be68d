/*
 * Turns a seed colour, a variant, a brightness and a contrast level into one colour per role.
 * schemePalettes() derives six palettes from the seed and variant; the kRoles table says which
 * palette a role draws from, what it is drawn on and how much contrast it needs there.
 * SchemeBuilder then solves the tones: tone() starts from baseTone() and corrects it through
 * singleTone() or pairTone(), which call tone() again for the background. Role and Variant values
 * index the tables directly, so the order of names and rules must follow the enums.
 */
#include "colour/ColorScheme.h"

#include "colour/Contrast.h"
#include "colour/Dislike.h"
#include "colour/Temperature.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace vantrel::colour {

namespace {

constexpr std::array<std::string_view, 9> kVariantNames {"tonalSpot", "fidelity", "monochrome", "neutral",
    "vibrant", "expressive", "content", "rainbow", "fruitSalad"};

constexpr std::array<std::string_view, kRoleCount> kRoleNames {"primaryPaletteKeyColor",
    "secondaryPaletteKeyColor", "tertiaryPaletteKeyColor", "neutralPaletteKeyColor",
    "neutralVariantPaletteKeyColor", "errorPaletteKeyColor", "background", "onBackground", "surface",
    "surfaceDim", "surfaceBright", "surfaceContainerLowest", "surfaceContainerLow", "surfaceContainer",
    "surfaceContainerHigh", "surfaceContainerHighest", "onSurface", "surfaceVariant", "onSurfaceVariant",
    "inverseSurface", "inverseOnSurface", "outline", "outlineVariant", "shadow", "scrim", "surfaceTint",
    "primary", "onPrimary", "primaryContainer", "onPrimaryContainer", "primaryFixed", "primaryFixedDim",
    "onPrimaryFixed", "onPrimaryFixedVariant", "inversePrimary", "secondary", "onSecondary",
    "secondaryContainer", "onSecondaryContainer", "secondaryFixed", "secondaryFixedDim", "onSecondaryFixed",
    "onSecondaryFixedVariant", "tertiary", "onTertiary", "tertiaryContainer", "onTertiaryContainer",
    "tertiaryFixed", "tertiaryFixedDim", "onTertiaryFixed", "onTertiaryFixedVariant", "error", "onError",
    "errorContainer", "onErrorContainer"};

// ---- Palettes ---------------------------------------------------------------

// The hue turned by the rotation of the band of hues the seed falls in.
double rotatedHue(double sourceHue, std::span<const double> breakpoints, std::span<const double> rotations)
{
    const std::size_t bands = std::min(breakpoints.size() - 1, rotations.size());
    double rotation = sourceHue;
    for (std::size_t i = 0; i < bands; i++) {
        // The lower bound belongs to the band, the upper one to the next: with the vibrant
        // secondary turns hue 61 lies in the band from 61 to 101 and turns by 10 to 71, while 60.9
        // still turns by 15.
        if (sourceHue >= breakpoints[i] && sourceHue < breakpoints[i + 1]) {
            rotation = sanitizeDegrees(rotations[i]);
            break;
        }
    }
    return sanitizeDegrees(sourceHue + rotation);
}

constexpr std::array<double, 9> kExpressiveBands {0, 21, 51, 121, 151, 191, 271, 321, 360};
constexpr std::array<double, 9> kExpressiveSecondaryTurns {45, 95, 45, 20, 45, 90, 45, 45, 45};
constexpr std::array<double, 9> kExpressiveTertiaryTurns {120, 120, 20, 45, 20, 15, 20, 120, 120};
constexpr std::array<double, 9> kVibrantBands {0, 41, 61, 101, 131, 181, 251, 301, 360};
constexpr std::array<double, 9> kVibrantSecondaryTurns {18, 15, 10, 12, 15, 18, 15, 12, 12};
constexpr std::array<double, 9> kVibrantTertiaryTurns {35, 30, 20, 25, 30, 35, 30, 25, 25};

// Built on first use and shared by every variant, since the error colours do not depend on the
// seed.
const TonalPalette &errorPalette()
{
    static const TonalPalette palette = TonalPalette::fromHueAndChroma(25.0, 84.0);
    return palette;
}

// ---- Roles ------------------------------------------------------------------

enum class PaletteId { primary, secondary, tertiary, neutral, neutralVariant, error };

// The contrast ratio a role needs against its background, at the contrast
// levels -1, 0, 0.5 and 1, interpolated in between.
struct Curve {
    double low = 0;
    double normal = 0;
    double medium = 0;
    double high = 0;

    // Levels beyond -1 and 1 give the end values. Between the fixed points the value runs
    // straight: {3, 4.5, 7, 11} gives 3.75 at -0.5, 5.75 at 0.25 and 9 at 0.75. baseTone() uses
    // the same curve for surface tones, where the four numbers are tones instead of ratios.
    double at(double level) const
    {
        if (level <= -1.0) {
            return low;
        }
        if (level < 0.0) {
            return lerp(low, normal, (level - (-1)) / 1);
        }
        if (level < 0.5) {
            return lerp(normal, medium, (level - 0) / 0.5);
        }
        if (level < 1.0) {
            return lerp(medium, high, (level - 0.5) / 0.5);
        }
        return high;
    }
};

constexpr Curve kTextCurve {4.5, 7, 11, 21};
constexpr Curve kSubtleTextCurve {3, 4.5, 7, 11};
constexpr Curve kAccentCurve {3, 4.5, 7, 7};
// A ratio of 1 holds between any two tones, so at level 0 the background check leaves a
// container's base tone alone; the demand only begins above 0, with 2 at level 0.25.
constexpr Curve kContainerCurve {1, 1, 3, 4.5};

// What a role is drawn on. The highest surface is the dimmest surface in
// light schemes and the brightest in dark ones.
enum class On { nothing, highestSurface, role };

// Two roles that keep at least 10 tones apart, e.g. a colour and its
// container. `nearer` keeps the first nearer the background; `lighter` keeps
// it the lighter of the two. Pairs that stay together move into the same
// side of the mid-tones.
enum class Polarity { nearer, lighter };
struct Pair {
    Role a;
    Role b;
    Polarity polarity;
    bool stayTogether;
};
constexpr double kPairDelta = 10.0;

// How one role gets its tone. `on` decides which other fields count: with On::nothing the base
// tone is final, and curve and pair are ignored. A pair takes precedence over secondBackground,
// which only singleTone() reads.
struct RoleRule {
    PaletteId palette;
    bool isBackground = false;
    On on = On::nothing;
    Role background = Role::background; // when on == On::role
    std::optional<Role> secondBackground;
    Curve curve {};
    std::optional<Pair> pair;
};

constexpr RoleRule plain(PaletteId palette, bool isBackground = false)
{
    return {palette, isBackground, On::nothing, Role::background, std::nullopt, Curve {}, std::nullopt};
}

constexpr RoleRule over(PaletteId palette, Role background, Curve curve)
{
    return {palette, false, On::role, background, std::nullopt, curve, std::nullopt};
}

constexpr RoleRule overFixed(PaletteId palette, Role dim, Role fixed, Curve curve)
{
    return {palette, false, On::role, dim, fixed, curve, std::nullopt};
}

constexpr RoleRule onSurface(
    PaletteId palette, Curve curve, bool isBackground = false, std::optional<Pair> pair = std::nullopt)
{
    return {palette, isBackground, On::highestSurface, Role::background, std::nullopt, curve, pair};
}

// Both members carry the same pair in kRoles, so pairTone() reaches the same two tones whichever
// of them is asked for first. The accent is the one pushed away when the two come too close.
constexpr Pair accentPair(Role container, Role accent)
{
    return {container, accent, Polarity::nearer, false};
}
// Being the lighter one, the fixed colour is nearer the background in light schemes and farther
// from it in dark ones; stayTogether keeps both on one side of the mid-tones.
constexpr Pair fixedPair(Role fixed, Role dim)
{
    return {fixed, dim, Polarity::lighter, true};
}

using P = PaletteId;
using R = Role;

// One row per role; specOf() looks rows up by position. Leaving a row out still compiles: the rows
// after it move up by one and the last role falls back to a default rule. Backgrounds must not
// form a cycle, because tone() follows them recursively, for example from onPrimary to primary to
// the highest surface.
constexpr std::array<RoleRule, kRoleCount> kRoles {
    plain(P::primary),
    plain(P::secondary),
    plain(P::tertiary),
    plain(P::neutral),
    plain(P::neutralVariant),
    plain(P::error),
    plain(P::neutral, true), // background
    over(P::neutral, R::background, {3, 3, 4.5, 7}),
    plain(P::neutral, true), // surface
    plain(P::neutral, true),
    plain(P::neutral, true),
    plain(P::neutral, true),
    plain(P::neutral, true),
    plain(P::neutral, true),
    plain(P::neutral, true),
    plain(P::neutral, true), // surfaceContainerHighest
    onSurface(P::neutral, kTextCurve),
    plain(P::neutralVariant, true), // surfaceVariant
    onSurface(P::neutralVariant, kSubtleTextCurve),
    plain(P::neutral, true), // inverseSurface
    over(P::neutral, R::inverseSurface, kTextCurve),
    onSurface(P::neutralVariant, {1.5, 3, 4.5, 7}), // outline
    onSurface(P::neutralVariant, kContainerCurve),
    plain(P::neutral), // shadow
    plain(P::neutral), // scrim
    plain(P::primary, true), // surfaceTint
    onSurface(P::primary, kAccentCurve, true, accentPair(R::primaryContainer, R::primary)),
    over(P::primary, R::primary, kTextCurve),
    onSurface(P::primary, kContainerCurve, true, accentPair(R::primaryContainer, R::primary)),
    over(P::primary, R::primaryContainer, kSubtleTextCurve),
    onSurface(P::primary, kContainerCurve, true, fixedPair(R::primaryFixed, R::primaryFixedDim)),
    onSurface(P::primary, kContainerCurve, true, fixedPair(R::primaryFixed, R::primaryFixedDim)),
    overFixed(P::primary, R::primaryFixedDim, R::primaryFixed, kTextCurve),
    overFixed(P::primary, R::primaryFixedDim, R::primaryFixed, kSubtleTextCurve),
    over(P::primary, R::inverseSurface, kAccentCurve), // inversePrimary
    onSurface(P::secondary, kAccentCurve, true, accentPair(R::secondaryContainer, R::secondary)),
    over(P::secondary, R::secondary, kTextCurve),
    onSurface(P::secondary, kContainerCurve, true, accentPair(R::secondaryContainer, R::secondary)),
    over(P::secondary, R::secondaryContainer, kSubtleTextCurve),
    onSurface(P::secondary, kContainerCurve, true, fixedPair(R::secondaryFixed, R::secondaryFixedDim)),
    onSurface(P::secondary, kContainerCurve, true, fixedPair(R::secondaryFixed, R::secondaryFixedDim)),
    overFixed(P::secondary, R::secondaryFixedDim, R::secondaryFixed, kTextCurve),
    overFixed(P::secondary, R::secondaryFixedDim, R::secondaryFixed, kSubtleTextCurve),
    onSurface(P::tertiary, kAccentCurve, true, accentPair(R::tertiaryContainer, R::tertiary)),
    over(P::tertiary, R::tertiary, kTextCurve),
    onSurface(P::tertiary, kContainerCurve, true, accentPair(R::tertiaryContainer, R::tertiary)),
    over(P::tertiary, R::tertiaryContainer, kSubtleTextCurve),
    onSurface(P::tertiary, kContainerCurve, true, fixedPair(R::tertiaryFixed, R::tertiaryFixedDim)),
    onSurface(P::tertiary, kContainerCurve, true, fixedPair(R::tertiaryFixed, R::tertiaryFixedDim)),
    overFixed(P::tertiary, R::tertiaryFixedDim, R::tertiaryFixed, kTextCurve),
    overFixed(P::tertiary, R::tertiaryFixedDim, R::tertiaryFixed, kSubtleTextCurve),
    onSurface(P::error, kAccentCurve, true, accentPair(R::errorContainer, R::error)),
    over(P::error, R::error, kTextCurve),
    onSurface(P::error, kContainerCurve, true, accentPair(R::errorContainer, R::error)),
    over(P::error, R::errorContainer, kSubtleTextCurve),
};

const RoleRule &specOf(Role role)
{
    return kRoles[static_cast<std::size_t>(role)];
}

// The palettes of the last few seeds and variants. The interface asks for
// the same seed in both brightnesses and again for each preview, and the
// palettes are most of the work (content and fidelity walk the whole hue
// circle for their tertiary colour).
const CorePalette &cachedPalettes(const Hct &seed, Variant variant)
{
    struct Entry {
        Argb rgb;
        Variant variant;
        CorePalette palettes;
    };
    thread_local std::array<std::optional<Entry>, 8> recent;
    thread_local std::size_t nextSlot = 0;
    const Argb rgb = seed.argb & 0xFFFFFFu; // alpha plays no part
    for (const auto &entry : recent) {
        if (entry && entry->rgb == rgb && entry->variant == variant) {
            return entry->palettes;
        }
    }
    // Slots are refilled in turn and a hit does not renew its slot: the ninth new combination of
    // seed and variant replaces the first. The returned reference is good only until its slot is
    // refilled.
    auto &slot = recent[nextSlot];
    nextSlot = (nextSlot + 1) % recent.size();
    slot = Entry {rgb, variant, schemePalettes(seed, variant)};
    return slot->palettes;
}

// Resolves the tones of one scheme. Each role's tone is worked out once:
// the roles lean on each other's tones (a foreground on its background),
// and without the memo the same backgrounds would be solved again and again.
class SchemeBuilder final {
public:
    SchemeBuilder(const Hct &source, Variant variant, bool dark, double contrastLevel)
        : m_source(source)
        , m_variant(variant)
        , m_dark(dark)
        , m_contrast(contrastLevel)
        , m_palettes(cachedPalettes(source, variant))
    {
        // NaN marks a tone not yet worked out; 0 cannot, as it is a real tone, black.
        m_tones.fill(std::numeric_limits<double>::quiet_NaN());
    }

    Argb colour(Role role) { return palette(specOf(role).palette).tone(tone(role)); }

private:
    const TonalPalette &palette(PaletteId id) const
    {
        switch (id) {
        case PaletteId::primary:
            return m_palettes.primary;
        case PaletteId::secondary:
            return m_palettes.secondary;
        case PaletteId::tertiary:
            return m_palettes.tertiary;
        case PaletteId::neutral:
            return m_palettes.neutral;
        case PaletteId::neutralVariant:
            return m_palettes.neutralVariant;
        case PaletteId::error:
            break;
        }
        return m_palettes.error;
    }

    bool isFidelity() const { return m_variant == Variant::fidelity || m_variant == Variant::content; }
    bool isMonochrome() const { return m_variant == Variant::monochrome; }
    double pick(double light, double dark) const { return m_dark ? dark : light; }

    double baseTone(Role role) const;
    double tone(Role role);
    double pairTone(Role role, const RoleRule &rule);
    // Takes the role's base tone and returns it corrected; the background's tone is looked up
    // inside.
    double singleTone(const RoleRule &rule, double bgTone);
    Role backgroundOf(const RoleRule &rule) const
    {
        if (rule.on == On::highestSurface) {
            // The hardest surface for a foreground to stand out from: dark text that reaches its
            // ratio on surfaceDim reaches it on every lighter surface too.
            return m_dark ? Role::surfaceBright : Role::surfaceDim;
        }
        return rule.background;
    }

    Hct m_source;
    Variant m_variant;
    bool m_dark;
    double m_contrast;
    // A copy, because a later scheme may refill the cache slot it came from.
    CorePalette m_palettes;
    std::array<double, kRoleCount> m_tones {};
};

// Walks the tones away from the starting one until the palette's chroma is
// reached, or the chroma stops growing: fidelity containers keep the
// seed's colourfulness where the palette allows it.
double desiredChromaTone(double hue, double chroma, double tone, bool byDecreasingTone)
{
    // `answer` moves one tone per step, while `closest` only decides whether to go on. A tone that
    // already holds the wanted chroma is returned unchanged.
    double answer = tone;
    Hct closest = Hct::from(hue, chroma, tone);
    if (closest.chroma < chroma) {
        double chromaPeak = closest.chroma;
        while (closest.chroma < chroma) {
            answer += byDecreasingTone ? -1.0 : 1.0;
            const Hct candidate = Hct::from(hue, chroma, answer);
            // The chroma has dropped below its best so far: the walk ends here and returns this
            // tone, one step beyond the peak.
            if (chromaPeak > candidate.chroma) {
                break;
            }
            if (std::abs(candidate.chroma - chroma) < 0.4) {
                break;
            }
            if (std::abs(candidate.chroma - chroma) < std::abs(closest.chroma - chroma)) {
                closest = candidate;
            }
            chromaPeak = std::max(chromaPeak, candidate.chroma);
        }
    }
    return answer;
}

// The tone a role asks for before contrast is checked.
double SchemeBuilder::baseTone(Role role) const
{
    const bool mono = isMonochrome();
    switch (role) {
    case R::primaryPaletteKeyColor:
        // A key colour role shows its palette's own key colour, so its tone comes from the palette
        // and ignores brightness and contrast level.
        return m_palettes.primary.keyColor().tone;
    case R::secondaryPaletteKeyColor:
        return m_palettes.secondary.keyColor().tone;
    case R::tertiaryPaletteKeyColor:
        return m_palettes.tertiary.keyColor().tone;
    case R::neutralPaletteKeyColor:
        return m_palettes.neutral.keyColor().tone;
    case R::neutralVariantPaletteKeyColor:
        return m_palettes.neutralVariant.keyColor().tone;
    case R::errorPaletteKeyColor:
        return m_palettes.error.keyColor().tone;
    case R::background:
    case R::surface:
        return pick(98, 6);
    case R::onBackground:
    case R::onSurface:
        return pick(10, 90);
    case R::surfaceDim:
        // Here the curve yields a tone: a light surfaceDim stays at 87 up to level 0, is 83.5 at
        // 0.25 and sinks to 75 at 1, while a dark one stays at 6.
        return m_dark ? 6 : Curve {87, 87, 80, 75}.at(m_contrast);
    case R::surfaceBright:
        return m_dark ? Curve {24, 24, 29, 34}.at(m_contrast) : 98;
    case R::surfaceContainerLowest:
        return m_dark ? Curve {4, 4, 2, 0}.at(m_contrast) : 100;
    case R::surfaceContainerLow:
        return (m_dark ? Curve {10, 10, 11, 12} : Curve {96, 96, 96, 95}).at(m_contrast);
    case R::surfaceContainer:
        return (m_dark ? Curve {12, 12, 16, 20} : Curve {94, 94, 92, 90}).at(m_contrast);
    case R::surfaceContainerHigh:
        return (m_dark ? Curve {17, 17, 21, 25} : Curve {92, 92, 88, 85}).at(m_contrast);
    case R::surfaceContainerHighest:
        return (m_dark ? Curve {22, 22, 26, 30} : Curve {90, 90, 84, 80}).at(m_contrast);
    case R::surfaceVariant:
        return pick(90, 30);
    case R::onSurfaceVariant:
        return pick(30, 80);
    case R::inverseSurface:
        return pick(20, 90);
    case R::inverseOnSurface:
        return pick(95, 20);
    case R::outline:
        return pick(50, 60);
    case R::outlineVariant:
        return pick(80, 30);
    case R::shadow:
    case R::scrim:
        return 0;
    case R::surfaceTint:
        return pick(40, 80);
    case R::primary:
        return mono ? pick(0, 100) : pick(40, 80);
    case R::onPrimary:
        return mono ? pick(90, 10) : pick(100, 20);
    case R::primaryContainer:
        if (isFidelity()) {
            // Fidelity and content start the container from the seed's own tone, in light and dark
            // alike; pairTone() may still move it.
            return m_source.tone;
        }
        return mono ? pick(25, 85) : pick(90, 30);
    case R::onPrimaryContainer:
        if (isFidelity()) {
            // Works from the container's base tone, which contrast may still move; singleTone()
            // checks the result again against the container's final tone.
            return contrast::foregroundTone(baseTone(R::primaryContainer), 4.5);
        }
        return mono ? pick(100, 0) : pick(30, 90);
    case R::primaryFixed:
        return mono ? 40.0 : 90.0;
    case R::primaryFixedDim:
        return mono ? 30.0 : 80.0;
    case R::onPrimaryFixed:
        return mono ? 100.0 : 10.0;
    case R::onPrimaryFixedVariant:
        return mono ? 90.0 : 30.0;
    case R::inversePrimary:
        return pick(80, 40);
    case R::secondary:
        return pick(40, 80);
    case R::onSecondary:
        return mono ? pick(100, 10) : pick(100, 20);
    case R::secondaryContainer:
        if (mono) {
            return pick(85, 30);
        }
        if (!isFidelity()) {
            return pick(90, 30);
        }
        // Light schemes walk down from 90 and dark ones up from 30, so both leave the extremes,
        // where little chroma is possible, towards the middle.
        return desiredChromaTone(
            m_palettes.secondary.hue(), m_palettes.secondary.chroma(), pick(90, 30), !m_dark);
    case R::onSecondaryContainer:
        if (mono) {
            return pick(10, 90);
        }
        if (!isFidelity()) {
            return pick(30, 90);
        }
        return contrast::foregroundTone(baseTone(R::secondaryContainer), 4.5);
    case R::secondaryFixed:
        return mono ? 80.0 : 90.0;
    case R::secondaryFixedDim:
        return mono ? 70.0 : 80.0;
    case R::onSecondaryFixed:
        return 10.0;
    case R::onSecondaryFixedVariant:
        return mono ? 25.0 : 30.0;
    case R::tertiary:
        return mono ? pick(25, 90) : pick(40, 80);
    case R::onTertiary:
        return mono ? pick(90, 10) : pick(100, 20);
    case R::tertiaryContainer:
        if (mono) {
            return pick(49, 60);
        }
        if (!isFidelity()) {
            return pick(90, 30);
        }
        // Only the tone of the adjusted colour is used; hue and chroma still come from the
        // tertiary palette when the role is drawn.
        return fixIfDisliked(m_palettes.tertiary.hctAt(m_source.tone)).tone;
    case R::onTertiaryContainer:
        if (mono) {
            return pick(100, 0);
        }
        if (!isFidelity()) {
            return pick(30, 90);
        }
        return contrast::foregroundTone(baseTone(R::tertiaryContainer), 4.5);
    case R::tertiaryFixed:
        return mono ? 40.0 : 90.0;
    case R::tertiaryFixedDim:
        return mono ? 30.0 : 80.0;
    case R::onTertiaryFixed:
        return mono ? 100.0 : 10.0;
    case R::onTertiaryFixedVariant:
        return mono ? 90.0 : 30.0;
    case R::error:
        return pick(40, 80);
    case R::onError:
        return pick(100, 20);
    case R::errorContainer:
        return pick(90, 30);
    case R::onErrorContainer:
        return mono ? pick(10, 90) : pick(30, 90);
    }
    return 50;
}

double SchemeBuilder::tone(Role role)
{
    // The reference stays valid while the calls below fill in other roles, since the array never
    // moves its elements.
    double &memo = m_tones[static_cast<std::size_t>(role)];
    if (!std::isnan(memo)) {
        return memo;
    }
    const RoleRule &rule = specOf(role);
    if (rule.on == On::nothing) {
        memo = baseTone(role);
    } else if (rule.pair) {
        memo = pairTone(role, rule);
    } else {
        memo = singleTone(rule, baseTone(role));
    }
    return memo;
}

// A role with a background of its own: raise the contrast to what the curve
// asks, keep backgrounds out of the mid-tones, and with two backgrounds find
// a tone that stands out from both.
double SchemeBuilder::singleTone(const RoleRule &rule, double answer)
{
    const double bgTone = tone(backgroundOf(rule));
    const double desiredRatio = rule.curve.at(m_contrast);
    // Below level 0 the base tone is always replaced. The curve then asks for less than normal,
    // which a base tone may meet already, and it would then stay as strong as at level 0.
    if (contrast::ratioOfTones(bgTone, answer) < desiredRatio || m_contrast < 0) {
        answer = contrast::foregroundTone(bgTone, desiredRatio);
    }
    // Tones 50 to 59 are too dark for dark text and too light for light text.
    if (rule.isBackground && 50 <= answer && answer < 60) {
        answer = contrast::ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;
    }
    if (!rule.secondBackground) {
        return answer;
    }

    const double bgTone1 = bgTone;
    const double bgTone2 = tone(*rule.secondBackground);
    const double upper = std::max(bgTone1, bgTone2);
    const double lower = std::min(bgTone1, bgTone2);
    if (contrast::ratioOfTones(upper, answer) >= desiredRatio
        && contrast::ratioOfTones(lower, answer) >= desiredRatio) {
        return answer;
    }
    // Lighter than the lighter background, or darker than the darker one, is enough for both: the
    // other background is then farther away still.
    const double lightOption = contrast::lighter(upper, desiredRatio);
    const double darkOption = contrast::darker(lower, desiredRatio);
    if (contrast::tonePrefersLightForeground(bgTone1) || contrast::tonePrefersLightForeground(bgTone2)) {
        // lighter() and darker() answer with a negative number when the ratio cannot be reached;
        // light text then falls back to 100 and dark text to 0.
        return lightOption < 0 ? 100 : lightOption;
    }
    // Dark text is preferred from here on; light is taken only when it alone reaches the ratio.
    const bool onlyLight = lightOption != -1 && darkOption == -1;
    if (onlyLight) {
        return lightOption;
    }
    return darkOption < 0 ? 0 : darkOption;
}

// Two roles that must stay kPairDelta apart: both are first brought to their
// contrast against the shared background, then the farther one is pushed
// away from the nearer, and neither may rest in the mid-tones.
double SchemeBuilder::pairTone(Role role, const RoleRule &rule)
{
    const Pair &pair = *rule.pair;
    // Light schemes have light backgrounds, so there the lighter member is the nearer one; dark
    // schemes turn this round. With fixed 90 and dim 80, light takes 90 as the nearer and dark
    // takes 80.
    const bool aIsNearer = pair.polarity == Polarity::nearer || !m_dark;
    const Role nearer = aIsNearer ? pair.a : pair.b;
    const Role farther = aIsNearer ? pair.b : pair.a;
    // The direction away from the background: up in dark schemes, down in light ones. Multiplying
    // a difference by it makes a gap in the right direction positive for both.
    const double expansionDir = m_dark ? 1 : -1;
    // baseTone() and not tone(): asking tone() for either member would lead back here without end.
    double nTone = baseTone(nearer);
    double fTone = baseTone(farther);

    const double bgTone = tone(backgroundOf(rule));
    const double nContrast = specOf(nearer).curve.at(m_contrast);
    const double fContrast = specOf(farther).curve.at(m_contrast);
    if (contrast::ratioOfTones(bgTone, nTone) < nContrast || m_contrast < 0) {
        nTone = contrast::foregroundTone(bgTone, nContrast);
    }
    if (contrast::ratioOfTones(bgTone, fTone) < fContrast || m_contrast < 0) {
        fTone = contrast::foregroundTone(bgTone, fContrast);
    }

    // In a dark scheme 85 and 88 become 85 and 95. With 95 and 97 the farther one is first pushed
    // to 105, cut to 100, and then the nearer one is pulled back to 90.
    if ((fTone - nTone) * expansionDir < kPairDelta) {
        fTone = clamp(0, 100, nTone + kPairDelta * expansionDir);
        if ((fTone - nTone) * expansionDir < kPairDelta) {
            nTone = clamp(0, 100, fTone - kPairDelta * expansionDir);
        }
    }

    // The nearer member lands on the edge of the mid-tones that lies away from the background, and
    // the farther one keeps its distance beyond it: a light pair of 55 and 45 becomes 49 and 39, a
    // dark one of 55 and 65 becomes 60 and 70.
    const auto leaveMidTonesTogether = [&] {
        if (expansionDir > 0) {
            nTone = 60;
            fTone = std::max(fTone, nTone + kPairDelta * expansionDir);
        } else {
            nTone = 49;
            fTone = std::min(fTone, nTone + kPairDelta * expansionDir);
        }
    };
    if (50 <= nTone && nTone < 60) {
        leaveMidTonesTogether();
    } else if (50 <= fTone && fTone < 60) {
        if (pair.stayTogether) {
            leaveMidTonesTogether();
        } else {
            // The farther one moves on in its own direction, so the gap can only grow: a dark pair
            // of 40 and 52 becomes 40 and 60.
            fTone = expansionDir > 0 ? 60 : 49;
        }
    }
    return role == nearer ? nTone : fTone;
}

} // namespace

// The value must be one of the enumerators, as it is used as an index unchecked. The returned view
// refers to a string literal and stays valid.
std::string_view variantName(Variant variant)
{
    return kVariantNames[static_cast<std::size_t>(variant)];
}

// The reverse of variantName(): the position of the match is the enum value. The comparison is
// exact, including case, and an unknown or empty name gives nullopt.
std::optional<Variant> variantFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kVariantNames.size(); i++) {
        if (kVariantNames[i] == name) {
            return static_cast<Variant>(i);
        }
    }
    return std::nullopt;
}

std::string_view roleName(Role role)
{
    return kRoleNames[static_cast<std::size_t>(role)];
}

std::optional<Role> roleFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kRoleNames.size(); i++) {
        if (kRoleNames[i] == name) {
            return static_cast<Role>(i);
        }
    }
    return std::nullopt;
}

// Depends on the seed and variant alone: brightness and contrast play no part, which is what lets
// cachedPalettes() reuse the result for both brightnesses.
CorePalette schemePalettes(const Hct &seed, Variant variant)
{
    const double hue = seed.hue;
    const double chroma = seed.chroma;
    const auto palette = [](double h, double c) { return TonalPalette::fromHueAndChroma(h, c); };
    switch (variant) {
    case Variant::content:
    case Variant::fidelity: {
        const ColourTemperature temperature(seed);
        const Hct tertiary
            = variant == Variant::content ? temperature.analogous(3, 6)[2] : temperature.complement();
        // The two chroma terms meet at 64: below it half is larger, so 48 gives 24, and above it
        // the fixed cut of 32 is milder, so 80 gives 48. The neutrals keep an eighth, the second
        // with 4 added: 6 and 10 for a seed chroma of 48.
        return {palette(hue, chroma), palette(hue, std::max(chroma - 32.0, chroma * 0.5)),
            TonalPalette::fromHct(fixIfDisliked(tertiary)), palette(hue, chroma / 8.0),
            palette(hue, (chroma / 8.0) + 4.0), errorPalette()};
    }
    case Variant::fruitSalad:
        return {palette(sanitizeDegrees(hue - 50.0), 48.0), palette(sanitizeDegrees(hue - 50.0), 36.0),
            palette(hue, 36.0), palette(hue, 10.0), palette(hue, 16.0), errorPalette()};
    case Variant::monochrome:
        // With chroma 0 the hue has no effect; only the error palette keeps its colour.
        return {palette(hue, 0.0), palette(hue, 0.0), palette(hue, 0.0), palette(hue, 0.0), palette(hue, 0.0),
            errorPalette()};
    case Variant::neutral:
        return {palette(hue, 12.0), palette(hue, 8.0), palette(hue, 16.0), palette(hue, 2.0),
            palette(hue, 2.0), errorPalette()};
    case Variant::rainbow:
        return {palette(hue, 48.0), palette(hue, 16.0), palette(sanitizeDegrees(hue + 60.0), 24.0),
            palette(hue, 0.0), palette(hue, 0.0), errorPalette()};
    case Variant::expressive:
        // For hue 130 the primary lands on 370, so 10; the band from 121 to 151 turns the
        // secondary by 20 to 150 and the tertiary by 45 to 175; the neutrals sit at 145.
        return {palette(sanitizeDegrees(hue + 240), 40),
            palette(rotatedHue(hue, kExpressiveBands, kExpressiveSecondaryTurns), 24.0),
            palette(rotatedHue(hue, kExpressiveBands, kExpressiveTertiaryTurns), 32.0),
            palette(sanitizeDegrees(hue + 15), 8), palette(sanitizeDegrees(hue + 15), 12), errorPalette()};
    case Variant::vibrant:
        return {palette(hue, 200.0), palette(rotatedHue(hue, kVibrantBands, kVibrantSecondaryTurns), 24.0),
            palette(rotatedHue(hue, kVibrantBands, kVibrantTertiaryTurns), 32.0), palette(hue, 10),
            palette(hue, 12), errorPalette()};
    case Variant::tonalSpot:
        break;
    }
    return {palette(hue, 36.0), palette(hue, 16.0), palette(sanitizeDegrees(hue + 60.0), 24.0),
        palette(hue, 6.0), palette(hue, 8.0), errorPalette()};
}

// Contrast levels beyond -1 and 1 are stored as given but solve like the end values.
ColorScheme makeScheme(Argb seed, Variant variant, bool dark, double contrastLevel)
{
    ColorScheme scheme;
    scheme.seed = seed;
    scheme.variant = variant;
    scheme.dark = dark;
    scheme.contrastLevel = contrastLevel;
    // One builder for all roles, so they share its memo of tones; the loop may take them in any
    // order, since tone() resolves a background on demand.
    SchemeBuilder builder(Hct::fromArgb(seed), variant, dark, contrastLevel);
    for (std::size_t i = 0; i < kRoleCount; i++) {
        scheme.colors[i] = builder.colour(static_cast<Role>(i));
    }
    return scheme;
}

} // namespace vantrel::colour
