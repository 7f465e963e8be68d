// Resident memory with the window open, before and after the first support chat, with the web
// engine module loaded the way the client loads it (goal: nothing added before the chat). The
// figures are counters of a single run: memory, unlike time, does not average over repeats.
#include "async/VirtualClock.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/OnlineSupportSessionControl.h"
#include "platform/desktop/ProcessMemory.h"
#include "ui/kit/Fonts.h"
#include "ui/panel/support/OnlineSupportPage.h"
#include "ui/panel/support/OnlineSupportServices.h"
#include "ui/panel/support/SupportWebModule.h"

#include <QApplication>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

// Refuses every address, so nothing the support page asks of it can start a real browser in the
// middle of a measurement.
class NoBrowser final : public panel::ExternalUrlOpener {
public:
    bool canOpen(const QUrl &) override { return false; }
    bool open(const QUrl &) override { return false; }
};

// A loopback page for the chat, answered at once.
class ChatPageServer final : public QObject {
public:
    // Port 0 lets the system pick a free port, so url() has a usable one only after this has run.
    // The server has no thread of its own: it answers from the event loop, and a page loading from
    // it waits until the caller processes events.
    ChatPageServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        // One signal can stand for several waiting connections, so the loop drains the queue until
        // it yields null.
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // Any request gets this same reply. Content-Length must follow the body: <p>
                    // is 3 bytes, chat 4 and </p> 4, which makes 11.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 11\r\n"
                                  "Connection: close\r\n\r\n<p>chat</p>");
                    // Closes only after the bytes written above have gone out.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/chat").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// Converts bytes to MiB, so 52428800 gives 50. Without a reading from the platform the result is
// 0, which then means "unknown".
double residentMegabytes()
{
    return double(platform::residentMemoryBytes().value_or(0)) / (1024.0 * 1024.0);
}

void BM_ResidentMemoryAroundTheFirstChat(benchmark::State &state)
{
    const QString module
        = QDir(QStringLiteral(VANTREL_BIN_DIR)).filePath(QStringLiteral("vantrel_support_webengine.so"));
    async::VirtualClock clock;
    QTemporaryDir storage;
    panel::OnlineSupportSessionControl control;
    NoBrowser opener;
    ChatPageServer chat;
    auto &services = ui::panel::OnlineSupportServices::install(
        control, ui::panel::supportWebModuleSource(module), storage.path());
    QWidget window;
    window.resize(1280, 800);
    new QVBoxLayout(&window);
    // The window is exposed and its events handled before the loop, so its own cost falls into the
    // first reading and not into the chat's share.
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    QCoreApplication::processEvents();

    for (auto _ : state) {
        // Both readings come before the page exists, since building it may already load the
        // module.
        const bool mappedBefore = ui::panel::webEngineLibrariesMapped();
        const double before = residentMegabytes();
        auto *page = new ui::panel::OnlineSupportPage(
            services, clock, opener, panel::ChatType::crisp, chat.url(), false, &window);
        window.layout()->addWidget(page);
        page->show();
        // Each round moves the virtual clock by 100 ms and lets real events run for up to 100 ms,
        // so 300 rounds give the page 30 seconds on either clock. If neither the web view nor the
        // fallback has appeared by then, the run goes on.
        for (int round = 0; round < 300 && !page->showsWebView() && !page->showsFallback(); ++round) {
            clock.advance(100ms);
            (void)QTest::qWaitFor([page] { return page->showsWebView() || page->showsFallback(); }, 100);
        }
        const double after = residentMegabytes();
        state.counters["engine_mapped_before_chat"] = mappedBefore ? 1 : 0;
        // At 0 the web view never showed, and the memory figures do not describe a displayed chat.
        state.counters["chat_shown"] = page->showsWebView() ? 1 : 0;
        state.counters["rss_window_open_MiB"] = before;
        state.counters["rss_after_first_chat_MiB"] = after;
        state.counters["rss_added_by_chat_MiB"] = after - before;
        // Deleted here because the window, its parent, would otherwise keep it until after the
        // services are released below.
        delete page;
    }
    ui::panel::OnlineSupportServices::release(control);
}
// One iteration only: in a second one the chat would no longer be the first.
BENCHMARK(BM_ResidentMemoryAroundTheFirstChat)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the account page's prewarm costs: it asks the engine's version, which loads the module.
// Run alone (--benchmark_filter), since a loaded module stays for the process.
void BM_ResidentMemoryAroundPrewarm(benchmark::State &state)
{
    const QString module
        = QDir(QStringLiteral(VANTREL_BIN_DIR)).filePath(QStringLiteral("vantrel_support_webengine.so"));
    QTemporaryDir storage;
    panel::OnlineSupportSessionControl control;
    auto &services = ui::panel::OnlineSupportServices::install(
        control, ui::panel::supportWebModuleSource(module), storage.path());
    QWidget window;
    window.resize(1280, 800);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    QCoreApplication::processEvents();

    for (auto _ : state) {
        const bool mappedBefore = ui::panel::webEngineLibrariesMapped();
        const double before = residentMegabytes();
        services.probe().prewarm();
        // Gives work that prewarm() queued on the event loop a chance to run before the second
        // reading.
        QCoreApplication::processEvents();
        const double after = residentMegabytes();
        state.counters["engine_mapped_before_prewarm"] = mappedBefore ? 1 : 0;
        // If this stays 0, the added memory is not the cost of a loaded engine.
        state.counters["engine_mapped_after_prewarm"] = ui::panel::webEngineLibrariesMapped() ? 1 : 0;
        state.counters["rss_before_prewarm_MiB"] = before;
        state.counters["rss_added_by_prewarm_MiB"] = after - before;
    }
    ui::panel::OnlineSupportServices::release(control);
}
BENCHMARK(BM_ResidentMemoryAroundPrewarm)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen by the caller wins. The variable has to be set before QApplication is
    // constructed, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The engine shares the interface's GL contexts; the client sets this before its application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ui::kit::loadKitFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
