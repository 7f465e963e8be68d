#pragma once

#include "model/ClashConfig.h"
#include "model/Config.h"
#include "platform/DesktopPrefsStore.h"
#include "protect/DataProtector.h"

#include <QCoroTask>

#include <optional>

namespace vantrel::platform {

// Typed access to what the preference file keeps for the client itself: the
// app configuration under "config", and the core settings of older versions
// under "clash_config", read once at start-up and then removed. Both are JSON
// texts inside the file's JSON object. Secrets inside the configuration are
// opened when read and sealed when written, through `protector`.
class Preferences final {
public:
    Preferences(DesktopPrefsStore &store, protect::DataProtector &protector);
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // Nothing when absent; throws model::ReadError when the stored text is
    // not a JSON object or does not read as a configuration.
    QCoro::Task<std::optional<model::Config>> getConfig();
    // Start-up's read. An unreadable configuration, or a preference file that
    // could not be read at all, yields the defaults marked corrupt, with the
    // text kept beside the preference file, so that start-up spares the
    // profile files and tells the user. Throws only PathError.
    QCoro::Task<model::ConfigLoad> loadConfig();
    // Always true: a failed write is reported by the store, and the
    // configuration stays in memory for its next write.
    QCoro::Task<bool> saveConfig(model::Config config);

    // Same contract as getConfig.
    QCoro::Task<std::optional<model::ClashConfig>> getClashConfig();
    QCoro::Task<> clearClashConfig();
    // Empties the whole store, the panel's keys included.
    QCoro::Task<> clearPreferences();
    bool isInit() const { return true; }

private:
    void openSecrets(model::Config &config) const;
    void sealSecrets(model::Config &config) const;

    DesktopPrefsStore &m_store;
    protect::DataProtector &m_protector;
};

} // namespace vantrel::platform
