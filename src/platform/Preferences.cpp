#include "platform/Preferences.h"

#include "async/RunOnWorker.h"
#include "model/ReadError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vantrel::platform {

namespace {

const QString kConfigKey = QStringLiteral("config");
const QString kClashConfigKey = QStringLiteral("clash_config");

// The stored text as a JSON object; a decoding failure becomes the records'
// read error so callers handle one kind of failure.
model::Json parseObject(const QString &text, std::string_view key)
{
    model::Json json;
    try {
        json = model::Json::parse(text.toStdString());
    } catch (const nlohmann::json::parse_error &error) {
        throw model::ReadError(error.what(), std::string(key));
    }
    if (!json.is_object()) {
        throw model::ReadError("expected a JSON object", std::string(key));
    }
    return json;
}

// Keeps an unreadable configuration text beside the preference file, byte for
// byte, so that nothing the user had is lost. Runs on a worker.
QString keepUnreadableText(const QByteArray &text, const QString &preferenceFile)
{
    const QFileInfo pref(preferenceFile);
    const QString backup = pref.absoluteDir().filePath(
        QStringLiteral("config.unreadable-%1.json")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    QSaveFile out(backup);
    if (out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit()) {
        return backup;
    }
    return {};
}

model::ConfigLoad readAndKeep(const std::optional<QByteArray> &text, const QString &preferenceFile)
{
    model::ConfigLoad load = model::readStoredConfig(text);
    if (load.corrupt && text) {
        load.backupPath = keepUnreadableText(*text, preferenceFile);
    }
    return load;
}

} // namespace

Preferences::Preferences(DesktopPrefsStore &store, protect::DataProtector &protector)
    : m_store(store)
    , m_protector(protector)
{
}

void Preferences::openSecrets(model::Config &config) const
{
    if (!config.dav) {
        return;
    }
    model::SecretText &password = config.dav->password;
    if (password.stored.isEmpty()) {
        return;
    }
    if (!protect::isProtectedText(m_protector, password.stored)) {
        // An older version's clear value: sealed at the next save.
        password = model::SecretText::entered(password.stored);
        return;
    }
    // A value that no longer opens (another account's, a lost key) keeps its
    // stored form until the user enters a new one.
    password.clear = protect::unprotectText(m_protector, password.stored).value_or(QString());
}

void Preferences::sealSecrets(model::Config &config) const
{
    if (!config.dav) {
        return;
    }
    model::SecretText &password = config.dav->password;
    if (password.stored.isEmpty() && !password.clear.isEmpty()) {
        password.stored = protect::protectText(m_protector, password.clear);
    }
}

QCoro::Task<std::optional<model::Config>> Preferences::getConfig()
{
    const std::optional<QString> text = co_await m_store.getString(kConfigKey);
    if (!text) {
        co_return std::nullopt;
    }
    model::Config config = model::Config::compatibleFromJson(parseObject(*text, "config"));
    openSecrets(config);
    co_return config;
}

QCoro::Task<model::ConfigLoad> Preferences::loadConfig()
{
    const std::optional<QString> text = co_await m_store.getString(kConfigKey);
    if (!text && m_store.loadFailed()) {
        // The whole preference file was unreadable: the configuration is not
        // absent but lost for this run, and its profiles must be spared.
        model::ConfigLoad load;
        load.corrupt = true;
        load.error = QStringLiteral("the preference file could not be read");
        load.backupPath = m_store.movedAsidePath();
        co_return load;
    }
    std::optional<QByteArray> bytes;
    if (text) {
        bytes = text->toUtf8();
    }
    // Off the event loop: a corrupt text is also copied to disk.
    auto read = async::runOnWorker(readAndKeep, bytes, m_store.filePath());
    model::ConfigLoad load = co_await std::move(read);
    openSecrets(load.config);
    co_return load;
}

QCoro::Task<bool> Preferences::saveConfig(model::Config config)
{
    sealSecrets(config);
    const std::string json = config.toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    co_await m_store.setString(kConfigKey, QString::fromStdString(json));
    co_return true;
}

QCoro::Task<std::optional<model::ClashConfig>> Preferences::getClashConfig()
{
    const std::optional<QString> text = co_await m_store.getString(kClashConfigKey);
    if (!text) {
        co_return std::nullopt;
    }
    co_return model::ClashConfig::fromJson(parseObject(*text, "clash_config"));
}

QCoro::Task<> Preferences::clearClashConfig()
{
    co_await m_store.remove(kClashConfigKey);
}

QCoro::Task<> Preferences::clearPreferences()
{
    co_await m_store.clear();
}

} // namespace vantrel::platform
