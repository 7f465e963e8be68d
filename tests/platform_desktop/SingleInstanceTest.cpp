#include "platform/AppPath.h"
#include "platform/desktop/SingleInstanceLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using vantrel::platform::AppPath;
using vantrel::platform::SingleInstanceLock;

TEST(SingleInstanceLock, OneHolderPerDataDirectory)
{
    QTemporaryDir dir;
    QTemporaryDir otherDir;
    const AppPath paths(dir.path());
    const AppPath otherPaths(otherDir.path());
    {
        SingleInstanceLock first(paths);
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(QFile::exists(paths.lockFilePath()));
        SingleInstanceLock second(paths);
        EXPECT_FALSE(second.acquire());
        SingleInstanceLock elsewhere(otherPaths);
        EXPECT_TRUE(elsewhere.acquire()) << "another data directory is another client";
    }
    SingleInstanceLock afterwards(paths);
    EXPECT_TRUE(afterwards.acquire()) << "the lock ends with its holder";
}

TEST(SingleInstanceLock, AFolderThatCannotBeMadeIsNoLock)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const AppPath paths(blocker.fileName());
    SingleInstanceLock lock(paths);
    EXPECT_FALSE(lock.acquire());
    EXPECT_FALSE(lock.handOver(200));
}

// The holder speaks to anything that connects, so it must not take noise
// for a request.
TEST(SingleInstanceLock, OnlyTheActivationRequestBringsTheWindowForward)
{
    QTemporaryDir dir;
    const AppPath paths(dir.path());
    SingleInstanceLock holder(paths);
    ASSERT_TRUE(holder.acquire());
    QSignalSpy activations(&holder, &SingleInstanceLock::activationRequested);
    const QString server = QFileInfo(paths.lockFilePath()).dir().filePath(QStringLiteral("Vantrel.socket"));

    struct Case {
        QByteArray sent;
        QByteArray answer;
        int activations;
    };
    const Case cases[] = {
        {"garbage!!\n", "", 0},
        {"ACTIVATE\n", "", 0},
        {"activate\n", "ok\n", 1},
        {"activate\nmore", "ok\n", 2},
    };
    for (const Case &c : cases) {
        QLocalSocket peer;
        peer.connectToServer(server);
        ASSERT_TRUE(peer.waitForConnected(2000));
        peer.write(c.sent);
        QByteArray answer;
        QDeadlineTimer deadline(5000);
        while (peer.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            answer += peer.readAll();
        }
        answer += peer.readAll();
        EXPECT_NE(peer.state(), QLocalSocket::ConnectedState)
            << "the holder keeps a peer open: " << c.sent.constData();
        EXPECT_EQ(answer, c.answer) << c.sent.constData();
        EXPECT_EQ(activations.size(), c.activations) << c.sent.constData();
    }
}

// A client process of the stand-in program; lines it prints are collected.
class Client {
public:
    explicit Client(const QString &dataDir)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(VANTREL_BIN_DIR "/platform_desktop_instance"), {dataDir});
    }
    ~Client()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Waits, bounded, until a line has been printed `times` times.
    bool waitForLine(const QByteArray &line, int times = 1)
    {
        while (count(line) < times) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(10000)) {
                return false;
            }
            while (m_process.canReadLine()) {
                m_lines.append(m_process.readLine().trimmed());
            }
        }
        return true;
    }
    bool finish()
    {
        const bool ended = m_process.waitForFinished(10000);
        while (m_process.canReadLine()) {
            m_lines.append(m_process.readLine().trimmed());
        }
        return ended;
    }
    int count(const QByteArray &line) const { return int(m_lines.count(line)); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArrayList m_lines;
};

TEST(SingleInstanceLock, ASecondProcessHandsOverAndEndsWithZero)
{
    QTemporaryDir dir;
    auto first = std::make_unique<Client>(dir.path());
    ASSERT_TRUE(first->waitForLine("holding"));

    for (int attempt = 1; attempt <= 2; ++attempt) {
        Client second(dir.path());
        ASSERT_TRUE(second.finish());
        EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process().exitCode(), 0);
        EXPECT_EQ(second.count("handed over"), 1);
        EXPECT_EQ(second.count("holding"), 0) << "the second process took the lock too";
        ASSERT_TRUE(first->waitForLine("activated", attempt));
    }

    // SIGTERM ends the holder in order, through its listener, with code 0.
    first->process().terminate();
    ASSERT_TRUE(first->finish());
    EXPECT_EQ(first->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->process().exitCode(), 0);
    EXPECT_EQ(first->count("terminating"), 1);

    // A holder killed outright leaves its socket behind; the next holder
    // replaces it and takes hand-overs again.
    auto killed = std::make_unique<Client>(dir.path());
    ASSERT_TRUE(killed->waitForLine("holding"));
    killed->process().kill();
    ASSERT_TRUE(killed->finish());
    Client next(dir.path());
    ASSERT_TRUE(next.waitForLine("holding"));
    Client third(dir.path());
    ASSERT_TRUE(third.finish());
    EXPECT_EQ(third.count("handed over"), 1);
    EXPECT_TRUE(next.waitForLine("activated"));
}

} // namespace
