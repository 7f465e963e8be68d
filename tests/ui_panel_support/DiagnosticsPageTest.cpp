// The diagnosis page on an injected service and virtual time: the run, its sections as they
// fill, the copied report and the button row's two arrangements.
#include "ui/panel/support/NetworkDiagnosticsPage.h"

#include "async/VirtualClock.h"
#include "support/WidgetShot.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/panel/common/V2bInputField.h"
#include "ui_panel_support/SupportUiSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::ui::panel::test {
namespace {

using namespace std::chrono_literals;
using namespace vantrel::panel;

class DiagnosticsPageTest : public ::testing::Test {
protected:
    explicit DiagnosticsPageTest(kit::ThemeMode mode = kit::ThemeMode::light)
        : window(mode, {640, 900})
    {
        NetworkDiagnosticsDependencies deps;
        deps.clock = &clock;
        deps.vpnConnected = [] { return false; };
        deps.proxyPort = [] { return 0; };
        // Each step takes a virtual second, so a test can look at the page between steps.
        deps.resolve = [this](QString host) -> QCoro::Task<QList<QHostAddress>> {
            resolved << host;
            co_await clock.sleep(1s);
            co_return QList<QHostAddress> {
                QHostAddress(QStringLiteral("198.18.0.1")), QHostAddress(QStringLiteral("142.250.74.36"))};
        };
        deps.directProbe = [this](QString host) -> QCoro::Task<NetworkHttpsProbeResult> {
            co_await clock.sleep(1s);
            if (host == u"down.test") {
                co_return NetworkHttpsProbeResult {
                    host, false, 5000, std::nullopt, QStringLiteral("no answer within 5000 ms")};
            }
            co_return NetworkHttpsProbeResult {host, true, 120, 204, std::nullopt};
        };
        deps.directProbeHosts = {QStringLiteral("up.test"), QStringLiteral("down.test")};
        snackBars = std::make_unique<kit::SnackBarHost>(&window, clock);
        page = new NetworkDiagnosticsPage(std::make_shared<const NetworkDiagnosticsService>(std::move(deps)),
            clock, *snackBars, window.home);
        page->resize(window.size());
        window.show();
        page->show();
    }

    // Sizes the page so its button row is `rowWidth` wide, then saves a look at it. The card
    // fits what it holds: nothing cut off, no room left over from the other arrangement.
    void shotWithRowWidth(int rowWidth, const QString &name)
    {
        for (int round = 0; round < 3 && page->buttonRow()->width() != rowWidth; ++round) {
            const int delta = page->buttonRow()->width() - rowWidth;
            window.resize(window.width() - delta, window.height());
            page->resize(window.size());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        ASSERT_EQ(page->buttonRow()->width(), rowWidth);
        DiagnosticsButtonRow *row = page->buttonRow();
        QWidget *card = row->parentWidget()->parentWidget();
        const auto whole = [&] {
            if (row->height() != row->heightForWidth(rowWidth)
                || card->height() != card->heightForWidth(card->width())
                || page->domainField()->height() < page->domainField()->sizeHint().height()) {
                return false;
            }
            const QList<QWidget *> parts {page->domainField(), page->startButton(), page->copyButton()};
            return std::all_of(parts.begin(), parts.end(), [card](QWidget *part) {
                return card->rect().contains(QRect(part->mapTo(card, QPoint(0, 0)), part->size()));
            });
        };
        EXPECT_TRUE(QTest::qWaitFor(whole, 1000)) << "the card does not fit its parts at " << rowWidth;
        vantrel::test::saveWidgetShot(window, name);
    }

    void finishRun()
    {
        for (int step = 0; step < 5 && page->isRunning(); ++step) {
            clock.advance(1s);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isRunning(); }, 3000));
    }

    async::VirtualClock clock;
    SupportWindow window;
    std::unique_ptr<kit::SnackBarHost> snackBars;
    NetworkDiagnosticsPage *page = nullptr;
    QStringList resolved;
};

TEST_F(DiagnosticsPageTest, EnterRunsOnTheBareHostAndTheSectionsFillIn)
{
    EXPECT_FALSE(page->copyButton()->isEnabled()) << "nothing to copy before a run";
    page->domainField()->setText(QStringLiteral("https://Example.com/path?q"));
    QTest::keyClick(page->domainField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(page->isRunning());
    EXPECT_EQ(resolved, QStringList {QStringLiteral("example.com")});
    EXPECT_EQ(page->domainField()->text(), u"https://Example.com/path?q") << "the field keeps the typed text";
    EXPECT_FALSE(page->copyButton()->isEnabled());
    EXPECT_FALSE(page->startButton()->isEnabled());
    EXPECT_TRUE(page->startButton()->isBusy()) << "the button turns a spinner while the run goes";
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("networkDiagnosticsHints"))->isVisible());
    QWidget *dnsSection = page->findChild<QWidget *>(QStringLiteral("networkDiagnosticsDns"));
    ASSERT_NE(dnsSection, nullptr);
    EXPECT_NE(dnsSection->findChild<QWidget *>(QStringLiteral("diagnosticsPending")), nullptr);
    // A skipped proxy section shows its reason from the first snapshot on.
    QWidget *proxySection = page->findChild<QWidget *>(QStringLiteral("networkDiagnosticsProxy"));
    EXPECT_EQ(proxySection->findChild<QLabel *>(QStringLiteral("diagnosticsRowTitle"))->text(),
        u"VPN is disconnected; skipped");

    clock.advance(1s);
    dnsSection = page->findChild<QWidget *>(QStringLiteral("networkDiagnosticsDns"));
    const QList<QWidget *> records = dnsSection->findChildren<QWidget *>(QStringLiteral("diagnosticsRow"));
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[0]->property("flagged").toBool()) << "198.18.0.1 is a benchmark address";
    EXPECT_FALSE(records[1]->property("flagged").toBool());
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("networkDiagnosticsDirect"))
                  ->findChild<QWidget *>(QStringLiteral("diagnosticsPending")),
        nullptr);

    finishRun();
    ASSERT_TRUE(page->lastResult());
    EXPECT_TRUE(page->copyButton()->isEnabled());
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, page->lastResult()->toReport(networkDiagnosisReportLabels()));
    EXPECT_TRUE(copied.contains(u"  \u2717 down.test: 5000ms \u2014 no answer within 5000 ms\n"));
    EXPECT_TRUE(copied.endsWith(u"  - VPN is disconnected; skipped"));
    QCoreApplication::processEvents();
    vantrel::test::saveWidgetShot(window, QStringLiteral("network-diagnostics-result-light"));
}

TEST_F(DiagnosticsPageTest, ABlankDomainRunsNothing)
{
    page->domainField()->setText(QStringLiteral("   "));
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    EXPECT_FALSE(page->isRunning());
    EXPECT_TRUE(resolved.isEmpty());
    ASSERT_NE(snackBars->current(), nullptr);
    QCoreApplication::processEvents();
    vantrel::test::saveWidgetShot(window, QStringLiteral("network-diagnostics-idle-light"));
}

TEST_F(DiagnosticsPageTest, ButtonsStackBelow460)
{
    DiagnosticsButtonRow *row = page->buttonRow();
    row->resize(459, row->heightForWidth(459));
    EXPECT_FALSE(row->sideBySide());
    EXPECT_GT(page->copyButton()->y(), page->startButton()->y());
    EXPECT_EQ(page->copyButton()->width(), 459);
    row->resize(460, row->heightForWidth(460));
    EXPECT_TRUE(row->sideBySide());
    EXPECT_EQ(page->copyButton()->y(), page->startButton()->y());
    EXPECT_EQ(page->startButton()->width(), (460 - 14) * 3 / 4);

    shotWithRowWidth(459, QStringLiteral("network-diagnostics-459-light"));
    EXPECT_FALSE(page->buttonRow()->sideBySide());
    shotWithRowWidth(460, QStringLiteral("network-diagnostics-460-light"));
    EXPECT_TRUE(page->buttonRow()->sideBySide());
}

class DarkDiagnosticsPageTest : public DiagnosticsPageTest {
protected:
    DarkDiagnosticsPageTest()
        : DiagnosticsPageTest(kit::ThemeMode::dark)
    {
    }
};

TEST_F(DarkDiagnosticsPageTest, ScreenshotOfAFinishedRun)
{
    page->runDiagnostics();
    finishRun();
    EXPECT_TRUE(page->lastResult());
    QCoreApplication::processEvents();
    vantrel::test::saveWidgetShot(window, QStringLiteral("network-diagnostics-result-dark"));
    shotWithRowWidth(459, QStringLiteral("network-diagnostics-459-dark"));
    shotWithRowWidth(460, QStringLiteral("network-diagnostics-460-dark"));
}

} // namespace
} // namespace vantrel::ui::panel::test
