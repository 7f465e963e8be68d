#pragma once

#include "../async/AsyncTestSupport.h"
#include "../corelink/CoreLinkFixture.h"
#include "../platform_http/FakeHttpServer.h"
#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/GlobalState.h"
#include "async/VirtualClock.h"
#include "platform/AppPath.h"
#include "platform/http/ProxyRule.h"
#include "platform/http/Request.h"
#include "runtime/SubscribeContentDecryptor.h"
#include "support/TempDataDir.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace vantrel::app::test {

// A profile the stand-in core accepts: one proxy, one group, one rule.
QByteArray validProfile(const QString &proxyName = QStringLiteral("P"));

// A "clx2" envelope of `plaintext` for a subscription URL carrying `token`,
// sealed with the harness's test key.
QByteArray sealClx2(const QByteArray &plaintext, const QString &token, const QDateTime &now);

// The client's whole service graph on a temporary data directory and
// virtual time, with the stand-in core and a loopback subscription server.
// Nothing is loaded until the test asks: `prepare` can seed the data
// directory first.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    // Builds the services, the global state and the controller.
    void build();
    // Starts the stand-in core and initialises it.
    void startCore();
    // Waits on the real event loop (sockets, workers), bounded.
    template <typename T> T wait(QCoro::Task<T> &task) { return async::testing::waitForResult(task); }
    template <typename T> T wait(QCoro::Task<T> &&task)
    {
        auto held = std::move(task);
        return async::testing::waitForResult(held);
    }
    // Runs virtual time forward and then lets the real loop settle until
    // `done` holds (bounded).
    bool settle(const std::function<bool()> &done, async::Duration virtualStep = async::Duration(0));

    bool logged(const QString &part) const;
    QString preferencesPath() const { return paths.sharedPreferencesPath(); }
    // Writes the preference file as the client would find it at start.
    void seedPreferences(const model::Json &object) const;
    // A loopback port nobody holds now: tests that start the proxy must not share the default
    // mixed port, since the suites run in parallel.
    static int freePort();
    model::Profile storedProfile(const QString &id) const;
    void writeProfileFile(const QString &id, const QByteArray &content) const;

    vantrel::test::TempDataDir data;
    platform::AppPath paths;
    async::VirtualClock clock;
    vantrel::test::FakeHttpServer server {clock};
    QObject logContext;
    QStringList logs;
    QStringList notices;
    corelink::test::FakeHelper helper;
    platform::http::RouteState route;
    std::unique_ptr<platform::http::ProxyRule> rule;
    std::unique_ptr<runtime::SubscribeContentDecryptor> decryptor;
    std::unique_ptr<platform::http::Request> request;
    PanelLink panel;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<GlobalState> state;
    std::unique_ptr<AppController> controller;
};

} // namespace vantrel::app::test
