#include "platform/ProfileFiles.h"
#include "platform/AppPath.h"

#include "LoopbackHttpServer.h"
#include "support/TempDataDir.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel::platform;
using vantrel::model::Profile;
using vantrel::model::SubscriptionInfo;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the client's HTTP helper: a plain GET over loopback.
class HttpDownloader final : public ProfileDownloader {
public:
    QCoro::Task<DownloadResponse> getFileResponseForUrl(QString url) override
    {
        QNetworkReply *pending = m_network.get(QNetworkRequest(QUrl(url)));
        std::unique_ptr<QNetworkReply> reply(co_await pending);
        if (reply->error() != QNetworkReply::NoError) {
            throw ProfileUpdateError(reply->errorString());
        }
        DownloadResponse response {reply->readAll(), {}};
        for (const auto &pair : reply->rawHeaderPairs()) {
            response.headers.emplace_back(pair.first, pair.second);
        }
        co_return response;
    }

private:
    QNetworkAccessManager m_network;
};

class FakeValidator final : public ConfigValidator {
public:
    QString answer;
    QCoro::Task<QString> validateConfigFormBytes(QByteArray) override
    {
        QString copy = answer;
        co_return copy;
    }
};

// Runs a task to its end on a local event loop; its exception, if any, is
// rethrown here.
template <class T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::optional<T> &out, std::exception_ptr &error, bool &done)
{
    try {
        T value = co_await std::move(task);
        out = std::move(value);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

template <class T> T runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = collect(std::move(task), result, error, done);
    EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 10000));
    if (error) {
        std::rethrow_exception(error);
    }
    return *result;
}

QCoro::Task<bool> asBool(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

void runTask(QCoro::Task<void> task)
{
    runTask(asBool(std::move(task)));
}

class ProfileUpdate : public ::testing::Test {
protected:
    vantrel::test::TempDataDir dir;
    vantrel::test::LoopbackHttpServer server;
    HttpDownloader downloader;
    FakeValidator validator;
    ProfileFiles files {dir.filePath(u"profiles"_s), downloader, validator};

    QByteArray fileOf(const Profile &p) const
    {
        QFile f(files.getProfilePath(p.id));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ProfileUpdate, AcceptedDownloadIsWrittenStampedAndLabelled)
{
    server.respond("proxies: []\n",
        {{"Content-Disposition", "attachment; filename*=UTF-8''my%20sub.yaml"},
            {"subscription-userinfo", "upload=1; download=2; total=10; expire=99;"}});
    Profile p = files.newProfile(std::nullopt, server.url(), {});
    const Profile updated = runTask(files.update(p));
    EXPECT_EQ(fileOf(updated), QByteArray("proxies: []\n"));
    EXPECT_EQ(updated.label, u"my sub.yaml"_s);
    ASSERT_TRUE(updated.lastUpdateDate);
    EXPECT_EQ(updated.subscriptionInfo, (SubscriptionInfo {1, 2, 10, 99}));
    EXPECT_EQ(updated.id, p.id);

    // A set label survives later updates; no header gives the id or zeros.
    server.respond("x: 1\n", {{"Content-Disposition", "attachment; filename=other.yaml"}});
    EXPECT_EQ(runTask(files.update(updated)).label, u"my sub.yaml"_s);
    Profile unnamed = files.newProfile(std::nullopt, server.url(), {updated});
    server.respond("y: 1\n");
    const Profile plain = runTask(files.update(unnamed));
    EXPECT_EQ(plain.label, unnamed.id);
    EXPECT_EQ(plain.subscriptionInfo, SubscriptionInfo {});
}

TEST_F(ProfileUpdate, RejectedDownloadLeavesTheOldFileAndReportsTheCore)
{
    server.respond("good: 1\n");
    const Profile p = runTask(files.update(files.newProfile(u"mine"_s, server.url(), {})));
    const QByteArray before = fileOf(p);

    server.respond("bad: [\n");
    validator.answer = u"yaml: line 1: did not find expected node content"_s;
    try {
        runTask(files.update(p));
        FAIL() << "rejected configuration was accepted";
    } catch (const ProfileUpdateError &e) {
        EXPECT_EQ(e.message(), validator.answer);
    }
    EXPECT_EQ(fileOf(p), before);
    EXPECT_EQ(QDir(dir.filePath(u"profiles"_s)).entryList(QDir::Files), QStringList {p.id + u".yaml"_s});
}

TEST_F(ProfileUpdate, CheckAndUpdateRestoresOnlyMissingSubscriptionFiles)
{
    server.respond("a: 1\n");
    const Profile p = runTask(files.update(files.newProfile(u"p"_s, server.url(), {})));
    const int before = server.requests();
    runTask(files.checkAndUpdate(p));
    EXPECT_EQ(server.requests(), before);
    QFile::remove(files.getProfilePath(p.id));
    runTask(files.checkAndUpdate(p));
    EXPECT_EQ(fileOf(p), QByteArray("a: 1\n"));

    const Profile local = files.newProfile(u"local"_s, QString(), {p});
    runTask(files.checkAndUpdate(local));
    EXPECT_FALSE(files.check(local));
}

TEST_F(ProfileUpdate, NewIdsSkipTakenOnes)
{
    const Profile first = files.newProfile(std::nullopt, QString(), {});
    files.getFile(first); // its file now exists
    const Profile second = files.newProfile(std::nullopt, QString(), {});
    EXPECT_NE(second.id, first.id);
    const Profile third = files.newProfile(std::nullopt, QString(), {second});
    EXPECT_NE(third.id, second.id);
    EXPECT_NE(third.id, first.id);
}

TEST_F(ProfileUpdate, StoredIdsThatAreNotNumbersTouchNoFile)
{
    Profile stray = files.newProfile(std::nullopt, QString(), {});
    for (const QString &id : {u"../x"_s, u"/abs/x"_s, QString()}) {
        stray.id = id;
        EXPECT_THROW(files.getFile(stray), vantrel::platform::PathError) << id.toStdString();
        EXPECT_THROW(runTask(files.saveFile(stray, "proxies: []")), vantrel::platform::PathError);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"x.yaml"_s)));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"profiles/x.yaml"_s)));
}

} // namespace
