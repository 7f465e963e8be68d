#pragma once

#include "runtime/SecureConfigCodec.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vantrel::runtime {

// A built-in configuration whose decrypted content has the wrong shape where it matters.
class ConfigTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of the built-in list of remote configuration sources.
struct RemoteConfigSourceEntry {
    QString url;
    // Present only when the entry carries a key that is not blank; trimmed.
    std::optional<QString> encryptionKey;

    bool operator==(const RemoteConfigSourceEntry &) const = default;
};

// Reads the client's built-in configuration ("config.yaml" and its signature "config.sig" in one
// folder) and hands out the panel client's remote configuration sources. A configuration that
// fails a check counts as empty.
class ConfigFileLoader final {
public:
    // The folder that the build packs into the client's resources.
    static QString builtInDir();

    ConfigFileLoader(SecureConfigCodec codec, QString configDir);

    // The decrypted configuration as plain values. Throws only when the envelope file cannot be
    // read; every later failure is written to the console and gives an empty object.
    nlohmann::ordered_json loadConfig() const;
    // Throws ConfigTypeError when the path to the sources is there but of the wrong kind.
    std::vector<RemoteConfigSourceEntry> getRemoteConfigSources() const;

private:
    SecureConfigCodec m_codec;
    QString m_configDir;
};

} // namespace vantrel::runtime
