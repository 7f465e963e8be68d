#include "platform/desktop/JsonFileRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace vantrel::platform {

namespace {

using Json = nlohmann::json;

QString keyText(const std::string &key)
{
    return QString::fromStdString(key);
}

bool sameKey(const std::string &stored, const QString &key)
{
    return keyText(stored).compare(key, Qt::CaseInsensitive) == 0;
}

// Windows keeps the spelling of the first write and finds a key in any case;
// so does this file.
Json::iterator findKey(Json &keys, const QString &key)
{
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (sameKey(it.key(), key)) {
            return it;
        }
    }
    return keys.end();
}

Json::const_iterator findValue(const Json &values, const QString &name)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (keyText(it.key()).compare(name, Qt::CaseInsensitive) == 0) {
            return it;
        }
    }
    return values.end();
}

Json encode(const RegistryValue &value)
{
    if (const auto *text = std::get_if<QString>(&value)) {
        return Json {{"type", "string"}, {"data", text->toStdString()}};
    }
    return Json {{"type", "binary"}, {"data", std::get<QByteArray>(value).toBase64().toStdString()}};
}

std::optional<RegistryValue> decode(const Json &stored)
{
    if (!stored.is_object() || !stored.contains("data") || !stored["data"].is_string()) {
        return std::nullopt;
    }
    const auto data = QByteArray::fromStdString(stored["data"].get<std::string>());
    if (stored.value("type", std::string()) == "binary") {
        return RegistryValue(QByteArray::fromBase64(data));
    }
    return RegistryValue(QString::fromUtf8(data));
}

} // namespace

JsonFileRegistry::JsonFileRegistry(QString filePath)
    : m_filePath(std::move(filePath))
{
}

Json JsonFileRegistry::load() const
{
    QFile file(m_filePath);
    if (!file.exists()) {
        return Json::object();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw RegistryError(
            "cannot read " + m_filePath.toStdString() + ": " + file.errorString().toStdString());
    }
    const QByteArray text = file.readAll();
    Json keys = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!keys.is_object()) {
        throw RegistryError("the registry file " + m_filePath.toStdString() + " is damaged");
    }
    for (const auto &[key, values] : keys.items()) {
        if (!values.is_object()) {
            throw RegistryError("the registry file " + m_filePath.toStdString() + " is damaged at " + key);
        }
    }
    return keys;
}

void JsonFileRegistry::save(const Json &keys) const
{
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        throw RegistryError(
            "cannot write " + m_filePath.toStdString() + ": " + file.errorString().toStdString());
    }
    file.write(QByteArray::fromStdString(keys.dump(2)));
    if (!file.commit()) {
        throw RegistryError(
            "cannot write " + m_filePath.toStdString() + ": " + file.errorString().toStdString());
    }
}

std::optional<RegistryValue> JsonFileRegistry::value(const QString &key, const QString &name) const
{
    Json keys = load();
    const auto found = findKey(keys, key);
    if (found == keys.end()) {
        return std::nullopt;
    }
    const auto stored = findValue(*found, name);
    if (stored == found->end()) {
        return std::nullopt;
    }
    return decode(*stored);
}

void JsonFileRegistry::setValue(const QString &key, const QString &name, const RegistryValue &value)
{
    Json keys = load();
    auto found = findKey(keys, key);
    if (found == keys.end()) {
        keys[key.toStdString()] = Json::object();
        found = findKey(keys, key);
    }
    const auto stored = findValue(*found, name);
    const std::string valueName = stored == found->end() ? name.toStdString() : stored.key();
    (*found)[valueName] = encode(value);
    save(keys);
}

bool JsonFileRegistry::deleteValue(const QString &key, const QString &name)
{
    Json keys = load();
    const auto found = findKey(keys, key);
    if (found == keys.end()) {
        return false;
    }
    const auto stored = findValue(*found, name);
    if (stored == found->end()) {
        return false;
    }
    found->erase(stored.key());
    save(keys);
    return true;
}

bool JsonFileRegistry::deleteTree(const QString &key)
{
    Json keys = load();
    const QString prefix = key + u'\\';
    std::vector<std::string> doomed;
    for (const auto &[stored, values] : keys.items()) {
        if (sameKey(stored, key) || keyText(stored).startsWith(prefix, Qt::CaseInsensitive)) {
            doomed.push_back(stored);
        }
    }
    for (const auto &stored : doomed) {
        keys.erase(stored);
    }
    if (!doomed.empty()) {
        save(keys);
    }
    return !doomed.empty();
}

} // namespace vantrel::platform
