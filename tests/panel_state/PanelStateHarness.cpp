/*
 * Builds the client around the account state in the order its parts need one another, and takes it
 * down once work in progress has landed. start() brings up the panel first, because the
 * configuration source and the DNS lookup take their URLs from its origin; the application and
 * core follow, then storage, discovery and routing, and last the account notifier, which is handed
 * references to the others. loadConfig() and signIn() build on what start() made, so they come
 * after it, in that order when a test needs an account.
 */
#include "PanelStateHarness.h"

#include "app/CoreOwner.h"

#include "panel/routing/RaceClientFactory.h"

#include <QFile>
#include <QThreadPool>

namespace vantrel::panel::test {
namespace {

QByteArray userAgent()
{
    return QByteArrayLiteral("vantrel-test");
}

// The clx2 key and id the application harness decrypts subscriptions with.
std::vector<std::string> sharedClx2Key()
{
    return {"--clx2-key-id", "test-key", "--clx2-key", QByteArray(32, '\x5a').toBase64().toStdString()};
}

} // namespace

// The link gets lambdas rather than pointers, since config and storage are still null here and are
// filled by start().
PanelStateTest::PanelStateTest()
{
    // The profile road asks the panel what it binds and skips, as the program wires it.
    app.panel = app::makePanelLink(
        app::PanelParts {[this] { return config.get(); }, [this] { return storage.get(); }});
}

PanelStateTest::~PanelStateTest()
{
    // A debounced apply may still be under way on a worker; it has to land while the core link
    // it answers to is alive, not in the next test's event loop.
    if (app.state) {
        int turns = 0;
        const bool settled = QTest::qWaitFor(
            [&] {
                app.clock.advance(std::chrono::milliseconds(200));
                QThreadPool::globalInstance()->waitForDone(2000);
                // An idle loading flag alone proves little, as a debounce may not have fired yet:
                // at least 41 turns of 200 ms, 8.2 s of virtual time, must pass first.
                return ++turns > 40 && !app.state->root().runTimeStates().loadingProvider().value();
            },
            10000);
        EXPECT_TRUE(settled) << "the client was still busy at the end of the test";
    }
    if (fallback && fallback->isActive()) {
        auto stopping = fallback->stop();
        wait(stopping);
    }
    // The account notifier refers to the config notifier, so it goes first.
    user.reset();
    config.reset();
}

void PanelStateTest::start(std::vector<std::string> panelArgs, const std::string &kind)
{
    std::vector<std::string> args = sharedClx2Key();
    args.insert(args.end(), panelArgs.begin(), panelArgs.end());
    panel = std::make_unique<PanelProcess>(kind, args);

    app.build();
    app.startCore();
    auto &services = *app.services;
    storage = std::make_unique<StorageService>(services.prefsStore(), services.protector(), app.clock);
    // Two racing services: this one fetches the configuration source without a client factory, the
    // next one races with the clients of makeRaceClientFactory().
    sourceRacing = std::make_unique<DomainRacingService>(app.clock, userAgent);
    racing = std::make_unique<DomainRacingService>(app.clock, userAgent, makeRaceClientFactory(app.clock));
    const QString source = panelUrl(QStringLiteral("/app-config.json"));
    configService = std::make_unique<ConfigService>(
        app.clock, *sourceRacing,
        [source] {
            return std::vector<runtime::RemoteConfigSourceEntry> {{source, std::nullopt}};
        },
        userAgent);
    dnsTxt = std::make_unique<DnsTxtService>(
        app.clock, std::vector<QString> {panelUrl(QStringLiteral("/resolve"))});
    fallback = std::make_unique<FallbackProxyService>(app.state->coreOwner());
    config = std::make_unique<ConfigNotifier>(ConfigNotifierServices {app.clock, *configService, *dnsTxt,
        *racing, *storage, *fallback, [this](const QString &line) { debugLines << line; }});
    host = std::make_unique<app::ControllerPanelHost>(*app.controller, app.paths);
    user = std::make_unique<UserNotifier>(UserNotifierServices {app.clock, *config, *storage, *fallback,
        app.state->root(), *host, support, [] { return QStringLiteral("vantrel-test"); },
        [this](const QString &line) { debugLines << line; }});
}

void PanelStateTest::loadConfig()
{
    wait(config->loadConfig(true, 1));
    // A failed ASSERT leaves just this helper, not the test that called it; the test body runs on.
    ASSERT_TRUE(config->state().activeApiUrl) << config->state().error.value_or(QString()).toStdString();
}

void PanelStateTest::signIn(bool autoLogin, bool rememberPassword)
{
    const bool signedIn = wait(user->login(QString::fromLatin1(PanelProcess::kDemoEmail),
        QString::fromLatin1(PanelProcess::kDemoPassword), autoLogin, rememberPassword));
    ASSERT_TRUE(signedIn) << user->state().error.value_or(QString()).toStdString();
}

QString PanelStateTest::panelUrl(const QString &path) const
{
    return QString::fromStdString(panel->origin()) + path;
}

QByteArray PanelStateTest::prefsFile() const
{
    QFile file(app.preferencesPath());
    // A file that cannot be opened reads as empty, so a check that some key is missing holds then
    // too.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace vantrel::panel::test
