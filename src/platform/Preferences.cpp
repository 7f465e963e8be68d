#include "platform/Preferences.h"

#include "async/RunOnWorker.h"
#include "model/ReadError.h"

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

} // namespace

Preferences::Preferences(DesktopPrefsStore &store)
    : m_store(store)
{
}

QCoro::Task<std::optional<model::Config>> Preferences::getConfig()
{
    const std::optional<QString> text = co_await m_store.getString(kConfigKey);
    if (!text) {
        co_return std::nullopt;
    }
    co_return model::Config::compatibleFromJson(parseObject(*text, "config"));
}

QCoro::Task<model::ConfigLoad> Preferences::loadConfig()
{
    const std::optional<QString> text = co_await m_store.getString(kConfigKey);
    if (!text && !m_store.movedAsidePath().isEmpty()) {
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
    co_return co_await async::runOnWorker(model::loadStoredConfig, bytes, m_store.filePath());
}

QCoro::Task<bool> Preferences::saveConfig(model::Config config)
{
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

Preferences &preferences()
{
    static Preferences instance;
    return instance;
}

} // namespace vantrel::platform
