// Sign-in, start-up restore, an expired session, offline mode and the account operations against
// the stand-in panel and the stand-in core.
#include "PanelStateHarness.h"
#include "panel/state/CommerceRepository.h"

#include <QFile>

namespace vantrel::panel::test {
namespace {

const QString kEmail = QString::fromLatin1(PanelProcess::kDemoEmail);
const QString kPassword = QString::fromLatin1(PanelProcess::kDemoPassword);

class AccountSession : public PanelStateTest { };

class SignInImport : public PanelStateTest, public ::testing::WithParamInterface<bool> { };

TEST_P(SignInImport, StoresTheSessionProtectedAndImportsOneManagedProfileMadeCurrentAndApplied)
{
    const bool preferEncrypt = GetParam();
    start(preferEncrypt ? std::vector<std::string> {"--prefer-encrypt"} : std::vector<std::string> {});
    loadConfig();
    signIn(true, true);

    const UserState &state = user->state();
    EXPECT_TRUE(state.isLoggedIn);
    EXPECT_FALSE(state.isLoading);
    EXPECT_FALSE(state.isImportingSubscribe);
    EXPECT_EQ(state.subscribeUpdateError, std::nullopt);
    ASSERT_TRUE(state.subscribe);
    EXPECT_TRUE(state.subscribe->planId);
    ASSERT_TRUE(state.authData);

    ASSERT_EQ(profiles().size(), 1);
    const model::Profile managed = profiles().first();
    EXPECT_TRUE(managed.url.contains(QStringLiteral("flag=meta"))) << managed.url.toStdString();
    EXPECT_EQ(managed.url.contains(QStringLiteral("enc=clx2")), preferEncrypt) << managed.url.toStdString();
    EXPECT_TRUE(managed.lastUpdateDate);
    EXPECT_TRUE(host->profileFileExists(managed.id));
    EXPECT_EQ(currentProfileId(), managed.id);
    EXPECT_EQ(stored(storage->getBoundProfileId()), managed.id);

    // Neither the session credential nor the remembered password is readable in the file.
    const QByteArray prefs = prefsFile();
    EXPECT_FALSE(prefs.isEmpty());
    EXPECT_FALSE(prefs.contains(state.authData->toUtf8()));
    EXPECT_FALSE(prefs.contains(kPassword.toUtf8()));
    EXPECT_EQ(stored(storage->getAuthData()), state.authData);

    // Applied: the core now serves the subscription's groups.
    EXPECT_TRUE(app.settle([&] {
        app.clock.advance(std::chrono::milliseconds(100));
        return !app.state->appState().groups.isEmpty();
    }));
}

// The other kind sends its own shapes (a boolean admin flag, "Bearer " auth data, the raw plan
// row in the subscription); the account comes out the same.
TEST_F(AccountSession, AnXboardPanelSignsInAndImportsTheSame)
{
    start({}, "xboard");
    loadConfig();
    signIn();
    const UserState &state = user->state();
    EXPECT_TRUE(state.isLoggedIn);
    EXPECT_FALSE(state.isAdmin);
    ASSERT_TRUE(state.authData);
    EXPECT_TRUE(state.authData->startsWith(QStringLiteral("Bearer ")));
    ASSERT_TRUE(state.subscribe);
    EXPECT_EQ(state.subscribe->planName(), QStringLiteral("Basic"));
    EXPECT_EQ(state.subscribeUpdateError, std::nullopt);
    ASSERT_EQ(profiles().size(), 1);
    EXPECT_EQ(currentProfileId(), profiles().first().id);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, SignInImport, ::testing::Bool(),
    [](const auto &paramInfo) { return paramInfo.param ? std::string("clx2") : std::string("plain"); });

TEST_F(AccountSession, StartUpRestoresTheSessionOnlyWithAutoLoginAndOnceForConcurrentCallers)
{
    start();
    loadConfig();
    signIn(false);
    const auto authData = user->state().authData;

    auto restart = [&] {
        user = std::make_unique<UserNotifier>(UserNotifierServices {app.clock, *config, *storage, *fallback,
            app.state->root(), *host, support, [] { return QStringLiteral("vantrel-test"); }, {}});
    };
    restart();
    EXPECT_FALSE(wait(user->init()));
    EXPECT_FALSE(user->state().isLoggedIn);
    EXPECT_EQ(stored(storage->getAuthData()), authData);

    wait(storage->saveEmailPassword(true, kEmail, std::nullopt, false));
    restart();
    auto first = user->init();
    auto second = user->init();
    EXPECT_TRUE(wait(first));
    EXPECT_TRUE(wait(second));
    EXPECT_TRUE(user->state().isLoggedIn);
    EXPECT_EQ(user->state().authData, authData);
    ASSERT_TRUE(user->state().subscribe);
}

TEST_F(AccountSession, AnExpiredSessionIsClearedButTheManagedProfileAndTheEmailStay)
{
    start({"--session-lifetime", "60"});
    loadConfig();
    signIn();
    ASSERT_EQ(profiles().size(), 1);
    const QString managedId = profiles().first().id;

    panel->advanceClock(120);
    wait(user->refreshSubscribe(false, true));

    const UserState &state = user->state();
    EXPECT_FALSE(state.isLoggedIn);
    EXPECT_EQ(state.authData, std::nullopt);
    EXPECT_EQ(state.subscribe, nullptr);
    ASSERT_TRUE(state.error);
    EXPECT_TRUE(state.error->contains(QStringLiteral("过期"))) << state.error->toStdString();
    EXPECT_EQ(stored(storage->getAuthData()), std::nullopt);
    EXPECT_EQ(stored(storage->getToken()), std::nullopt);
    EXPECT_EQ(stored(storage->getSavedEmail()), kEmail);
    EXPECT_EQ(stored(storage->getBoundProfileId()), managedId);
    ASSERT_EQ(profiles().size(), 1);
    EXPECT_EQ(profiles().first().id, managedId);
    EXPECT_FALSE(config->state().offlineMode);
}

// A subscription fetch that is still under way when its account signs out and someone else signs
// in answers for the account that asked: it is neither shown nor cached under the new session.
TEST_F(AccountSession, ASignInDuringASlowFetchGetsNothingOfTheEarlierAccount)
{
    start();
    loadConfig();
    signIn();
    const QString firstAuth = user->state().authData.value_or(QString());
    const QString other = QStringLiteral("expired@vantrel.test");

    QObject context;
    std::vector<std::pair<QString, QString>> shown; // session, subscription e-mail
    const auto listening = user->listen(&context, [&](const UserState *, const UserState &state) {
        if (state.subscribe) {
            shown.emplace_back(
                state.authData.value_or(QString()), state.subscribe->email.value_or(QString()));
        }
    });
    // Every subscription answer now comes late, so the first account's lands while the second
    // account's is still on its way.
    panel->setSwitch("subscribe", "slow", 1500);
    auto slow = user->refreshSubscribe(false, false);
    wait(user->logout());
    ASSERT_TRUE(wait(user->login(other, kPassword, true, false)));
    wait(slow);

    const QString secondAuth = user->state().authData.value_or(QString());
    ASSERT_FALSE(secondAuth.isEmpty());
    ASSERT_NE(secondAuth, firstAuth);
    ASSERT_TRUE(user->state().subscribe);
    EXPECT_EQ(user->state().subscribe->email, other);
    for (const auto &[session, email] : shown) {
        if (session == secondAuth) {
            EXPECT_EQ(email, other) << "the first account's subscription was shown under the second";
        }
    }
    const auto cached = wait(storage->getCachedUserSubscribe(secondAuth, QString()));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->email, other);
}

TEST_F(AccountSession, APanelThatCannotBeReachedWithAFreshCacheGoesOfflineAndStaysSignedIn)
{
    start();
    loadConfig();
    signIn();
    const QString managedId = profiles().first().id;

    panel->stop();
    wait(user->refreshSubscribe(false, true));

    EXPECT_TRUE(config->state().offlineMode);
    const UserState &state = user->state();
    EXPECT_TRUE(state.isLoggedIn);
    ASSERT_TRUE(state.subscribe);
    EXPECT_TRUE(state.subscribe->planId);
    EXPECT_EQ(state.error, std::nullopt);
    EXPECT_EQ(state.subscribeUpdateError, std::nullopt);
    EXPECT_EQ(currentProfileId(), managedId);
    EXPECT_EQ(user->api(), nullptr);

    // Offline, every panel request is refused before it is made.
    CommerceRepository commerce(*user);
    EXPECT_EQ(failureOf(commerce.fetchPlans()), QStringLiteral("panelOfflineMode"));
    EXPECT_EQ(failureOf(commerce.saveOrder(std::nullopt, QStringLiteral("month_price"), 1)),
        QStringLiteral("panelOfflineMode"));
    EXPECT_EQ(failureOf(user->fetchTickets()), QStringLiteral("panelOfflineMode"));
    EXPECT_EQ(wait(user->getGuestConfig(false)), GuestConfig {});
    EXPECT_EQ(user->state().guestConfig, nullptr);

    // A later refresh in offline mode keeps the cached session.
    wait(user->refreshSubscribe(false, true));
    EXPECT_TRUE(user->state().isLoggedIn);
}

TEST_F(AccountSession, WithoutAnApiHostSignInAndCommerceFailPlainly)
{
    start();
    EXPECT_FALSE(wait(user->login(kEmail, kPassword, true, false)));
    EXPECT_EQ(user->state().error, QStringLiteral("panelConfigNotReady"));
    EXPECT_FALSE(user->state().isLoading);

    EXPECT_FALSE(wait(
        user->registerAccount(QStringLiteral("new@vantrel.test"), kPassword, std::nullopt, std::nullopt)));
    EXPECT_EQ(user->state().error, QStringLiteral("panelConfigNotReady"));

    CommerceRepository commerce(*user);
    EXPECT_EQ(failureOf(commerce.fetchOrders()), QStringLiteral("panelApiUnavailable"));
    EXPECT_EQ(failureOf(user->getGuestConfig(true)), QStringLiteral("panelApiUnavailable"));
}

TEST_F(AccountSession, AccountOperationsReportAsTheScreensExpect)
{
    start();
    loadConfig();
    signIn();

    // The guest configuration is fetched once and then kept.
    const GuestConfig guest = wait(user->getGuestConfig());
    const auto kept = user->state().guestConfig;
    ASSERT_TRUE(kept);
    EXPECT_EQ(wait(user->getGuestConfig()), guest);
    EXPECT_EQ(user->state().guestConfig, kept);

    // A refused gift card: false with the panel's message, not loading any more.
    EXPECT_FALSE(wait(user->redeemGiftCard(QStringLiteral("GIFT-USED"))));
    EXPECT_FALSE(user->state().isLoading);
    ASSERT_TRUE(user->state().error);
    EXPECT_FALSE(user->state().error->isEmpty());

    EXPECT_FALSE(wait(user->fetchTickets()).isEmpty());
    EXPECT_TRUE(wait(user->generateInviteCode()));

    // A wrong old password: false with the panel's message, still signed in.
    EXPECT_FALSE(
        wait(user->changePassword(QStringLiteral("new-password-1"), QStringLiteral("not-the-password"))));
    EXPECT_TRUE(user->state().isLoggedIn);
    ASSERT_TRUE(user->state().error);

    // The change ends every session: the client signs out and drops the panel's profile, and a
    // support chat that does not finish its reset holds the sign-out up for 5 seconds at most.
    support.registerResetHandler(
        [this]() -> QCoro::Task<void> { co_await app.clock.sleep(std::chrono::hours(1)); });
    EXPECT_TRUE(wait(user->changePassword(QStringLiteral("new-password-1"), kPassword)));
    EXPECT_FALSE(user->state().isLoggedIn);
    EXPECT_EQ(user->state(), UserState {});
    EXPECT_TRUE(profiles().isEmpty());
    EXPECT_EQ(stored(storage->getAuthData()), std::nullopt);
    EXPECT_TRUE(debugLines.join(QLatin1Char(0x0a))
                    .contains(QStringLiteral("Failed to reset online support session on logout: timed out")));
}

} // namespace
} // namespace vantrel::panel::test
