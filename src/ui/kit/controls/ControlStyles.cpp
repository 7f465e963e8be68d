/*
 * Turns a Theme into plain style structs that hold the sizes, colours and text styles of one
 * control each. A builder starts from the struct's default values, overwrites what the theme
 * decides and returns the result by value, so a later theme change needs a new call. Fields a
 * builder leaves alone keep the header's defaults, and an unset QColor stays invalid. The
 * button-like builders share ButtonStyle and setDisabledColours, whose result some of them then
 * partly override, so the order of those steps matters.
 */
#include "ui/kit/controls/ControlStyles.h"

namespace vantrel::ui::kit {

using colour::Role;

QColor withOpacity(QColor colour, double opacity)
{
    // Scales the colour's existing alpha instead of replacing it: alpha 0.5 at opacity 0.3 gives
    // 0.15, and a fully transparent colour stays transparent.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

namespace {

// What every disabled control shares: onSurface at 12 % for containers and
// at 38 % for content (_md-sys-state.scss).
void setDisabledColours(ButtonStyle &style, const Theme &theme)
{
    const QColor ink = theme.color(Role::onSurface);
    style.disabledContainer = withOpacity(ink, theme.states.disabledContainer);
    style.disabledContent = withOpacity(ink, theme.states.disabled);
    // The outline fades as far as the container does, not as little as the content.
    style.disabledOutline = withOpacity(ink, theme.states.disabledContainer);
}

} // namespace

ButtonStyle buttonStyle(const Theme &theme, ButtonKind kind)
{
    // _md-comp-filled-button.scss, _md-comp-filled-tonal-button.scss,
    // _md-comp-outlined-button.scss, _md-comp-text-button.scss: 40 high,
    // 24 inside (16 beside an icon), 18 icons, 8 between icon and label.
    ButtonStyle style;
    style.height = theme.ap(40);
    style.minWidth = theme.ap(64);
    style.padding = theme.ap(24);
    style.iconPadding = theme.ap(16);
    style.iconSize = theme.ap(18);
    style.iconGap = theme.ap(8);
    // The client's flat, rounded buttons rather than the token's full round.
    style.radius = theme.shapes.button;
    style.label = theme.text.labelLarge();
    style.states = theme.states;
    style.focusRing = theme.color(Role::secondary);
    // Has to come before the kind is applied, because the text and outlined kinds replace the
    // disabled container set here.
    setDisabledColours(style, theme);
    switch (kind) {
    case ButtonKind::filled:
        style.container = theme.color(Role::primary);
        style.content = theme.color(Role::onPrimary);
        break;
    case ButtonKind::tonal:
        style.container = theme.color(Role::secondaryContainer);
        style.content = theme.color(Role::onSecondaryContainer);
        break;
    case ButtonKind::outlined:
        // No container is assigned for this kind, so it stays an invalid QColor; the text kind
        // does the same.
        style.content = theme.color(Role::primary);
        style.outline = theme.color(Role::outline);
        style.outlineWidth = 1;
        // Hover and keyboard focus show on the outline as well as the layer.
        style.activeOutline = theme.color(Role::primary);
        // Thicker than the resting width of 1. Neither outline width goes through theme.ap, unlike
        // the sizes above.
        style.activeOutlineWidth = 1.4;
        break;
    case ButtonKind::text:
        // A text button sits in running content, so it keeps less air.
        style.padding = theme.ap(12);
        // Equal to the plain padding, so a leading icon does not change the inset, while the other
        // kinds go from 24 to 16 beside an icon.
        style.iconPadding = theme.ap(12);
        style.minWidth = theme.ap(48);
        style.content = theme.color(Role::primary);
        style.disabledContainer = Qt::transparent;
        break;
    }
    // With the container cleared, a disabled outlined button is left with its faded outline and
    // content.
    if (kind == ButtonKind::outlined) {
        style.disabledContainer = Qt::transparent;
    }
    // Copied after the switch because content is only known then; any earlier and the layer would
    // get an invalid colour.
    style.stateLayer = style.content;
    return style;
}

ButtonStyle iconButtonStyle(const Theme &theme, IconButtonKind kind)
{
    // _md-comp-icon-button.scss and its filled, tonal and outlined forms:
    // a 40 square, 24 icon, fully round.
    ButtonStyle style;
    style.height = theme.ap(40);
    style.width = style.height;
    // Centres the icon in the square. If theme.ap returned its arguments unchanged, this would be
    // (40 - 24) / 2 = 8.
    style.padding = (style.width - theme.ap(24)) / 2;
    style.iconPadding = style.padding;
    style.iconSize = theme.ap(24);
    // Half the side as corner radius turns the square into a circle.
    style.radius = style.height / 2;
    style.states = theme.states;
    style.focusRing = theme.color(Role::secondary);
    setDisabledColours(style, theme);
    switch (kind) {
    case IconButtonKind::standard:
        style.content = theme.color(Role::onSurfaceVariant);
        // Selecting a standard icon button changes only its content colour, as no selected
        // container is set.
        style.selectedContent = theme.color(Role::primary);
        style.disabledContainer = Qt::transparent;
        break;
    case IconButtonKind::filled:
        style.container = theme.color(Role::primary);
        style.content = theme.color(Role::onPrimary);
        // Filled and tonal buttons look the same selected or not, so the selected pair is copied
        // from the normal one instead of being left invalid.
        style.selectedContainer = style.container;
        style.selectedContent = style.content;
        break;
    case IconButtonKind::tonal:
        style.container = theme.color(Role::secondaryContainer);
        style.content = theme.color(Role::onSecondaryContainer);
        style.selectedContainer = style.container;
        style.selectedContent = style.content;
        break;
    case IconButtonKind::outlined:
        style.content = theme.color(Role::onSurfaceVariant);
        style.outline = theme.color(Role::outline);
        style.outlineWidth = 1;
        // Selection swaps to the inverse pair, so container and content have to change together to
        // stay readable.
        style.selectedContainer = theme.color(Role::inverseSurface);
        style.selectedContent = theme.color(Role::inverseOnSurface);
        style.disabledContainer = Qt::transparent;
        break;
    }
    // Taken from the unselected content; ButtonStyle has no separate layer colour for the selected
    // state.
    style.stateLayer = style.content;
    return style;
}

ButtonStyle fabStyle(const Theme &theme, FabSize size)
{
    // _md-comp-fab-primary(-small|-large).scss: 40 / 56 / 96 squares with
    // small / large / extra-large corners and 24 / 24 / 36 icons.
    ButtonStyle style;
    // The starting values are those of the regular size, so FabSize::regular needs no branch of
    // its own.
    double side = 56;
    double icon = 24;
    double radius = theme.shapes.large;
    if (size == FabSize::small) {
        side = 40;
        radius = theme.shapes.medium;
    } else if (size == FabSize::large) {
        side = 96;
        icon = 36;
        radius = theme.shapes.extraLarge;
    }
    style.height = theme.ap(side);
    style.width = style.height;
    style.iconSize = theme.ap(icon);
    // Whatever the icon leaves of the square is split evenly. Before theme.ap that is (40 - 24) /
    // 2 = 8 for small, (56 - 24) / 2 = 16 for regular and (96 - 36) / 2 = 30 for large.
    style.padding = (style.width - style.iconSize) / 2;
    style.iconPadding = style.padding;
    // Theme shapes are used as they come, while the side and icon size go through theme.ap.
    style.radius = radius;
    style.container = theme.color(Role::primaryContainer);
    style.content = theme.color(Role::onPrimaryContainer);
    style.stateLayer = style.content;
    style.focusRing = theme.color(Role::secondary);
    style.raised = true;
    style.shadow = theme.color(Role::shadow);
    style.label = theme.text.labelLarge();
    style.states = theme.states;
    setDisabledColours(style, theme);
    return style;
}

ButtonStyle extendedFabStyle(const Theme &theme)
{
    // _md-comp-extended-fab-primary.scss: 56 high, 16 inside, 12 between
    // icon and label, large corners.
    ButtonStyle style = fabStyle(theme, FabSize::regular);
    // Clears the inherited square side, since 0 marks a labelled button; minWidth then gives the
    // lower bound.
    style.width = 0;
    style.minWidth = theme.ap(80);
    // Used on a side without an icon; beside the icon the inset drops to 16.
    style.padding = theme.ap(20);
    style.iconPadding = theme.ap(16);
    style.iconGap = theme.ap(12);
    return style;
}

ButtonStyle filterChipStyle(const Theme &theme)
{
    // _md-comp-filter-chip.scss: 32 high, 16 inside (8 beside the check
    // mark), 18 icons; the corner is the client's chip radius.
    ButtonStyle style;
    style.height = theme.ap(32);
    style.padding = theme.ap(16);
    style.iconPadding = theme.ap(8);
    style.iconSize = theme.ap(18);
    style.iconGap = theme.ap(8);
    style.radius = theme.shapes.chip;
    style.content = theme.color(Role::onSurfaceVariant);
    style.outline = theme.color(Role::outlineVariant);
    style.outlineWidth = 1;
    // An unselected chip has an outline but no container; the fill belongs to the selected state
    // alone.
    style.selectedContainer = theme.color(Role::secondaryContainer);
    style.selectedContent = theme.color(Role::onSecondaryContainer);
    style.stateLayer = style.content;
    style.focusRing = theme.color(Role::secondary);
    style.label = theme.text.labelLarge();
    style.states = theme.states;
    setDisabledColours(style, theme);
    // Must follow setDisabledColours, which would otherwise put the faded fill back on a disabled
    // chip.
    style.disabledContainer = Qt::transparent;
    return style;
}

SelectionStyle selectionStyle(const Theme &theme)
{
    // _md-comp-switch.scss, _md-comp-radio-button.scss, _md-comp-checkbox.scss.
    SelectionStyle style;
    // The 2 wide strokes trackOutline, radioRing and checkOutline are not set here and keep their
    // header defaults, so they do not go through theme.ap.
    style.stateLayerSize = theme.ap(40);
    style.trackWidth = theme.ap(52);
    style.trackHeight = theme.ap(32);
    // The handle grows from 16 to 24 when on and to 28 while pressed. In the 32 high track the
    // pressed handle still leaves (32 - 28) / 2 = 2 above and below.
    style.handleOff = theme.ap(16);
    style.handleOn = theme.ap(24);
    style.handlePressed = theme.ap(28);
    style.iconSize = theme.ap(16);
    style.radioSize = theme.ap(20);
    style.radioDot = theme.ap(10);
    style.checkSize = theme.ap(18);
    style.selected = theme.color(Role::primary);
    style.onSelected = theme.color(Role::onPrimary);
    style.selectedTrack = theme.color(Role::primary);
    style.selectedHandle = theme.color(Role::onPrimary);
    style.unselectedTrack = theme.color(Role::surfaceContainerHighest);
    style.unselectedHandle = theme.color(Role::outline);
    style.unselectedOutline = theme.color(Role::onSurfaceVariant);
    // Passed on at the theme colour's own alpha, unlike the disabled colour of a text field or
    // list tile, which is already faded. The opacities travel along in states.
    style.disabled = theme.color(Role::onSurface);
    style.error = theme.color(Role::error);
    style.stateLayerSelected = theme.color(Role::primary);
    style.stateLayerUnselected = theme.color(Role::onSurface);
    style.focusRing = theme.color(Role::secondary);
    style.states = theme.states;
    return style;
}

TextFieldStyle textFieldStyle(const Theme &theme)
{
    // _md-comp-outlined-text-field.scss: 56 high, 16 inside, body-large
    // input, body-small label when it floats and for supporting text. The
    // client fills its fields instead of outlining them: no line at rest, a
    // primary one 1.4 wide while focused, the client's input radius.
    TextFieldStyle style;
    style.height = theme.ap(56);
    style.padding = theme.ap(16);
    style.radius = theme.shapes.input;
    style.filled = true;
    style.fill = theme.color(Role::surfaceContainerHighest);
    // A fixed 0.04 that does not follow the theme's disabledContainer opacity.
    style.disabledFill = withOpacity(theme.color(Role::onSurface), 0.04);
    style.outlineWidth = 0;
    // The three outline widths are fixed numbers that bypass theme.ap, as labelGap does by keeping
    // its default of 4.
    style.focusOutlineWidth = 1.4;
    style.errorOutlineWidth = 1;
    style.iconSize = theme.ap(24);
    style.iconGap = theme.ap(12);
    style.supportingGap = theme.ap(4);
    style.outline = theme.color(Role::outline);
    style.hoverOutline = theme.color(Role::onSurface);
    style.focusOutline = theme.color(Role::primary);
    style.errorColor = theme.color(Role::error);
    style.text = theme.color(Role::onSurface);
    style.label = theme.color(Role::onSurfaceVariant);
    style.focusLabel = theme.color(Role::primary);
    style.hint = theme.color(Role::onSurfaceVariant);
    style.affix = theme.color(Role::onSurfaceVariant);
    style.supporting = theme.color(Role::onSurfaceVariant);
    style.icon = theme.color(Role::onSurfaceVariant);
    // Already faded to the theme's disabled opacity, so applying that opacity again while painting
    // would dim it twice.
    style.disabled = withOpacity(theme.color(Role::onSurface), theme.states.disabled);
    // Translucent, so that what lies beneath the selection still shows through.
    style.selection = withOpacity(theme.color(Role::primary), 0.3);
    style.stateLayer = theme.color(Role::onSurface);
    style.input = theme.text[TextRole::bodyLarge];
    style.floatingLabel = theme.text.bodySmall();
    style.supportingText = theme.text.bodySmall();
    style.states = theme.states;
    return style;
}

SliderStyle sliderStyle(const Theme &theme)
{
    // The client's slider look: a 16 high track and a 44 high bar of a
    // handle that is 4 wide, 2 while focused or pressed, with a 6 gap
    // between handle and track.
    SliderStyle style;
    style.trackHeight = theme.ap(16);
    // Follows the track height to keep the ends fully round: a height of 16 gives 8. It has to be
    // set after trackHeight.
    style.trackRadius = style.trackHeight / 2;
    style.handleHeight = theme.ap(44);
    // Handle widths, gap and stop dot are fixed numbers, while track and handle heights go through
    // theme.ap.
    style.handleWidth = 4;
    style.handleWidthActive = 2;
    style.handleGap = 6;
    style.stopDot = 4;
    style.activeTrack = theme.color(Role::primary);
    style.inactiveTrack = theme.color(Role::secondaryContainer);
    style.handle = theme.color(Role::primary);
    // Not faded yet; the opacities in states come with it.
    style.disabled = theme.color(Role::onSurface);
    style.focusRing = theme.color(Role::secondary);
    style.states = theme.states;
    return style;
}

ProgressStyle progressStyle(const Theme &theme)
{
    // _md-comp-linear-progress-indicator.scss (4 high) and
    // _md-comp-circular-progress-indicator.scss (48 across, 4 wide).
    ProgressStyle style;
    // Line widths stay fixed and only the circle's diameter goes through theme.ap. The gap field
    // keeps its default of 4.
    style.linearHeight = 4;
    style.circularSize = theme.ap(48);
    style.circularWidth = 4;
    style.indicator = theme.color(Role::primary);
    style.track = theme.color(Role::secondaryContainer);
    return style;
}

TabBarStyle tabBarStyle(const Theme &theme)
{
    // _md-comp-primary-navigation-tab.scss: 48 high, a 3 high indicator in
    // the primary colour under the active label.
    TabBarStyle style;
    style.height = theme.ap(48);
    // Fixed at 3, the same as the default indicatorRadius, which is not set here.
    style.indicatorHeight = 3;
    style.tabPadding = theme.ap(16);
    style.minTabWidth = theme.ap(72);
    style.background = theme.color(Role::surface);
    style.active = theme.color(Role::primary);
    style.inactive = theme.color(Role::onSurfaceVariant);
    style.divider = theme.color(Role::outlineVariant);
    style.stateLayer = theme.color(Role::onSurface);
    style.focusRing = theme.color(Role::secondary);
    style.label = theme.text.titleSmall();
    style.states = theme.states;
    return style;
}

ListTileStyle listTileStyle(const Theme &theme)
{
    // _md-comp-list.scss: 56 / 72 high rows, 16 inside, 24 icons.
    ListTileStyle style;
    style.oneLineHeight = theme.ap(56);
    style.twoLineHeight = theme.ap(72);
    style.padding = theme.ap(16);
    style.verticalPadding = theme.ap(8);
    style.iconSize = theme.ap(24);
    style.gap = theme.ap(16);
    // An unselected row paints no colour of its own, so the surface behind it shows.
    style.background = Qt::transparent;
    style.selectedBackground = theme.color(Role::secondaryContainer);
    style.title = theme.color(Role::onSurface);
    style.subtitle = theme.color(Role::onSurfaceVariant);
    style.icon = theme.color(Role::onSurfaceVariant);
    style.stateLayer = theme.color(Role::onSurface);
    style.focusRing = theme.color(Role::secondary);
    // One faded colour for the whole disabled row, with its alpha already applied.
    style.disabled = withOpacity(theme.color(Role::onSurface), theme.states.disabled);
    style.titleText = theme.text[TextRole::bodyLarge];
    style.subtitleText = theme.text.bodyMedium();
    style.states = theme.states;
    return style;
}

DividerStyle dividerStyle(const Theme &theme)
{
    // _md-comp-divider.scss.
    return DividerStyle {1, theme.color(Role::outlineVariant)};
}

SnackBarStyle snackBarStyle(const Theme &theme)
{
    // _md-comp-snackbar.scss: inverse surface, body-medium message,
    // label-large action in the inverse primary; the corner is the client's.
    SnackBarStyle style;
    // Only the minimum height is set here; maxWidth keeps its default of 600 and does not go
    // through theme.ap.
    style.minHeight = theme.ap(48);
    style.radius = theme.shapes.snackBar;
    style.padding = theme.ap(16);
    style.actionGap = theme.ap(8);
    style.margin = theme.ap(16);
    style.background = theme.color(Role::inverseSurface);
    style.text = theme.color(Role::inverseOnSurface);
    style.action = theme.color(Role::inversePrimary);
    style.message = theme.text.bodyMedium();
    style.actionLabel = theme.text.labelLarge();
    return style;
}

MenuStyle menuStyle(const Theme &theme)
{
    // _md-comp-menu.scss: 48 high items, 12 inside, surface container.
    MenuStyle style;
    style.itemHeight = theme.ap(48);
    style.padding = theme.ap(12);
    style.radius = theme.shapes.menu;
    style.verticalPadding = theme.ap(8);
    // DropdownMenu::place caps the list at this height. Taking the numbers as written, six items
    // need 2 * 8 + 6 * 48 = 304 and fit, while seven need 352 and scroll.
    style.maxHeight = theme.ap(320);
    style.background = theme.color(Role::surfaceContainer);
    style.text = theme.color(Role::onSurface);
    style.selected = theme.color(Role::secondaryContainer);
    style.stateLayer = theme.color(Role::onSurface);
    style.shadow = theme.color(Role::shadow);
    style.item = theme.text[TextRole::bodyLarge];
    style.states = theme.states;
    return style;
}

} // namespace vantrel::ui::kit
