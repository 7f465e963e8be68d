#pragma once

#include "hub/LogRing.h"
#include "hub/Platform.h"
#include "hub/StartParams.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel::helper {

// Owns the one core the service started (the core slot) and starts only the core beside
// the service whose digest matches the one built in, and only for the client beside the
// service.
class CoreLauncher final {
public:
    CoreLauncher(std::string expectedDigest, std::filesystem::path corePath, std::filesystem::path clientPath,
        LogRing &ring);
    CoreLauncher(const CoreLauncher &) = delete;
    CoreLauncher &operator=(const CoreLauncher &) = delete;

    // Empty on success, else the text the client is given.
    std::string startCore(const StartParams &params);
    std::string stopCore();

    [[nodiscard]] const std::string &expectedDigest() const { return m_expectedDigest; }

private:
    std::string mismatchText(const std::string &computed) const;
    // Empty when every listener the core could connect to on `port` is the client's.
    std::string listenerRefusal(const std::string &port) const;
    void stopLocked();

    const std::string m_expectedDigest;
    const std::filesystem::path m_corePath;
    const std::filesystem::path m_clientPath;
    LogRing &m_ring;
    std::mutex m_mutex; // taken before the ring's lock, never after it
    std::optional<platform::ChildProcess> m_child;
};

} // namespace vantrel::helper
