#pragma once

#include "colour/ColorScheme.h"
#include "ui/kit/TextStyle.h"

#include <optional>

class QLabel;

namespace vantrel::ui::settings {

// Keeps a plain label in a role of the type scale and a colour role
// (on-surface unless given) of whatever theme it sits in.
void followTextStyle(QLabel *label, kit::TextRole role, std::optional<colour::Role> colour = std::nullopt);

} // namespace vantrel::ui::settings
