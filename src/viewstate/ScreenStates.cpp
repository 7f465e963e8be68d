/*
 * Makes transient notices; a fresh id keeps two with equal text unequal.
 */
#include "viewstate/ScreenStates.h"

#include "util/Utils.h"

namespace vantrel::viewstate {

CommonMessage CommonMessage::create(QString text)
{
    // Positional: follows the field order.
    return CommonMessage {
        util::Utils::uuidV4(), std::move(text), std::chrono::milliseconds {3000}, std::nullopt};
}

} // namespace vantrel::viewstate
