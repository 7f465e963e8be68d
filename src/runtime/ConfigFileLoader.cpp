/*
 * Loads a signed and encrypted YAML configuration from a folder and extracts a list of remote
 * sources from it. getRemoteConfigSources calls loadConfig, which reads the envelope and signature
 * texts, has the codec verify and decrypt them, and converts the plain YAML into JSON values.
 * Failures after the envelope has been read collapse into an empty object, and so into an empty
 * source list, while a wrong type met on the path to the sources is thrown. Nothing is cached:
 * each call reads and decrypts again.
 */
#include "runtime/ConfigFileLoader.h"

#include "runtime/Encoding.h"
#include "runtime/YamlValues.h"

#include <QDebug>
#include <QFile>

#include <yaml-cpp/yaml.h>

namespace vantrel::runtime {

namespace {

using Json = nlohmann::ordered_json;

// The built-in files are a few kilobytes; anything far larger is not one of them.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            "cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    // The size is checked before readAll, so an oversized file is refused without being loaded
    // into memory.
    if (file.size() > kMaxFileSize) {
        throw std::runtime_error(path.toStdString() + " is too large");
    }
    auto text = decodeUtf8(file.readAll());
    if (!text) {
        throw FormatError("Invalid UTF-8 in " + path.toStdString());
    }
    return *text;
}

Json parsePlainConfig(const QString &text)
{
    YAML::Node root;
    try {
        root = YAML::Load(text.toStdString());
    } catch (const YAML::Exception &error) {
        throw FormatError(error.what());
    }
    // Empty text loads as a null node and counts as a configuration without settings; a list or a
    // scalar at the root is an error instead.
    if (root.IsNull()) {
        return Json::object();
    }
    if (!root.IsMap()) {
        throw ConfigTypeError("the secure config is not a mapping");
    }
    return yamlToJson(root);
}

// nullptr when the key is absent (or null); a type error when present but not an object.
const Json *childObject(const Json &parent, const char *key)
{
    const auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_object()) {
        throw ConfigTypeError(std::string(key) + " is not a mapping");
    }
    return &*it;
}

std::optional<std::string> optionalText(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw ConfigTypeError(std::string("a source's ") + key + " is not text");
    }
    return it->get<std::string>();
}

} // namespace

QString ConfigFileLoader::builtInDir()
{
    return QStringLiteral(":/assets/config");
}

ConfigFileLoader::ConfigFileLoader(SecureConfigCodec codec, QString configDir)
    : m_codec(std::move(codec))
    , m_configDir(std::move(configDir))
{
}

Json ConfigFileLoader::loadConfig() const
{
    // This read stands outside the try block, so an oversized or non-UTF-8 envelope throws to the
    // caller too; the same trouble with the signature file ends in the catch below.
    const QString envelope = readText(m_configDir + QStringLiteral("/config.yaml"));
    try {
        const QString signature = readText(m_configDir + QStringLiteral("/config.sig"));
        return parsePlainConfig(m_codec.verifyAndDecrypt(envelope, signature));
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Error loading secure config file: ")
                + QString::fromUtf8(error.what());
        return Json::object();
    }
}

std::vector<RemoteConfigSourceEntry> ConfigFileLoader::getRemoteConfigSources() const
{
    const Json config = loadConfig();
    // childObject returns pointers into config, so config must stay alive while panel, remote and
    // sources are in use.
    const Json *panel = childObject(config, "v2board");
    const Json *remote = panel ? childObject(*panel, "remote_config") : nullptr;
    if (!remote) {
        return {};
    }
    const auto sources = remote->find("sources");
    if (sources == remote->end() || sources->is_null()) {
        return {};
    }
    if (!sources->is_array()) {
        throw ConfigTypeError("sources is not a list");
    }
    std::vector<RemoteConfigSourceEntry> out;
    for (const Json &entry : *sources) {
        // Entries that are not objects are skipped, but inside an object a url or encryption_key
        // that is not text throws and abandons the whole list.
        if (!entry.is_object()) {
            continue;
        }
        const auto url = optionalText(entry, "url");
        const auto key = optionalText(entry, "encryption_key");
        if (!url || url->empty()) {
            continue;
        }
        RemoteConfigSourceEntry source {QString::fromStdString(*url), std::nullopt};
        // A missing key and a blank one both leave encryptionKey unset: "  abc " is stored as
        // "abc", "   " as no key.
        const QString trimmedKey = key ? QString::fromStdString(*key).trimmed() : QString();
        if (!trimmedKey.isEmpty()) {
            source.encryptionKey = trimmedKey;
        }
        out.push_back(std::move(source));
    }
    return out;
}

} // namespace vantrel::runtime
