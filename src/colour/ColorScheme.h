#pragma once

#include "colour/ColourSpace.h"
#include "colour/TonalPalette.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vantrel::colour {

// How a scheme spreads from its seed: which hues and chromas its palettes
// take. Same order as the theme setting's variants.
enum class Variant {
    tonalSpot,
    fidelity,
    monochrome,
    neutral,
    vibrant,
    expressive,
    content,
    rainbow,
    fruitSalad
};

std::string_view variantName(Variant variant);
std::optional<Variant> variantFromName(std::string_view name);

// Every colour role of the scheme. The six key colours come first: they are
// the palettes' own colours, for previews, and not roles a screen paints with.
enum class Role {
    primaryPaletteKeyColor,
    secondaryPaletteKeyColor,
    tertiaryPaletteKeyColor,
    neutralPaletteKeyColor,
    neutralVariantPaletteKeyColor,
    errorPaletteKeyColor,
    background,
    onBackground,
    surface,
    surfaceDim,
    surfaceBright,
    surfaceContainerLowest,
    surfaceContainerLow,
    surfaceContainer,
    surfaceContainerHigh,
    surfaceContainerHighest,
    onSurface,
    surfaceVariant,
    onSurfaceVariant,
    inverseSurface,
    inverseOnSurface,
    outline,
    outlineVariant,
    shadow,
    scrim,
    surfaceTint,
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    primaryFixed,
    primaryFixedDim,
    onPrimaryFixed,
    onPrimaryFixedVariant,
    inversePrimary,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    secondaryFixed,
    secondaryFixedDim,
    onSecondaryFixed,
    onSecondaryFixedVariant,
    tertiary,
    onTertiary,
    tertiaryContainer,
    onTertiaryContainer,
    tertiaryFixed,
    tertiaryFixedDim,
    onTertiaryFixed,
    onTertiaryFixedVariant,
    error,
    onError,
    errorContainer,
    onErrorContainer,
};

inline constexpr std::size_t kRoleCount = static_cast<std::size_t>(Role::onErrorContainer) + 1;

std::string_view roleName(Role role);
std::optional<Role> roleFromName(std::string_view name);

// A finished scheme: one opaque ARGB colour per role.
struct ColorScheme {
    Argb seed = 0xFF000000u;
    Variant variant = Variant::tonalSpot;
    bool dark = false;
    double contrastLevel = 0.0;
    std::array<Argb, kRoleCount> colors {};

    Argb operator[](Role role) const { return colors[static_cast<std::size_t>(role)]; }
    Argb primary() const { return (*this)[Role::primary]; }

    bool operator==(const ColorScheme &) const = default;
};

// The scheme of the seed for a variant and brightness. contrastLevel runs
// from -1 (least) through 0 (standard) to 1 (most). Alpha of the seed is
// ignored. Pure; content and fidelity cost the most, as they walk the whole
// hue circle for their tertiary colour (bench/colour has the figures).
ColorScheme makeScheme(Argb seed, Variant variant, bool dark, double contrastLevel = 0.0);

// The palettes the variant draws from the seed.
CorePalette schemePalettes(const Hct &seed, Variant variant);

} // namespace vantrel::colour
