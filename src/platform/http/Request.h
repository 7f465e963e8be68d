#pragma once

#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "model/CommonRecords.h"
#include "platform/CommonPrint.h"
#include "platform/ProfileFiles.h"
#include "platform/http/HttpClient.h"
#include "platform/http/ProxyRule.h"
#include "platform/http/UpdateFeed.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::platform::http {

// The configured global user agent, or a failure while the global state is
// not ready yet.
using UserAgentSource = std::function<QString()>;

// The User-Agent of the client's own requests: the configured one, trimmed,
// or "Clash.Meta" when there is none or it cannot be read yet.
QString resolveAppUserAgent(const UserAgentSource &source);

// Turns an encrypted subscription into the plain profile; any other answer
// comes back unchanged. Arguments: content type, body, encryption marker, URL.
using SubscriptionDecryptor = std::function<QByteArray(
    const std::optional<QString> &, const QByteArray &, const std::optional<QString> &, const QString &)>;

// How an IP-echo service's JSON object names the country code.
enum class IpReplyForm { countryCode, cc, country };

struct IpSource {
    QUrl url;
    IpReplyForm form = IpReplyForm::countryCode;
};

// The six public IP-echo services, raced at once.
std::vector<IpSource> defaultIpSources();

// The public-IP answers and the update feed are a few hundred bytes; a server that sends
// more than this is broken or hostile, and its body is not kept.
inline constexpr qint64 kSmallAnswerMaxBytes = qint64(64) * 1024;

struct RequestSettings {
    // The running version, compared with the update feed's.
    QString currentVersion;
    RequestLimits downloadLimits {std::chrono::seconds(30), std::chrono::seconds(30), std::chrono::minutes(5),
        qint64(64) * 1024 * 1024};
    async::Duration ipLookupLimit = std::chrono::seconds(10);
    async::Duration updateCheckLimit = std::chrono::seconds(30);
    std::vector<IpSource> ipSources = defaultIpSources();
};

// The client's HTTP helper for everything that is not a panel API call:
// subscription and text downloads, the public-IP lookup and the update check.
// Its browser-like client follows the process-wide route; its own client
// always asks the proxy rule, even before the rule is installed.
class Request final : public ProfileDownloader {
public:
    Request(async::Clock &clock, const CommonPrint &print, const ProxyRule &rule, UserAgentSource userAgent,
        SubscriptionDecryptor decryptor, RequestSettings settings);

    HttpClient &browserClient() { return *m_browserClient; }
    HttpClient &appClient() { return *m_appClient; }

    // Any status comes back as an answer: the caller judges the content. An
    // encrypted subscription comes back decrypted. Stops at the size cap.
    QCoro::Task<HttpResponse> downloadFile(
        QString url, std::function<void(qint64, qint64)> progress = {}, async::CancellationToken cancel = {});
    QCoro::Task<DownloadResponse> getFileResponseForUrl(QString url) override;
    QCoro::Task<HttpResponse> getTextResponseForUrl(QString url);

    // The first good answer of the IP-echo services; success without data when
    // all of them failed; the error "cancelled" when `cancel` was cancelled
    // first. Cancels `cancel` once the result is known, which stops the rest.
    QCoro::Task<model::Result<model::IpInfo>> checkIp(async::CancellationSource cancel);

    // Fetches the update feed at `url` and compares its version with the
    // running one.
    QCoro::Task<UpdateCheck> checkForUpdate(std::optional<QString> url);

private:
    struct IpRace;
    QCoro::Task<void> lookupIp(
        IpSource source, async::CancellationToken cancel, std::shared_ptr<IpRace> race);

    async::Clock &m_clock;
    const CommonPrint &m_print;
    SubscriptionDecryptor m_decryptor;
    RequestSettings m_settings;
    std::unique_ptr<HttpClient> m_browserClient;
    std::unique_ptr<HttpClient> m_appClient;
};

} // namespace vantrel::platform::http
