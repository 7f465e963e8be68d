#pragma once

#include "PanelProcess.h"
#include "async/AsyncTestSupport.h"

#include <QString>
#include <QTcpServer>
#include <QTest>

#include <functional>
#include <memory>

namespace vantrel::panel::test {

// Network answers arrive on the real event loop while timers run on virtual time: wait (bounded)
// for the task, then take its result.
template <typename T> T finish(QCoro::Task<T> &task)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 15000));
    return async::testing::resultOf(task);
}

inline bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 15000);
}

// A loopback address where nothing listens, so connections are refused at once.
inline QString refusedUrl(const QString &path = {})
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const auto port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

// One stand-in panel for a whole suite; its switches are put back to normal by each test that
// changes them.
class StandinSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<PanelProcess>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    static PanelProcess &panel() { return *s_panel; }
    static QString panelUrl(const QString &path) { return QString::fromStdString(panel().origin()) + path; }

private:
    static inline std::unique_ptr<PanelProcess> s_panel;
};

} // namespace vantrel::panel::test
