#include "corelink/CoreHandlerInterface.h"

#include <chrono>

namespace vantrel::corelink {

using model::ActionMethod;
using model::Json;

namespace {

// Parameter records travel as the JSON text of their core form.
template <typename P> Json paramsText(const P &params)
{
    // A Json built from a std::string is a JSON string, not a parsed object: the record {"a":1} is
    // sent as "{\"a\":1}", so the receiver has to parse the data a second time.
    return Json(model::writeRecord(params).dump());
}

Json text(const QString &value)
{
    return model::Codec<QString>::write(value);
}

// Not empty, so a caller can tell silence from an empty text sent by the core.
QString noAnswerText()
{
    return QStringLiteral("coreNoAnswer");
}

} // namespace

// Folds silence into false, so the caller cannot tell a refusal from a core that did not answer;
// `boolAnswer` is for callers that must.
QCoro::Task<bool> CoreHandlerInterface::boolCall(ActionMethod method, Json data)
{
    auto call = _invoke(method, std::move(data), std::nullopt, Expect::boolean);
    const std::optional<model::ActionResult> answer = co_await call;
    // Reading a bool without a check relies on `Expect::boolean` above: data of another kind
    // counts as no answer and ends as false here, not as a throwing `get`.
    co_return answer ? answer->data.value.get<bool>() : false;
}

QCoro::Task<std::optional<bool>> CoreHandlerInterface::boolAnswer(ActionMethod method, Json data)
{
    auto call = _invoke(method, std::move(data), std::nullopt, Expect::boolean);
    const std::optional<model::ActionResult> answer = co_await call;
    if (!answer) {
        co_return std::nullopt;
    }
    co_return answer->data.value.get<bool>();
}

// `fallback` stands in for silence only; an empty text from the core is passed on as it is. With
// the default fallback the two look alike. A missing `timeout` leaves the limit to `_invoke`.
QCoro::Task<QString> CoreHandlerInterface::textCall(
    ActionMethod method, Json data, std::optional<async::Duration> timeout, QString fallback)
{
    auto call = _invoke(method, std::move(data), timeout, Expect::text);
    const std::optional<model::ActionResult> answer = co_await call;
    co_return answer ? model::Codec<QString>::read(answer->data.value) : fallback;
}

QCoro::Task<bool> CoreHandlerInterface::init(model::InitParams params)
{
    return boolCall(ActionMethod::initClash, paramsText(params));
}

// False may also mean silence. In `CoreService` this request, like the one from `init`, is not
// held back for the core's set-up, so it can be sent before that is done.
QCoro::Task<bool> CoreHandlerInterface::isInit()
{
    return boolCall(ActionMethod::getIsInit);
}

QCoro::Task<bool> CoreHandlerInterface::forceGc()
{
    return boolCall(ActionMethod::forceGc);
}

// Calls `_invoke` directly because `textCall` can only give back a text, and here silence has to
// stay apart from whatever text the core sends.
QCoro::Task<std::optional<QString>> CoreHandlerInterface::validateConfig(QString path)
{
    auto call = _invoke(ActionMethod::validateConfig, text(path), std::nullopt, Expect::text);
    const std::optional<model::ActionResult> answer = co_await call;
    if (!answer) {
        co_return std::nullopt;
    }
    co_return model::Codec<QString>::read(answer->data.value);
}

QCoro::Task<QString> CoreHandlerInterface::updateConfig(model::UpdateParams params)
{
    return textCall(ActionMethod::updateConfig, paramsText(params), std::nullopt, noAnswerText());
}

QCoro::Task<model::Result<Json>> CoreHandlerInterface::getConfig(QString path)
{
    // A configuration answer runs to megabytes: it is moved all the way, never copied.
    auto call = _invoke(ActionMethod::getConfig, text(path), std::nullopt, Expect::any);
    std::optional<model::ActionResult> answer = co_await call;
    if (!answer) {
        co_return model::Result<Json>::error(noAnswerText());
    }
    model::Result<model::AnyJson> result = std::move(*answer).toResult();
    if (!result.isSuccess()) {
        co_return model::Result<Json>::error(std::move(result.message));
    }
    // A success that carries no data becomes an empty object, so the missing value is not
    // dereferenced.
    co_return model::Result<Json>::success(result.data ? std::move(result.data->value) : Json::object());
}

QCoro::Task<Json> CoreHandlerInterface::getProxies()
{
    auto call = _invoke(ActionMethod::getProxies, nullptr, std::nullopt, Expect::object);
    std::optional<model::ActionResult> answer = co_await call;
    // Silence gives an empty object, which the caller cannot tell from an empty map sent by the
    // core.
    co_return answer ? std::move(answer->data.value) : Json::object();
}

QCoro::Task<QString> CoreHandlerInterface::changeProxy(model::ChangeProxyParams params)
{
    return textCall(ActionMethod::changeProxy, paramsText(params), std::nullopt, noAnswerText());
}

QCoro::Task<QString> CoreHandlerInterface::getTraffic(bool onlyProxy)
{
    // The flag goes out as a JSON boolean, not as text. With no fallback given, silence comes back
    // as an empty string.
    return textCall(ActionMethod::getTraffic, onlyProxy);
}

QCoro::Task<QString> CoreHandlerInterface::getTotalTraffic(bool onlyProxy)
{
    return textCall(ActionMethod::getTotalTraffic, onlyProxy);
}

// Finishes once the core has answered or the wait is over. The answer is dropped, so the caller
// does not learn which of the two it was; `startLog` and `stopLog` work the same way.
QCoro::Task<void> CoreHandlerInterface::resetTraffic()
{
    auto call = _invoke(ActionMethod::resetTraffic, nullptr);
    co_await call;
}

QCoro::Task<QString> CoreHandlerInterface::asyncTestDelay(QString url, QString proxyName)
{
    const Json data
        = Json {{"proxy-name", proxyName.toStdString()}, {"timeout", 5000}, {"test-url", url.toStdString()}};
    // Silence is reported as a JSON text too: for proxy `a` and URL `u` the caller gets
    // {"name":"a","url":"u","value":-1}.
    const Json fallback = Json {{"name", proxyName.toStdString()}, {"url", url.toStdString()}, {"value", -1}};
    // The 6 s replace the much longer default limit and cover the answer only: in `CoreService`
    // the wait for a core that can take the request comes before them.
    return textCall(ActionMethod::asyncTestDelay, Json(data.dump()), std::chrono::seconds(6),
        QString::fromStdString(fallback.dump()));
}

QCoro::Task<QString> CoreHandlerInterface::getConnections()
{
    return textCall(ActionMethod::getConnections);
}

QCoro::Task<bool> CoreHandlerInterface::closeConnections()
{
    return boolCall(ActionMethod::closeConnections);
}

QCoro::Task<bool> CoreHandlerInterface::resetConnections()
{
    return boolCall(ActionMethod::resetConnections);
}

QCoro::Task<bool> CoreHandlerInterface::closeConnection(QString id)
{
    return boolCall(ActionMethod::closeConnection, text(id));
}

QCoro::Task<QString> CoreHandlerInterface::getExternalProviders()
{
    return textCall(ActionMethod::getExternalProviders);
}

QCoro::Task<QString> CoreHandlerInterface::getExternalProvider(QString name)
{
    return textCall(ActionMethod::getExternalProvider, text(name));
}

QCoro::Task<QString> CoreHandlerInterface::updateGeoData(model::UpdateGeoDataParams params)
{
    return textCall(ActionMethod::updateGeoData, paramsText(params));
}

QCoro::Task<QString> CoreHandlerInterface::updateExternalProvider(QString name)
{
    // Silence must not read as an empty error text, which means success.
    return textCall(ActionMethod::updateExternalProvider, text(name), std::nullopt, noAnswerText());
}

QCoro::Task<QString> CoreHandlerInterface::sideLoadExternalProvider(QString providerName, QString content)
{
    // These two values are packed by hand into the form `paramsText` gives a record: an object
    // dumped to text and sent as a JSON string.
    const Json data = Json {{"providerName", providerName.toStdString()}, {"data", content.toStdString()}};
    return textCall(ActionMethod::sideLoadExternalProvider, Json(data.dump()), std::nullopt, noAnswerText());
}

QCoro::Task<void> CoreHandlerInterface::startLog()
{
    auto call = _invoke(ActionMethod::startLog, nullptr);
    co_await call;
}

QCoro::Task<void> CoreHandlerInterface::stopLog()
{
    auto call = _invoke(ActionMethod::stopLog, nullptr);
    co_await call;
}

QCoro::Task<bool> CoreHandlerInterface::startListener()
{
    return boolCall(ActionMethod::startListener);
}

// Sends the same request as `startListener`; only the handling of silence differs.
QCoro::Task<std::optional<bool>> CoreHandlerInterface::startListenerAnswer()
{
    return boolAnswer(ActionMethod::startListener);
}

QCoro::Task<bool> CoreHandlerInterface::stopListener()
{
    return boolCall(ActionMethod::stopListener);
}

QCoro::Task<QString> CoreHandlerInterface::getMemory()
{
    return textCall(ActionMethod::getMemory);
}

// The parameters arrive already encoded, so `text` wraps them just once; another dump would quote
// them twice.
QCoro::Task<QString> CoreHandlerInterface::setupConfig(QString encodedParams)
{
    return textCall(ActionMethod::setupConfig, text(encodedParams), std::nullopt, noAnswerText());
}

// Silence gives the marker text, so an unanswered deletion does not look like an empty reply.
QCoro::Task<QString> CoreHandlerInterface::deleteFile(QString path)
{
    return textCall(ActionMethod::deleteFile, text(path), std::nullopt, noAnswerText());
}

} // namespace vantrel::corelink
