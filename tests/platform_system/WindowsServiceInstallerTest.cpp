// The Windows service installer's judgement of the helper service's registration, on the road the
// client takes to authorise its core: the installer's own code over a service manager kept in
// memory (the Windows layer's edge), with the helper answering on a real loopback port.
#include "FakeServiceManager.h"

#include "platform/system/HelperService.h"
#include "platform/system/windows/WindowsServiceInstaller.h"

#include "platform_http/FakeHttpServer.h"
#include "platform_http/HttpTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::platform::system;
using vantrel::test::FakeAnswer;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeServiceManager;
using vantrel::test::finish;

namespace {

const QString kDigest = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
const QString kHelper = QStringLiteral("C:/Program Files/Vantrel/DorvikHelperService.exe");
const std::wstring kHelperNative = LR"(C:\Program Files\Vantrel\DorvikHelperService.exe)";

class WindowsServiceInstallerTest : public ::testing::Test {
protected:
    void SetUp() override { manager = FakeServiceManager(); }
    void TearDown() override { manager = FakeServiceManager(); }

    HelperRequests requests()
    {
        HelperEndpoint endpoint;
        endpoint.base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(helper.port()));
        endpoint.expectedDigest = kDigest;
        endpoint.corePath = QStringLiteral("C:/Program Files/Vantrel/DorvikCore.exe");
        return HelperRequests(*client, endpoint);
    }

    FakeServiceManager &manager = FakeServiceManager::instance();
    vantrel::test::HttpFixture f;
    std::unique_ptr<platform::http::HttpClient> client = platform::http::createRawHttpClient(f.clock);
    // This copy's helper, running and carrying this copy's core.
    FakeHttpServer helper {f.clock, FakeAnswer::text(kDigest.toUtf8())};
};

// Registered unquoted (as an earlier build did), the running service is this copy's helper in
// name only: the manager would start a program placed at a blank of its path. It does not count,
// and authorising the core installs it again, quoted, after which it counts.
TEST_F(WindowsServiceInstallerTest, AnUnquotedRegistrationOfThisCopysHelperIsInstalledAgainQuoted)
{
    manager.state = win32::ServiceState::running;
    manager.commandLine = kHelperNative + L" --service";
    auto endpoint = requests();
    WindowsServiceInstaller installer(f.print, endpoint, kHelper);

    auto checking = installer.checkService();
    EXPECT_EQ(finish(checking), HelperServiceStatus::presence)
        << "an unquoted registration is not this copy's";
    EXPECT_TRUE(f.logLines.join(u'\n').contains(QStringLiteral("registered unquoted")))
        << f.logLines.join(u'\n').toStdString();

    HelperService service(f.clock, f.print, endpoint, installer);
    auto authorizing = service.authorizeCore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.elevated.empty() || authorizing.isReady(); }, 10000));
    ASSERT_FALSE(authorizing.isReady()) << "the install road is not taken";
    ASSERT_EQ(manager.elevated.size(), 1U);
    EXPECT_EQ(manager.elevated.front().first, L"cmd.exe");
    const QString line = QString::fromStdWString(manager.elevated.front().second);
    EXPECT_TRUE(line.startsWith(QStringLiteral("/c taskkill /F /IM DorvikHelperService.exe & sc delete "
                                               "DorvikHelperService & sc create")))
        << line.toStdString();
    ASSERT_EQ(manager.commandLine, L'"' + kHelperNative + L'"') << "registered quoted";

    // The service comes up after the settle the installer waits.
    f.clock.advance(800ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return authorizing.isReady(); }, 10000));
    EXPECT_EQ(finish(authorizing), AuthorizeCode::success);
    auto again = installer.checkService();
    EXPECT_EQ(finish(again), HelperServiceStatus::running);
}

// Quoted and this copy's, the running service counts at once and nothing is installed.
TEST_F(WindowsServiceInstallerTest, AQuotedRegistrationOfThisCopysHelperCountsAsItStands)
{
    manager.state = win32::ServiceState::running;
    manager.commandLine = L'"' + kHelperNative + L"\" --service";
    auto endpoint = requests();
    WindowsServiceInstaller installer(f.print, endpoint, kHelper);
    HelperService service(f.clock, f.print, endpoint, installer);
    auto authorizing = service.authorizeCore();
    EXPECT_EQ(finish(authorizing), AuthorizeCode::none);
    EXPECT_TRUE(manager.elevated.empty());
}

// While the service restarts, another program may hold its port and answer its ping: the helper
// is the service only while the listener is the service's own process.
TEST_F(WindowsServiceInstallerTest, AListenerOtherThanTheServicesProcessIsNotTheHelper)
{
    manager.state = win32::ServiceState::running;
    manager.commandLine = L'"' + kHelperNative + L"\" --service";
    const struct {
        const char *what;
        std::optional<std::uint32_t> service;
        std::optional<std::uint32_t> listener;
        HelperServiceStatus status;
    } cases[] = {
        {"the service's own process", 4000, 4000, HelperServiceStatus::running},
        {"another process", 4000, 4100, HelperServiceStatus::presence},
        {"no listener the table shows", 4000, std::nullopt, HelperServiceStatus::presence},
        {"a service whose process is not known", std::nullopt, 4000, HelperServiceStatus::presence},
    };
    for (const auto &c : cases) {
        manager.servicePid = c.service;
        manager.listenerPid = c.listener;
        f.logLines.clear();
        auto endpoint = requests();
        WindowsServiceInstaller installer(f.print, endpoint, kHelper);
        auto checking = installer.checkService();
        EXPECT_EQ(finish(checking), c.status) << c.what;
        EXPECT_EQ(f.logLines.join(u'\n').contains(QStringLiteral("not by the helper service's process")),
            c.status != HelperServiceStatus::running)
            << c.what << '\n'
            << f.logLines.join(u'\n').toStdString();
    }
}

} // namespace

// A helper that someone other than the administrators may change is not installed, and the user is
// told where and by whom.
TEST_F(WindowsServiceInstallerTest, AnUnfitFolderIsRefusedWithWhoMayChangeIt)
{
    // The installer asks for the path as it is spelt natively, which here keeps its slashes.
    manager.changeable = {kHelper.toStdWString()};
    auto endpoint = requests();
    WindowsServiceInstaller installer(f.print, endpoint, kHelper);
    HelperService service(f.clock, f.print, endpoint, installer);
    auto authorizing = service.authorizeCore();
    EXPECT_EQ(finish(authorizing), AuthorizeCode::unprotectedFolder);
    EXPECT_TRUE(manager.elevated.empty());
    ASSERT_TRUE(service.folderFault());
    EXPECT_EQ(service.folderFault()->cause, FolderFault::Cause::rights);
    const QString notice = folderNotice(*service.folderFault());
    EXPECT_TRUE(notice.contains(kHelper) && notice.contains(u"VANTREL-PC\\guest")) << notice.toStdString();
    EXPECT_TRUE(f.logLines.join(u'\n').contains(QStringLiteral("may be changed by VANTREL-PC\\guest")))
        << f.logLines.join(u'\n').toStdString();
}
