#pragma once

#include "model/Profile.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <stdexcept>
#include <utility>
#include <vector>

namespace vantrel::platform {

// A downloaded subscription: the plain configuration bytes and the headers.
struct DownloadResponse {
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    // First non-blank value of a header, name compared without case.
    std::optional<QString> firstValue(QByteArrayView name) const;
};

// The download of a subscription URL (an encrypted subscription arrives
// already decrypted). Throws on failure.
class ProfileDownloader {
public:
    virtual ~ProfileDownloader() = default;
    virtual QCoro::Task<DownloadResponse> getFileResponseForUrl(QString url) = 0;
};

// The core's check of a configuration: the empty text accepts it, any other
// text is the core's reason.
class ConfigValidator {
public:
    virtual ~ConfigValidator() = default;
    virtual QCoro::Task<QString> validateConfigFormBytes(QByteArray bytes) = 0;
};

class ProfileUpdateError final : public std::runtime_error {
public:
    explicit ProfileUpdateError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Keeps a profile and its file together: the file is "<id>.yaml" in the
// profiles directory. Operations return the changed profile; storing it is
// the caller's business.
class ProfileFiles final {
public:
    ProfileFiles(QString profilesDir, ProfileDownloader &downloader, ConfigValidator &validator);

    QString getProfilePath(const QString &id) const;
    bool check(const model::Profile &profile) const;
    // The profile's file, created empty (with its directory) when missing.
    QString getFile(const model::Profile &profile) const;

    // A new profile whose id is free among `existing` and on disk.
    model::Profile newProfile(
        const std::optional<QString> &label, const QString &url, const QList<model::Profile> &existing) const;

    // Has the core check the bytes, then replaces the file atomically on a
    // worker thread and stamps the update time. A rejected configuration or a
    // failed write leaves the previous file as it was.
    QCoro::Task<model::Profile> saveFile(model::Profile profile, QByteArray bytes);
    // Downloads the URL; label from the profile, else content-disposition,
    // else the id; figures from subscription-userinfo.
    QCoro::Task<model::Profile> update(model::Profile profile);
    // Restores a missing file of a subscription; the record is left alone.
    QCoro::Task<void> checkAndUpdate(model::Profile profile);

private:
    QString m_profilesDir;
    ProfileDownloader &m_downloader;
    ConfigValidator &m_validator;
};

} // namespace vantrel::platform
