#pragma once

#include "async/Clock.h"
#include "corelink/CoreService.h"
#include "model/AppState.h"
#include "model/CommonRecords.h"
#include "model/CoreLinkRecords.h"
#include "model/Enums.h"
#include "platform/AppPath.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::corelink {

using GroupList = decltype(model::AppState::groups);
using DelayMap = decltype(model::AppState::delayMap);
// Orders the members of each group; pure, because it runs on a worker.
using GroupSorter = std::function<GroupList(const QString &defaultTestUrl, const DelayMap &delayMap,
    const GroupList &groups, const model::TextMap &selectedMap, model::ProxiesSortType sortType)>;

// The groups of a proxy map as the core reports it: GLOBAL first, then the groups GLOBAL lists, in
// its order, each with its members as records. Throws model::ReadError or CoreLinkError on an
// answer without a usable GLOBAL entry or with a member lacking its name or type.
GroupList buildProxyGroups(model::Json proxies);

struct CoreControllerOptions {
    CoreService &service;
    const platform::AppPath &paths;
    GroupSorter sorter;
    // Where the geo databases that ship with the client are.
    QString geoAssetsDir;
    FatalHandler fatal;
};

// `path` as it resolves (links followed) when it lies strictly inside `root`; a relative path is
// taken from `root`. Nothing for a path with "..", a dangling link or one that leads outside.
std::optional<QString> resolveInsideDir(const QString &root, const QString &path);

// What the rest of the client calls to talk to the core: answers turned into records, the proxy
// map into ordered groups, configuration text checked through a temporary file.
class CoreController final {
public:
    explicit CoreController(CoreControllerOptions options);
    CoreController(const CoreController &) = delete;
    CoreController &operator=(const CoreController &) = delete;
    ~CoreController();

    QCoro::Task<QString> preload() { return m_service.preload(); }
    QCoro::Task<bool> shutdown() { return m_service.shutdown(); }
    QCoro::Task<bool> destroy() { return m_service.destroy(); }
    bool isCompleted() const { return m_service.isCompleted(); }

    QCoro::Task<bool> isInit() { return m_service.isInit(); }
    QCoro::Task<bool> startListener() { return m_service.startListener(); }
    QCoro::Task<bool> stopListener() { return m_service.stopListener(); }
    QCoro::Task<QString> updateConfig(model::UpdateParams params)
    {
        return m_service.updateConfig(std::move(params));
    }
    QCoro::Task<QString> changeProxy(model::ChangeProxyParams params)
    {
        return m_service.changeProxy(std::move(params));
    }
    QCoro::Task<QString> updateGeoData(model::UpdateGeoDataParams params)
    {
        return m_service.updateGeoData(std::move(params));
    }
    QCoro::Task<QString> updateExternalProvider(QString name)
    {
        return m_service.updateExternalProvider(std::move(name));
    }
    QCoro::Task<QString> sideLoadExternalProvider(QString providerName, QString content)
    {
        return m_service.sideLoadExternalProvider(std::move(providerName), std::move(content));
    }
    // Hands the chosen file to the core as the provider's content and, only once the core took it,
    // writes it to `path` in one piece, so that a rejected file never becomes what the next start
    // loads. The error text, empty on success; bytes that are not UTF-8, and a `path` (it comes from
    // the running configuration) that does not lie inside the data directory with links followed,
    // reach neither the core nor the disk.
    QCoro::Task<QString> sideLoadProviderFile(QString providerName, QString path, QByteArray bytes);
    QCoro::Task<QString> deleteFile(QString path) { return m_service.deleteFile(std::move(path)); }

    // Sent without waiting for the answer.
    void startLog();
    void stopLog();
    void resetTraffic();
    void closeConnections();
    void resetConnections();
    void closeConnection(QString id);
    QCoro::Task<void> requestGc();

    QCoro::Task<model::Traffic> getTraffic(bool onlyProxy);
    QCoro::Task<model::Traffic> getTotalTraffic(bool onlyProxy);
    // Bytes in use; 0 without an answer.
    QCoro::Task<qint64> getMemory();
    QCoro::Task<model::Delay> getDelay(QString testUrl, QString proxyName);
    QCoro::Task<std::optional<model::ExternalProvider>> getExternalProvider(QString name);
    QCoro::Task<QList<model::ExternalProvider>> getExternalProviders();
    QCoro::Task<QList<model::TrackerInfo>> getConnections();

    // Seeds the geo databases, then initialises the core with the data directory.
    QCoro::Task<bool> init(qint64 version);
    // Runs `preloadInvoke` only when the core applied the set-up.
    QCoro::Task<QString> setupConfig(
        model::SetupParams params, std::function<QCoro::Task<void>()> preloadInvoke = {});
    // Throws with the core's message when it rejects the profile, and when it does not answer.
    QCoro::Task<model::Json> getConfig(QString profileId);
    // The core's complaint, empty when valid. Throws when the file cannot be written or the core
    // does not answer; the temporary file is gone in every case.
    QCoro::Task<QString> validateConfig(QString text);
    QCoro::Task<QString> validateConfigFormBytes(QByteArray bytes);
    QCoro::Task<GroupList> getProxiesGroups(QString defaultTestUrl, DelayMap delayMap,
        model::TextMap selectedMap, model::ProxiesSortType sortType);
    // Copies each missing geo database from the packaged assets; never replaces one.
    QCoro::Task<void> initGeo();

private:
    QCoro::Task<QString> validateFile(QByteArray bytes);

    CoreService &m_service;
    const platform::AppPath &m_paths;
    GroupSorter m_sorter;
    QString m_geoAssetsDir;
    FatalHandler m_fatal;
    // Outlives this object for the coroutines that wake up from a worker after it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel::corelink
