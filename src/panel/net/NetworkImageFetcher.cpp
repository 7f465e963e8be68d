#include "panel/net/NetworkImageFetcher.h"

#include <QCoro/QCoroSignal>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace vantrel::panel {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

NetworkImageFetcher::NetworkImageFetcher(qint64 maxBytes)
    : m_maxBytes(maxBytes)
{
}

QCoro::Task<QByteArray> NetworkImageFetcher::fetch(QString url)
{
    const QUrl target(url.trimmed(), QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw ImageFetchError("Only http and https image URLs are fetched");
    }
    QNetworkRequest request(target);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network.get(request));
    const qint64 maxBytes = m_maxBytes;
    auto tooLarge = std::make_shared<bool>(false);
    QNetworkReply *raw = reply.get();
    QObject::connect(
        raw, &QNetworkReply::downloadProgress, raw, [raw, tooLarge, maxBytes](qint64 got, qint64 total) {
            if (!*tooLarge && (got > maxBytes || total > maxBytes)) {
                *tooLarge = true;
                raw->abort();
            }
        });
    // The signal, not QCoro's compiled waitForFinished: a coroutine built into QCoro's library
    // does not mix with coroutines from another compiler (the sanitized build uses clang). A
    // named step, as g++ 12 mishandles temporaries around a co_await in one expression.
    if (!raw->isFinished()) {
        auto finished = qCoro(raw, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    if (*tooLarge) {
        throw ImageFetchError("The image is larger than the download limit");
    }
    if (raw->error() != QNetworkReply::NoError) {
        throw ImageFetchError(raw->errorString().toStdString());
    }
    co_return raw->readAll();
}

} // namespace vantrel::panel
