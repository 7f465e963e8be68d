#pragma once

#include <QLoggingCategory>

namespace vantrel::ui::panel {

Q_DECLARE_LOGGING_CATEGORY(lcOnlineSupport)

} // namespace vantrel::ui::panel
