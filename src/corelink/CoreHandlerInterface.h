#pragma once

#include "async/Clock.h"
#include "model/CommonRecords.h"
#include "model/CoreLinkRecords.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vantrel::corelink {

// A failure of the link itself: no port, no core, a core that did not connect back or answer.
class CoreLinkError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a waiting request accepts as the answer's data; anything else counts as no answer.
enum class Expect { any, boolean, text, object };

// One typed operation per request the client sends, each with the value that stands in when the
// core gives no answer. Link failures never escape from here.
class CoreHandlerInterface {
public:
    CoreHandlerInterface() = default;
    CoreHandlerInterface(const CoreHandlerInterface &) = delete;
    CoreHandlerInterface &operator=(const CoreHandlerInterface &) = delete;
    virtual ~CoreHandlerInterface() = default;

    // Waits for a core (up to 10 s, or for its set-up once the link is told of it), then sends and
    // waits for the answer (180 s unless given). Nothing on every failure.
    virtual QCoro::Task<std::optional<model::ActionResult>> _invoke(model::ActionMethod method,
        model::Json data, std::optional<async::Duration> timeout = std::nullopt, Expect expect = Expect::any)
        = 0;

    QCoro::Task<bool> init(model::InitParams params);
    QCoro::Task<bool> isInit();
    QCoro::Task<bool> forceGc();
    // Nothing when the core did not answer: only the caller knows whether that may pass.
    QCoro::Task<std::optional<QString>> validateConfig(QString path);
    QCoro::Task<QString> updateConfig(model::UpdateParams params);
    // An error result "the core did not answer" when nothing came back.
    QCoro::Task<model::Result<model::Json>> getConfig(QString path);
    QCoro::Task<model::Json> getProxies();
    QCoro::Task<QString> changeProxy(model::ChangeProxyParams params);
    QCoro::Task<QString> getTraffic(bool onlyProxy);
    QCoro::Task<QString> getTotalTraffic(bool onlyProxy);
    QCoro::Task<void> resetTraffic();
    QCoro::Task<QString> asyncTestDelay(QString url, QString proxyName);
    QCoro::Task<QString> getConnections();
    QCoro::Task<bool> closeConnections();
    QCoro::Task<bool> resetConnections();
    QCoro::Task<bool> closeConnection(QString id);
    QCoro::Task<QString> getExternalProviders();
    QCoro::Task<QString> getExternalProvider(QString name);
    QCoro::Task<QString> updateGeoData(model::UpdateGeoDataParams params);
    // Both give "the core did not answer" when nothing came back.
    QCoro::Task<QString> updateExternalProvider(QString name);
    QCoro::Task<QString> sideLoadExternalProvider(QString providerName, QString content);
    QCoro::Task<void> startLog();
    QCoro::Task<void> stopLog();
    QCoro::Task<bool> startListener();
    // None when the core did not answer: silence is a refusal, but not a taken port.
    QCoro::Task<std::optional<bool>> startListenerAnswer();
    QCoro::Task<bool> stopListener();
    QCoro::Task<QString> getMemory();
    // `encodedParams` is the JSON text of the set-up parameters, made off the event loop.
    QCoro::Task<QString> setupConfig(QString encodedParams);
    QCoro::Task<QString> deleteFile(QString path);

private:
    QCoro::Task<bool> boolCall(model::ActionMethod method, model::Json data = nullptr);
    QCoro::Task<std::optional<bool>> boolAnswer(model::ActionMethod method, model::Json data = nullptr);
    QCoro::Task<QString> textCall(model::ActionMethod method, model::Json data = nullptr,
        std::optional<async::Duration> timeout = std::nullopt, QString fallback = {});
};

} // namespace vantrel::corelink
