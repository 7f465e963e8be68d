#include "corelink/CoreController.h"

#include "corelink/ConnectionList.h"

#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantrel::corelink {

using model::Json;

namespace {

const std::set<std::string> kGroupTypes = {"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"};

bool isGroupEntry(const Json &entry)
{
    if (!entry.is_object()) {
        return false;
    }
    const auto type = entry.find("type");
    return type != entry.end() && type->is_string() && kGroupTypes.contains(type->get<std::string>());
}

// An answer that is a JSON text, read as the JSON it holds. A failure names the kind of answer
// and its length only: answers carry hosts, provider data and URLs with tokens, and the error
// text ends up in logs and notices.
Json parseText(const QString &text, const char *what)
{
    const QByteArray bytes = text.toUtf8();
    Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (json.is_discarded()) {
        // The kind and the size only: answers carry URLs whose queries may hold tokens.
        throw CoreLinkError(
            std::string("coreAnswerUnreadable: ") + what + " (" + std::to_string(bytes.size()) + " bytes)");
    }
    return json;
}

model::Traffic readTraffic(const QString &text)
{
    return text.isEmpty() ? model::Traffic {} : model::readRecord<model::Traffic>(parseText(text, "traffic"));
}

QList<model::ExternalProvider> readProviders(const QString &text)
{
    QList<model::ExternalProvider> providers;
    const Json list = parseText(text, "provider list");
    if (!list.is_array()) {
        throw CoreLinkError("coreAnswerUnreadable: providers");
    }
    for (const Json &item : list) {
        providers.append(model::readRecord<model::ExternalProvider>(item));
    }
    return providers;
}

std::optional<QList<model::TrackerInfo>> readConnections(const QString &text)
{
    const Json answer = parseText(text, "connection list");
    if (!answer.is_object()) {
        throw CoreLinkError("coreAnswerUnreadable: connections");
    }
    QList<model::TrackerInfo> connections;
    const auto list = answer.find("connections");
    if (list != answer.end() && !list->is_null()) {
        connections.reserve(static_cast<qsizetype>(list->size()));
        for (const Json &item : *list) {
            connections.append(model::readRecord<model::TrackerInfo>(item));
        }
    }
    return connections;
}

void writeValidateFile(QString path, QByteArray bytes)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw CoreLinkError("folderNotCreated: " + info.absolutePath().toStdString());
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        const QString why = file.errorString();
        file.close();
        QFile::remove(path);
        throw CoreLinkError("fileNotWritten: " + path.toStdString() + ": " + why.toStdString());
    }
}

// The provider's content replaced whole: written beside it and renamed over it.
QString writeProviderFile(QString path, QByteArray bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("folderNotCreated: ") + folder;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return QStringLiteral("fileNotWritten: ") + path + QStringLiteral(": ") + file.errorString();
    }
    return {};
}

} // namespace

std::optional<QString> resolveInsideDir(const QString &root, const QString &path)
{
    const QString base = QFileInfo(root).canonicalFilePath();
    if (base.isEmpty() || path.isEmpty()) {
        return std::nullopt;
    }
    const QString absolute = QDir::cleanPath(QDir(base).absoluteFilePath(QDir::fromNativeSeparators(path)));
    // ".." is refused rather than resolved: after a link it does not mean what it says.
    if (QDir::fromNativeSeparators(path).split(u'/').contains(QStringLiteral(".."))) {
        return std::nullopt;
    }
    // The deepest part that exists is resolved with its links; what is missing below it is made
    // there later and holds no link.
    QString existing = absolute;
    QStringList missing;
    for (QFileInfo info(existing); !info.exists() && !info.isSymLink(); info = QFileInfo(existing)) {
        const qsizetype cut = existing.lastIndexOf(u'/');
        if (cut <= 0) {
            return std::nullopt;
        }
        missing.prepend(existing.mid(cut + 1));
        existing.truncate(cut);
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty()) {
        return std::nullopt; // a link that leads nowhere
    }
    for (const QString &part : std::as_const(missing)) {
        resolved += u'/' + part;
    }
    if (!resolved.startsWith(base + u'/')) {
        return std::nullopt;
    }
    return resolved;
}

GroupList buildProxyGroups(Json proxies)
{
    GroupList groups;
    if (proxies.empty()) {
        return groups;
    }
    // The answer's object keeps its keys in order and finds one by walking them all: with the
    // index, a profile of thousands of nodes costs its nodes, not their square.
    std::unordered_map<std::string_view, const Json *> byName;
    if (proxies.is_object()) {
        byName.reserve(proxies.size());
        for (auto it = proxies.cbegin(); it != proxies.cend(); ++it) {
            byName.emplace(it.key(), &it.value());
        }
    }
    const auto entryOf = [&](const Json &name) -> const Json * {
        if (!name.is_string()) {
            return nullptr;
        }
        const auto found = byName.find(name.get_ref<const std::string &>());
        return found != byName.end() ? found->second : nullptr;
    };
    const Json *global = entryOf(Json("GLOBAL"));
    if (global == nullptr) {
        throw CoreLinkError("coreAnswerUnreadable: GLOBAL");
    }
    if (!isGroupEntry(*global) || !global->contains("all") || !(*global)["all"].is_array()) {
        throw CoreLinkError("coreAnswerUnreadable: GLOBAL.all");
    }
    std::vector<std::string> names {"GLOBAL"};
    for (const Json &member : (*global)["all"]) {
        if (const Json *entry = entryOf(member); entry != nullptr && isGroupEntry(*entry)) {
            names.push_back(member.get<std::string>());
        }
    }
    // Members become their entries; the core's names alone say nothing about type or choice.
    std::map<std::string, Json> resolved;
    for (const std::string &name : names) {
        Json entry = *byName.at(name);
        Json members = Json::array();
        const auto all = entry.find("all");
        if (all != entry.end() && all->is_array()) {
            for (const Json &member : *all) {
                if (const Json *found = entryOf(member); found != nullptr) {
                    members.push_back(*found);
                }
            }
        }
        entry["all"] = std::move(members);
        resolved[name] = std::move(entry);
    }
    for (const std::string &name : names) {
        groups.append(model::readRecord<model::Group>(resolved[name]));
    }
    return groups;
}

CoreController::CoreController(CoreControllerOptions options)
    : m_service(options.service)
    , m_paths(options.paths)
    , m_sorter(std::move(options.sorter))
    , m_geoAssetsDir(std::move(options.geoAssetsDir))
    , m_fatal(std::move(options.fatal))
{
}

CoreController::~CoreController()
{
    *m_alive = false;
}

void CoreController::startLog()
{
    async::detach(m_service.startLog());
}

void CoreController::stopLog()
{
    async::detach(m_service.stopLog());
}

void CoreController::resetTraffic()
{
    async::detach(m_service.resetTraffic());
}

void CoreController::closeConnections()
{
    async::detach(m_service.closeConnections());
}

void CoreController::resetConnections()
{
    async::detach(m_service.resetConnections());
}

void CoreController::closeConnection(QString id)
{
    async::detach(m_service.closeConnection(std::move(id)));
}

QCoro::Task<void> CoreController::requestGc()
{
    auto call = m_service.forceGc();
    co_await call;
}

QCoro::Task<model::Traffic> CoreController::getTraffic(bool onlyProxy)
{
    auto call = m_service.getTraffic(onlyProxy);
    const QString text = co_await call;
    co_return readTraffic(text);
}

QCoro::Task<model::Traffic> CoreController::getTotalTraffic(bool onlyProxy)
{
    auto call = m_service.getTotalTraffic(onlyProxy);
    const QString text = co_await call;
    co_return readTraffic(text);
}

QCoro::Task<qint64> CoreController::getMemory()
{
    auto call = m_service.getMemory();
    const QString text = co_await call;
    if (text.isEmpty()) {
        co_return 0;
    }
    bool ok = false;
    const qint64 bytes = text.toLongLong(&ok);
    if (!ok) {
        throw CoreLinkError(
            "coreAnswerUnreadable: memory figure (" + std::to_string(text.toUtf8().size()) + " bytes)");
    }
    co_return bytes;
}

QCoro::Task<model::Delay> CoreController::getDelay(QString testUrl, QString proxyName)
{
    auto call = m_service.asyncTestDelay(std::move(testUrl), std::move(proxyName));
    const QString text = co_await call;
    co_return model::readRecord<model::Delay>(parseText(text, "delay"));
}

QCoro::Task<std::optional<model::ExternalProvider>> CoreController::getExternalProvider(QString name)
{
    auto call = m_service.getExternalProvider(std::move(name));
    const QString text = co_await call;
    if (text.isEmpty()) {
        co_return std::nullopt;
    }
    co_return model::readRecord<model::ExternalProvider>(parseText(text, "provider"));
}

QCoro::Task<QString> CoreController::sideLoadProviderFile(
    QString providerName, QString path, QByteArray bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        co_return QStringLiteral("fileNotUtf8");
    }
    const std::optional<QString> target = resolveInsideDir(m_paths.homeDirPath(), path);
    if (!target) {
        co_return QStringLiteral("providerFileOutsideData: ") + path;
    }
    auto loading = m_service.sideLoadExternalProvider(std::move(providerName), std::move(text));
    const QString error = co_await loading;
    if (!error.isEmpty()) {
        co_return error;
    }
    auto writing = async::runOnWorker(&writeProviderFile, *target, std::move(bytes));
    co_return co_await writing;
}

QCoro::Task<QList<model::ExternalProvider>> CoreController::getExternalProviders()
{
    auto call = m_service.getExternalProviders();
    const QString text = co_await call;
    if (text.isEmpty()) {
        co_return QList<model::ExternalProvider> {};
    }
    auto decoding = async::runOnWorker(&readProviders, text);
    co_return co_await decoding;
}

QCoro::Task<QList<model::TrackerInfo>> CoreController::getConnections()
{
    auto reading = tryGetConnections(m_service);
    std::optional<QList<model::TrackerInfo>> connections;
    connections = co_await reading;
    co_return connections.value_or(QList<model::TrackerInfo> {});
}

QCoro::Task<std::optional<QList<model::TrackerInfo>>> tryGetConnections(CoreHandlerInterface &core)
{
    auto call = core.getConnections();
    const QString text = co_await call;
    if (text.isEmpty()) {
        co_return std::nullopt;
    }
    // A busy core lists thousands of connections once a second: read them beside the event loop.
    auto decoding = async::runOnWorker(&readConnections, text);
    co_return co_await decoding;
}

QCoro::Task<bool> CoreController::init(qint64 version)
{
    const auto alive = m_alive;
    auto seeding = initGeo();
    co_await seeding;
    if (!*alive) {
        co_return false;
    }
    auto call = m_service.init(model::InitParams {m_paths.homeDirPath(), version});
    co_return co_await call;
}

QCoro::Task<QString> CoreController::setupConfig(
    model::SetupParams params, std::function<QCoro::Task<void>()> preloadInvoke)
{
    // Encoded here, not on a worker: the request leaves at once, for the core the caller checked,
    // and never waits into a core that connected after that one went. The parameters are a
    // group's choices and an address.
    const QString encoded = QString::fromStdString(model::writeRecord(params).dump());
    auto call = m_service.setupConfig(encoded);
    const QString answer = co_await call;
    if (answer.isEmpty() && preloadInvoke) {
        auto action = preloadInvoke();
        co_await action;
    }
    co_return answer;
}

QCoro::Task<Json> CoreController::getConfig(QString profileId)
{
    const QString path = m_paths.getProfilePath(profileId);
    auto call = m_service.getConfig(path);
    model::Result<Json> result = co_await call;
    if (!result.isSuccess()) {
        throw CoreLinkError(result.message.toStdString());
    }
    Json config = std::move(result.data).value_or(Json::object());
    if (!config.is_object()) {
        throw CoreLinkError(std::string("coreAnswerUnreadable: config (") + config.type_name() + ")");
    }
    co_return std::move(config);
}

QCoro::Task<QString> CoreController::validateConfig(QString text)
{
    return validateFile(text.toUtf8());
}

QCoro::Task<QString> CoreController::validateConfigFormBytes(QByteArray bytes)
{
    return validateFile(std::move(bytes));
}

QCoro::Task<QString> CoreController::validateFile(QByteArray bytes)
{
    // A fresh name per check, so that concurrent checks never share a file.
    const QString path = m_paths.validateFilePath();
    const auto alive = m_alive;
    auto writing = async::runOnWorker(&writeValidateFile, path, std::move(bytes));
    co_await writing;
    if (!*alive) {
        QFile::remove(path);
        throw CoreLinkError("coreLinkClosed");
    }
    std::optional<QString> answer;
    try {
        auto call = m_service.validateConfig(path);
        answer = co_await call;
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    QFile::remove(path);
    if (!answer) {
        // Silence is no pass: an unchecked configuration must not be applied as a valid one.
        throw CoreLinkError("coreConfigCheckNoAnswer");
    }
    co_return *answer;
}

QCoro::Task<GroupList> CoreController::getProxiesGroups(
    QString defaultTestUrl, DelayMap delayMap, model::TextMap selectedMap, model::ProxiesSortType sortType)
{
    auto call = m_service.getProxies();
    Json proxies = co_await call;
    auto building = async::runOnWorker(
        [sorter = m_sorter](
            Json answer, QString url, DelayMap delays, model::TextMap selected, model::ProxiesSortType sort) {
            GroupList groups = buildProxyGroups(std::move(answer));
            if (sort == model::ProxiesSortType::none || !sorter) {
                return groups;
            }
            return sorter(url, delays, groups, selected, sort);
        },
        std::move(proxies), std::move(defaultTestUrl), std::move(delayMap), std::move(selectedMap), sortType);
    co_return co_await building;
}

QCoro::Task<void> CoreController::initGeo()
{
    static const std::array<QString, 4> kGeoFiles = {QStringLiteral("GEOIP.metadb"),
        QStringLiteral("GEOIP.dat"), QStringLiteral("GEOSITE.dat"), QStringLiteral("ASN.mmdb")};
    QString failure;
    try {
        const QString home = m_paths.homeDirPath();
        for (const QString &name : kGeoFiles) {
            const QString target = home + u'/' + name;
            if (QFileInfo::exists(target)) {
                continue;
            }
            QFile asset(m_geoAssetsDir + u'/' + name);
            if (!asset.open(QIODevice::ReadOnly)) {
                failure = QStringLiteral("Cannot read the packaged %1: %2").arg(name, asset.errorString());
                break;
            }
            const QByteArray bytes = asset.readAll();
            QSaveFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                failure = QStringLiteral("Cannot write %1: %2").arg(target, file.errorString());
                break;
            }
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        // The core cannot route by country without them; the client does not run half-equipped.
        m_fatal(QStringLiteral("The geo databases could not be seeded: ") + failure);
        throw CoreLinkError(failure.toStdString());
    }
    co_return;
}

} // namespace vantrel::corelink
