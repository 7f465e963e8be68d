#pragma once

#include "model/Enums.h"
#include "ui/kit/Theme.h"

#include <QColor>
#include <QMarginsF>

#include <optional>

namespace vantrel::ui::kit {

// The interaction states a card tells apart. Hover and focus look alike;
// press wins over both.
enum class CardState { idle, hovered, focused, pressed };

// What a card paints in one state: its fill, its border (none for a
// filled card) and the colour of its content.
struct CardLook {
    QColor background;
    std::optional<QColor> border;
    QColor foreground;

    bool operator==(const CardLook &) const = default;
};

// The look of the pressable cards, every (type, selected, state) case
// resolved from the theme once, so paint code only picks an entry.
struct CardStyle {
    double radius = 14;
    double borderWidth = 1;
    double iconSize = 20;
    QColor focusRing;

    CardLook filledSelectedPressed;
    CardLook filledSelected;
    CardLook filledPressed;
    CardLook filledActive;
    CardLook filledIdle;
    CardLook plainSelectedPressed;
    CardLook plainSelectedActive;
    CardLook plainSelectedIdle;
    CardLook plainPressed;
    CardLook plainActive;
    CardLook plainIdle;

    const CardLook &look(model::CommonCardType type, bool selected, CardState state) const;
};

CardStyle cardStyle(const Theme &theme);

// The insets of an info header when none are given: 16 adaptive pixels all
// round.
QMarginsF baseInfoEdgeInsets(const Theme &theme);

} // namespace vantrel::ui::kit
