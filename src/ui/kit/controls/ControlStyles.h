#pragma once

#include "ui/kit/Theme.h"

#include <QColor>
#include <QMarginsF>

namespace vantrel::ui::kit {

// Typed looks of the painted controls, built from the theme. Sizes come from
// the Material 3 component tokens (tokens/versions/v0_192/_md-comp-*.scss of
// @material/web 2.5.0, named beside each builder); radii from the theme's
// shapes. Paint code reads only these.

enum class ButtonKind { text, filled, tonal, outlined };
enum class IconButtonKind { standard, filled, tonal, outlined };
enum class FabSize { small, regular, large };

struct ButtonStyle {
    double height = 40;
    // The square side of an icon-only button; 0 for a labelled one.
    double width = 0;
    double minWidth = 0;
    // Left and right inside the container; a leading icon takes the smaller
    // padding on its side.
    double padding = 24;
    double iconPadding = 16;
    double iconSize = 18;
    double iconGap = 8;
    double radius = 12;
    QColor container;
    QColor content;
    QColor outline;
    double outlineWidth = 0;
    // The outline while hovered or focused, when it changes then.
    QColor activeOutline;
    double activeOutlineWidth = 0;
    // Colours of a selected (toggled on) icon button.
    QColor selectedContainer;
    QColor selectedContent;
    QColor stateLayer;
    QColor focusRing;
    QColor disabledContainer;
    QColor disabledContent;
    QColor disabledOutline;
    // A container that casts a shadow (the floating buttons).
    bool raised = false;
    QColor shadow;
    TextStyle label;
    StateOpacities states;
};

// Switch, radio and check box share one set of colours.
struct SelectionStyle {
    // The square the state layer fills around the mark.
    double stateLayerSize = 40;
    // Switch track and handle.
    double trackWidth = 52;
    double trackHeight = 32;
    double trackOutline = 2;
    double handleOff = 16;
    double handleOn = 24;
    double handlePressed = 28;
    double iconSize = 16;
    // Radio ring and dot, check box circle.
    double radioSize = 20;
    double radioDot = 10;
    double radioRing = 2;
    double checkSize = 18;
    double checkOutline = 2;
    QColor selected;
    QColor onSelected;
    QColor selectedTrack;
    QColor selectedHandle;
    QColor unselectedTrack;
    QColor unselectedHandle;
    QColor unselectedOutline;
    QColor disabled;
    QColor error;
    QColor stateLayerSelected;
    QColor stateLayerUnselected;
    QColor focusRing;
    StateOpacities states;
};

struct TextFieldStyle {
    double height = 56;
    double padding = 16;
    double radius = 12;
    // A filled field shows no outline at rest, only while focused or in error.
    bool filled = true;
    QColor fill;
    QColor disabledFill;
    double outlineWidth = 0;
    double focusOutlineWidth = 1.4;
    double errorOutlineWidth = 1;
    double iconSize = 24;
    double iconGap = 12;
    // Space between the field and its supporting text, and the label's gap
    // cut into the outline.
    double supportingGap = 4;
    double labelGap = 4;
    QColor outline;
    QColor hoverOutline;
    QColor focusOutline;
    QColor errorColor;
    QColor text;
    QColor label;
    QColor focusLabel;
    QColor hint;
    QColor affix;
    QColor supporting;
    QColor icon;
    QColor disabled;
    QColor selection;
    QColor stateLayer;
    TextStyle input;
    TextStyle floatingLabel;
    TextStyle supportingText;
    StateOpacities states;
};

struct SliderStyle {
    double trackHeight = 16;
    double trackRadius = 8;
    double handleHeight = 44;
    // The handle narrows while focused or pressed.
    double handleWidth = 4;
    double handleWidthActive = 2;
    double handleGap = 6;
    double stopDot = 4;
    QColor activeTrack;
    QColor inactiveTrack;
    QColor handle;
    QColor disabled;
    QColor focusRing;
    StateOpacities states;
};

struct ProgressStyle {
    double linearHeight = 4;
    double circularSize = 48;
    double circularWidth = 4;
    double gap = 4;
    QColor indicator;
    QColor track;
};

struct TabBarStyle {
    double height = 48;
    double indicatorHeight = 3;
    double indicatorRadius = 3;
    double tabPadding = 16;
    double minTabWidth = 72;
    QColor background;
    QColor active;
    QColor inactive;
    QColor divider;
    QColor stateLayer;
    QColor focusRing;
    TextStyle label;
    StateOpacities states;
};

struct ListTileStyle {
    double oneLineHeight = 56;
    double twoLineHeight = 72;
    double padding = 16;
    double verticalPadding = 8;
    double iconSize = 24;
    double gap = 16;
    QColor background;
    QColor selectedBackground;
    QColor title;
    QColor subtitle;
    QColor icon;
    QColor stateLayer;
    QColor focusRing;
    QColor disabled;
    TextStyle titleText;
    TextStyle subtitleText;
    StateOpacities states;
};

struct DividerStyle {
    double thickness = 1;
    QColor colour;
};

struct SnackBarStyle {
    double minHeight = 48;
    double radius = 12;
    double padding = 16;
    double actionGap = 8;
    double margin = 16;
    double maxWidth = 600;
    QColor background;
    QColor text;
    QColor action;
    TextStyle message;
    TextStyle actionLabel;
};

struct MenuStyle {
    double itemHeight = 48;
    double padding = 12;
    double radius = 16;
    double verticalPadding = 8;
    double maxHeight = 320;
    QColor background;
    QColor text;
    QColor selected;
    QColor stateLayer;
    QColor shadow;
    TextStyle item;
    StateOpacities states;
};

ButtonStyle buttonStyle(const Theme &theme, ButtonKind kind);
ButtonStyle iconButtonStyle(const Theme &theme, IconButtonKind kind);
ButtonStyle fabStyle(const Theme &theme, FabSize size);
ButtonStyle extendedFabStyle(const Theme &theme);
SelectionStyle selectionStyle(const Theme &theme);
ButtonStyle filterChipStyle(const Theme &theme);
TextFieldStyle textFieldStyle(const Theme &theme);
SliderStyle sliderStyle(const Theme &theme);
ProgressStyle progressStyle(const Theme &theme);
TabBarStyle tabBarStyle(const Theme &theme);
ListTileStyle listTileStyle(const Theme &theme);
DividerStyle dividerStyle(const Theme &theme);
SnackBarStyle snackBarStyle(const Theme &theme);
MenuStyle menuStyle(const Theme &theme);

// A colour at a fraction of its own alpha.
QColor withOpacity(QColor colour, double opacity);

} // namespace vantrel::ui::kit
