#pragma once

#include "async/Clock.h"
#include "async/Lifetime.h"
#include "async/SingleFlight.h"
#include "platform/http/HttpClient.h"
#include "ui/kit/painted/ImageFileCache.h"

#include <QString>

#include <chrono>

namespace vantrel::app {

struct NetworkImageFileCacheLimits {
    // How long a downloaded picture is shown without asking the network again.
    std::chrono::hours maxAge {24 * 7};
    // The folder's total; the oldest files go first beyond it.
    qint64 maxBytes = qint64(50) * 1024 * 1024;
    // Each download's own limits: the client's other downloads' by default.
    platform::http::RequestLimits request;
};

// The file cache of the pictures the subscription names by address (proxy
// group icons): one file per address in one folder, each downloaded once and
// fetched again once it has expired. Downloads go through the client that
// is given, so they follow whatever route it follows.
class NetworkImageFileCache final : public ui::kit::ImageFileCache {
public:
    NetworkImageFileCache(QString directory, platform::http::HttpClient &http, async::Clock &clock,
        NetworkImageFileCacheLimits limits);

    QCoro::Task<std::optional<CachedFile>> cachedFile(QString key) override;
    QCoro::Task<std::optional<QString>> getFile(QString url, QString key) override;

    QString fileFor(const QString &key) const;

private:
    QCoro::Task<std::optional<QString>> download(QString url, QString key);

    QString m_directory;
    platform::http::HttpClient &m_http;
    async::Clock &m_clock;
    NetworkImageFileCacheLimits m_limits;
    // One download per key at a time: the icons of several groups often
    // share one address.
    async::SingleFlight<QString, std::optional<QString>> m_downloads;
    // Last: it ends first, stopping the downloads in flight, so none resumes into this cache.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::app
