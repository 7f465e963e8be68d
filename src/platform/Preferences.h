#pragma once

#include "model/ClashConfig.h"
#include "platform/DesktopPrefsStore.h"

#include <QCoroTask>

#include <optional>

namespace vantrel::platform {

// Typed access to what the preference file keeps for the client itself: the
// core settings of older versions under "clash_config", read once at start-up
// and then removed. Both are JSON texts inside the file's JSON object.
class Preferences final {
public:
    explicit Preferences(DesktopPrefsStore &store = desktopPrefsStore());
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // Nothing when absent; throws model::ReadError when the stored text is
    // not a JSON object or does not read as the settings.
    QCoro::Task<std::optional<model::ClashConfig>> getClashConfig();
    QCoro::Task<> clearClashConfig();
    // Empties the whole store, the panel's keys included.
    QCoro::Task<> clearPreferences();
    bool isInit() const { return true; }

private:
    DesktopPrefsStore &m_store;
};

// The process-wide instance, created on first use.
Preferences &preferences();

} // namespace vantrel::platform
