/*
 * Turns downloaded or supplied configuration bytes into a validated file and an updated record.
 * Control runs from checkAndUpdate through update to saveFile, which asks the validator before it
 * touches the directory. Paths come from getProfilePath, so an id that is not storable throws
 * there before a profile file is opened. The object holds no profiles: update and saveFile work on
 * their own copy and hand it back.
 */
#include "platform/ProfileFiles.h"

#include "platform/AppPath.h"

#include "util/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace vantrel::platform {

using model::Profile;
using model::SubscriptionInfo;

std::optional<QString> DownloadResponse::firstValue(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        // A blank value does not end the search: given "X-A: " and then "x-a: 5", the second is
        // found. The value is returned untrimmed.
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0 && !value.trimmed().isEmpty()) {
            return QString::fromUtf8(value);
        }
    }
    return std::nullopt;
}

ProfileFiles::ProfileFiles(QString profilesDir, ProfileDownloader &downloader, ConfigValidator &validator)
    : m_profilesDir(std::move(profilesDir))
    , m_downloader(downloader)
    , m_validator(validator)
{
}

QString ProfileFiles::getProfilePath(const QString &id) const
{
    // The id comes from stored data; only digits may become a file name.
    if (!Profile::isStorableId(id)) {
        throw PathError("profile id " + id.toStdString() + " is not a number");
    }
    return QDir(m_profilesDir).filePath(id + QStringLiteral(".yaml"));
}

bool ProfileFiles::check(const Profile &profile) const
{
    return QFileInfo::exists(getProfilePath(profile.id));
}

QString ProfileFiles::getFile(const Profile &profile) const
{
    const QString path = getProfilePath(profile.id);
    // The existence test must come first, because opening with WriteOnly would truncate a profile
    // that is already there.
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(m_profilesDir);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            throw ProfileUpdateError(file.errorString());
        }
    }
    return path;
}

Profile ProfileFiles::newProfile(
    const std::optional<QString> &label, const QString &url, const QList<Profile> &existing) const
{
    return Profile::normal(label, url, [this, &existing](const QString &id) {
        // The disk is asked as well as the list, so that a file left without a record is not taken
        // over by a new profile.
        return getProfile(existing, id) != nullptr || QFileInfo::exists(getProfilePath(id));
    });
}

QCoro::Task<Profile> ProfileFiles::saveFile(Profile profile, QByteArray bytes)
{
    // Awaitables are named before co_await: g++ 12 mis-destroys temporaries
    // that live across a suspension inside an initializer.
    auto validation = m_validator.validateConfigFormBytes(bytes);
    QString message = co_await std::move(validation);
    if (!message.isEmpty()) {
        throw ProfileUpdateError(message);
    }
    QDir().mkpath(m_profilesDir);
    const QString path = getProfilePath(profile.id);
    // Written to a temporary file beside the old one and renamed over it, so
    // a failed or interrupted write never leaves a truncated profile.
    QFuture<QString> write = QtConcurrent::run([path, bytes]() -> QString {
        // The path and bytes are captured by value because this runs on another thread. Errors
        // travel back as text, and the empty text means success.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return file.errorString();
        }
        if (file.write(bytes) != bytes.size()) {
            const QString why = file.errorString();
            file.cancelWriting();
            return why;
        }
        return file.commit() ? QString() : file.errorString();
    });
    QString error = co_await write;
    if (!error.isEmpty()) {
        throw ProfileUpdateError(error);
    }
    // Reached only after the commit succeeded, so a failed save throws without producing a new
    // update time.
    profile.lastUpdateDate = util::MicroDateTime::nowLocal();
    co_return profile;
}

QCoro::Task<Profile> ProfileFiles::update(Profile profile)
{
    auto download = m_downloader.getFileResponseForUrl(profile.url);
    DownloadResponse response = co_await std::move(download);
    const auto disposition = response.firstValue("content-disposition");
    const auto userInfo = response.firstValue("subscription-userinfo");
    // A label that is set stays, even if empty. With no label and no file name from the header, a
    // profile with id "17" is labelled "17".
    if (!profile.label) {
        profile.label = util::Utils::getFileNameForDisposition(disposition).value_or(profile.id);
    }
    profile.subscriptionInfo = SubscriptionInfo::formHString(userInfo);
    auto save = saveFile(std::move(profile), response.body);
    Profile saved = co_await std::move(save);
    co_return saved;
}

QCoro::Task<void> ProfileFiles::checkAndUpdate(Profile profile)
{
    // The check runs first, so an id that is not storable throws here even when the URL is empty.
    if (!check(profile) && !profile.url.isEmpty()) {
        auto restore = update(std::move(profile));
        co_await std::move(restore);
    }
}

} // namespace vantrel::platform
