#pragma once

#include "colour/Hct.h"

namespace vantrel::colour {

// Dark yellow-greens read as bile or mould to most people; schemes that take
// a colour from elsewhere than the seed lift such a colour to a lighter tone.
bool isDisliked(const Hct &hct);
Hct fixIfDisliked(const Hct &hct);

} // namespace vantrel::colour
