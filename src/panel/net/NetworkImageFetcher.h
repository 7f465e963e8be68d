#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace vantrel::panel {

class ImageFetchError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Downloads the bytes of a panel image. Throws ImageFetchError on failure.
class PanelImageFetcher {
public:
    virtual ~PanelImageFetcher() = default;
    virtual QCoro::Task<QByteArray> fetch(QString url) = 0;
};

// A GET over http or https with a cap on the body size. Image URLs come from
// panel data, so other schemes (file:, data:, custom ones the network layer
// might serve) are refused rather than read.
class NetworkImageFetcher final : public PanelImageFetcher {
public:
    static constexpr qint64 kDefaultMaxBytes = 16 * 1024 * 1024;
    static constexpr int kTransferTimeoutMs = 30'000;

    explicit NetworkImageFetcher(qint64 maxBytes = kDefaultMaxBytes);

    QCoro::Task<QByteArray> fetch(QString url) override;
    QNetworkAccessManager &network() { return m_network; }

private:
    QNetworkAccessManager m_network;
    qint64 m_maxBytes;
};

} // namespace vantrel::panel
