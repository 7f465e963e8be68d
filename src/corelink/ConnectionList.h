#pragma once

#include "corelink/CoreHandlerInterface.h"
#include "model/CommonRecords.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace vantrel::corelink {

// The core's live connections, read into records beside the event loop (a
// busy core lists thousands once a second); none when the core gave no
// answer, so a caller can keep what it showed. Throws CoreLinkError when the
// answer cannot be read. CoreController::getConnections is this with an
// empty list for no answer.
QCoro::Task<std::optional<QList<model::TrackerInfo>>> tryGetConnections(CoreHandlerInterface &core);

} // namespace vantrel::corelink
