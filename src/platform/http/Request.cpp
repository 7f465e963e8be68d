#include "platform/http/Request.h"

#include "async/detail/SharedOutcome.h"

#include <QDebug>

namespace vantrel::platform::http {

using model::IpInfo;
using ResultIp = model::Result<IpInfo>;

namespace {

constexpr auto kBrowserUserAgent
    = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
      "Gecko) Chrome/120.0.0.0 Safari/537.36";

IpInfo readIpReply(IpReplyForm form, const model::Json &reply)
{
    switch (form) {
    case IpReplyForm::countryCode:
        return IpInfo::fromCountryCodeJson(reply);
    case IpReplyForm::cc:
        return IpInfo::fromCcJson(reply);
    case IpReplyForm::country:
        return IpInfo::fromCountryJson(reply);
    }
    throw model::FormatError("invalid json");
}

} // namespace

QString resolveAppUserAgent(const UserAgentSource &source)
{
    QString agent;
    try {
        if (source) {
            agent = source().trimmed();
        }
    } catch (...) {
        agent.clear();
    }
    return agent.isEmpty() ? QStringLiteral("Clash.Meta") : agent;
}

std::vector<IpSource> defaultIpSources()
{
    return {
        {QUrl(QStringLiteral("https://ipapi.co/json/")), IpReplyForm::countryCode},
        {QUrl(QStringLiteral("https://api.myip.com/")), IpReplyForm::cc},
        {QUrl(QStringLiteral("https://api.ip.sb/geoip")), IpReplyForm::countryCode},
        {QUrl(QStringLiteral("https://ident.me/json")), IpReplyForm::cc},
        {QUrl(QStringLiteral("https://ipwho.is/")), IpReplyForm::countryCode},
        {QUrl(QStringLiteral("https://ipinfo.io/json")), IpReplyForm::country},
    };
}

Request::Request(async::Clock &clock, const CommonPrint &print, const ProxyRule &rule,
    UserAgentSource userAgent, SubscriptionDecryptor decryptor, RequestSettings settings)
    : m_clock(clock)
    , m_print(print)
    , m_decryptor(std::move(decryptor))
    , m_settings(std::move(settings))
{
    ClientOptions browser;
    browser.userAgent = kBrowserUserAgent;
    browser.successStatusOnly = true;
    browser.route = Route::processDefault;
    m_browserClient = std::make_unique<HttpClient>(clock, std::move(browser));

    ClientOptions app;
    // Read at every request, so a changed user agent applies to the next one.
    app.userAgentHook = [source = std::move(userAgent)] { return resolveAppUserAgent(source).toUtf8(); };
    app.route = Route::rule;
    app.rule = &rule;
    m_appClient = std::make_unique<HttpClient>(clock, std::move(app));
}

QCoro::Task<HttpResponse> Request::downloadFile(
    QString url, std::function<void(qint64, qint64)> progress, async::CancellationToken cancel)
{
    const QUrl target(url);
    qDebug().noquote() << "[Request] Downloading file from:" << urlOrigin(target);
    try {
        HttpRequest request;
        request.url = target;
        request.limits = m_settings.downloadLimits;
        request.progress = std::move(progress);
        request.cancel = std::move(cancel);
        auto sending = m_appClient->send(std::move(request));
        HttpResponse response = co_await std::move(sending);
        const std::optional<QString> marker
            = HeadersSafeValue::containsValue(response.headers, "X-Subscribe-Encrypted", u"clx2")
            ? std::optional<QString>(QStringLiteral("clx2"))
            : HeadersSafeValue::firstValue(response.headers, "X-Subscribe-Encrypted");
        if (m_decryptor) {
            response.body = m_decryptor(
                HeadersSafeValue::firstValue(response.headers, "content-type"), response.body, marker, url);
        }
        qDebug().noquote() << "[Request] Response status:" << response.status;
        qDebug().noquote() << "[Request] Response data size:" << response.body.size() << "bytes";
        co_return response;
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Request] Download failed:" << QString::fromUtf8(error.what());
        throw;
    }
}

QCoro::Task<DownloadResponse> Request::getFileResponseForUrl(QString url)
{
    auto downloading = downloadFile(std::move(url));
    HttpResponse response = co_await std::move(downloading);
    co_return DownloadResponse {std::move(response.body), std::move(response.headers)};
}

QCoro::Task<HttpResponse> Request::getTextResponseForUrl(QString url)
{
    HttpRequest request;
    request.url = QUrl(url);
    request.limits = m_settings.downloadLimits;
    auto sending = m_appClient->send(std::move(request));
    HttpResponse response = co_await std::move(sending);
    co_return response;
}

// One call's race: the first lookup to finish decides, failures are counted.
struct Request::IpRace {
    std::shared_ptr<async::detail::SharedOutcome<ResultIp>> outcome
        = std::make_shared<async::detail::SharedOutcome<ResultIp>>();
    std::size_t failures = 0;
    std::size_t lookups = 0;
};

QCoro::Task<ResultIp> Request::checkIp(async::CancellationSource cancel)
{
    auto race = std::make_shared<IpRace>();
    race->lookups = m_settings.ipSources.size();
    if (race->lookups == 0) {
        co_return ResultIp {};
    }
    for (const IpSource &source : m_settings.ipSources) {
        lookupIp(source, cancel.token(), race);
        if (race->outcome->isSettled()) {
            break;
        }
    }
    auto outcome = race->outcome;
    ResultIp result = co_await outcome->wait();
    cancel.cancel();
    co_return result;
}

QCoro::Task<void> Request::lookupIp(
    IpSource source, async::CancellationToken cancel, std::shared_ptr<IpRace> race)
{
    bool cancelled = false;
    std::optional<IpInfo> info;
    try {
        HttpRequest request;
        request.url = source.url;
        request.limits.whole = m_settings.ipLookupLimit;
        request.limits.maxBytes = kSmallAnswerMaxBytes;
        request.cancel = std::move(cancel);
        auto sending = m_browserClient->send(std::move(request));
        const HttpResponse response = co_await std::move(sending);
        // Only 200 with a body counts: another 2xx status is a failure.
        if (response.status == 200 && !response.body.isEmpty()) {
            const std::optional<model::Json> reply = response.json();
            if (!reply) {
                throw model::FormatError("invalid json");
            }
            info = readIpReply(source.form, *reply);
        }
    } catch (const async::Cancelled &) {
        cancelled = true;
    } catch (const std::exception &) {
        info.reset();
    }
    if (cancelled) {
        race->outcome->resolve(ResultIp::error(QStringLiteral("cancelled")));
    } else if (info) {
        race->outcome->resolve(ResultIp::success(std::move(*info)));
    } else if (++race->failures == race->lookups) {
        race->outcome->resolve(ResultIp {});
    }
}

QCoro::Task<UpdateCheck> Request::checkForUpdate(std::optional<QString> url)
{
    if (!url || url->trimmed().isEmpty()) {
        co_return UpdateCheck::failed(QStringLiteral("no update link is configured"));
    }
    std::optional<UpdateCheck> check;
    QString error;
    try {
        HttpRequest request;
        request.url = QUrl(url->trimmed());
        request.limits.whole = m_settings.updateCheckLimit;
        request.limits.maxBytes = kSmallAnswerMaxBytes;
        auto sending = m_browserClient->send(std::move(request));
        const HttpResponse response = co_await std::move(sending);
        if (response.status != 200) {
            qDebug().noquote() << "[Update] Response status:" << response.status;
            check = UpdateCheck::failed(
                u"the update feed answered with status " + QString::number(response.status));
        } else {
            const std::optional<model::Json> feed = response.json();
            if (!feed || !feed->is_object()) {
                const QString type = feed ? jsonTypeName(*feed) : QStringLiteral("text");
                qDebug().noquote() << "[Update] Unexpected response type:" << type;
                check = UpdateCheck::failed(u"the update feed is a " + type + u", not a JSON object");
            } else {
                check = evaluateUpdateFeed(*feed, m_settings.currentVersion);
            }
        }
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!check) {
        m_print.log(u"Cloud update check failed: " + error, model::LogLevel::warning);
        qDebug().noquote() << "[Update] Error:" << error;
        check = UpdateCheck::failed(error);
    }
    co_return *check;
}

} // namespace vantrel::platform::http
