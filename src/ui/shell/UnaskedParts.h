#pragma once

#include "ui/kit/navigation/Route.h"

namespace vantrel::ui::shell {

// The one list of what a road takes away without asking, though the user can type or choose in
// it, each with its reason. Everything else that holds what the user made is asked about.
QList<kit::UnaskedPart> unaskedParts();

} // namespace vantrel::ui::shell
