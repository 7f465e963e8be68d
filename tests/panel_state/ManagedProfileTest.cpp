// The managed profile over its lifetime: a new subscription token, stale copies of the panel's
// subscription, other providers' subscriptions in bulk updates, and sign-out.
#include "PanelStateHarness.h"
#include "async/UncaughtError.h"
#include "panel/state/ManagedPanelProfileBinder.h"
#include "panel/state/SubscribeProfileUtils.h"

#include <QTimer>

#include <algorithm>

namespace vantrel::panel::test {
namespace {

// The application controller's road, with each new profile's download held back a minute of
// virtual time: long enough for a sign-out to overtake it.
class HeldDownloads final : public PanelAppHost {
public:
    HeldDownloads(PanelAppHost &inner, async::Clock &clock)
        : m_inner(inner)
        , m_clock(clock)
    {
    }
    QCoro::Task<void> updateStatus(bool isStart) override { return m_inner.updateStatus(isStart); }
    QCoro::Task<void> addProfileFormURL(QString url, bool preventNavigation) override
    {
        held = true;
        co_await m_clock.sleep(std::chrono::minutes(1));
        auto adding = m_inner.addProfileFormURL(std::move(url), preventNavigation);
        co_await adding;
    }
    QCoro::Task<void> updateProfile(model::Profile profile) override
    {
        return m_inner.updateProfile(std::move(profile));
    }
    QCoro::Task<void> deleteProfile(QString id) override { return m_inner.deleteProfile(std::move(id)); }
    void setProfile(const model::Profile &profile) override { m_inner.setProfile(profile); }
    void applyProfileDebounce(bool silence) override { m_inner.applyProfileDebounce(silence); }
    bool profileFileExists(const QString &id) const override { return m_inner.profileFileExists(id); }

    bool held = false;

private:
    PanelAppHost &m_inner;
    async::Clock &m_clock;
};

class ManagedProfile : public PanelStateTest {
protected:
    model::Profile addUrlProfile(const QString &id, const QString &label, const QString &url)
    {
        model::Profile profile;
        profile.id = id;
        profile.label = label;
        profile.url = url;
        app.controller->setProfile(profile);
        app.writeProfileFile(id, app::test::validProfile());
        return profile;
    }
    model::Profile profile(const QString &id) const { return app.storedProfile(id); }
    bool hasProfile(const QString &id) const
    {
        return std::any_of(profiles().begin(), profiles().end(), [&](const auto &p) { return p.id == id; });
    }

    // The managed profile synced to a new subscription URL, whose download answers `answer` a
    // second later on the test's clock; none when the download was never asked.
    std::optional<QCoro::Task<std::optional<model::Profile>>> syncWithItsDownloadOnItsWay(
        vantrel::test::FakeAnswer answer)
    {
        answer.delay = std::chrono::seconds(1);
        app.server.setAnswer(answer);
        UserSubscribe subscribe = *user->state().subscribe;
        subscribe.subscribeUrl
            = QStringLiteral("http://localhost:%1/api/v1/client/subscribe?token=NEW").arg(app.server.port());
        binder.emplace(PanelProfileRef {*config, app.state->root(), *host}, *storage,
            [this](std::optional<QString> key) { reported = key; });
        const int before = app.server.requests();
        auto syncing = binder->syncBoundSubscribeProfile(subscribe, true, false);
        if (!app.settle([&] { return app.server.requests() > before; })) {
            return std::nullopt;
        }
        return syncing;
    }

    // Nothing of the signed-out account is left: no panel profile, none current, no binding, no
    // stored subscription URL or cached subscription.
    void expectNothingLeft()
    {
        EXPECT_TRUE(profiles().isEmpty()) << profiles().first().url.toStdString();
        EXPECT_EQ(currentProfileId(), std::nullopt);
        EXPECT_EQ(stored(storage->getBoundProfileId()), std::nullopt);
        EXPECT_EQ(stored(storage->getBoundSubscribeUrl()), std::nullopt);
        EXPECT_FALSE(prefsFile().contains("cached_user_subscribe"))
            << "the subscription cached after the sign-out";
        EXPECT_FALSE(user->state().isLoggedIn);
    }

    std::optional<QString> reported;
    std::optional<ManagedPanelProfileBinder> binder;
};

TEST_F(ManagedProfile, ANewTokenMovesTheBoundProfileDeletesStaleCopiesAndLeavesOtherProvidersAlone)
{
    start();
    loadConfig();
    signIn();
    ASSERT_EQ(profiles().size(), 1);
    const QString managedId = profiles().first().id;
    const QString newUrl = profiles().first().url;

    // The profile as it was before the panel handed out a new token, renamed by the user; the
    // stored URL no longer names it, so only its id finds it.
    model::Profile before = profile(managedId);
    before.label = QStringLiteral("My panel");
    before.url = panelUrl(QStringLiteral("/api/v1/client/subscribe?token=OLD&flag=meta"));
    app.controller->setProfile(before);
    wait(storage->saveBoundSubscribeUrl(QStringLiteral("https://gone.example/s/old")));

    app.server.setAnswer(vantrel::test::FakeAnswer::text(app::test::validProfile(QStringLiteral("Other"))));
    const QString otherUrl
        = QStringLiteral("http://localhost:%1/provider/subscribe?token=F").arg(app.server.port());
    addUrlProfile(QStringLiteral("9000000000001"), QStringLiteral("Stale"),
        panelUrl(QStringLiteral("/api/v1/client/subscribe?token=STALE")));
    addUrlProfile(QStringLiteral("9000000000002"), QStringLiteral("Other provider"), otherUrl);
    addUrlProfile(QStringLiteral("9000000000003"), QStringLiteral("Local"), QString());
    app.state->root().configStates().currentProfileIdProvider().set(QStringLiteral("9000000000001"));

    const int updatesBefore = host->updates();
    wait(user->refreshSubscribe(false, true));

    const model::Profile moved = profile(managedId);
    EXPECT_TRUE(SubscribeProfileUtils::isSameUrl(moved.url, newUrl)) << moved.url.toStdString();
    EXPECT_EQ(moved.label, QStringLiteral("My panel"));
    EXPECT_FALSE(moved.isUpdating);
    EXPECT_EQ(host->updates() - updatesBefore, 1);
    EXPECT_EQ(user->state().subscribeUpdateError, std::nullopt);
    EXPECT_FALSE(hasProfile(QStringLiteral("9000000000001")));
    EXPECT_TRUE(hasProfile(QStringLiteral("9000000000002")));
    EXPECT_TRUE(hasProfile(QStringLiteral("9000000000003")));
    // The stale copy was in use: the managed profile takes its place.
    EXPECT_EQ(currentProfileId(), managedId);
    EXPECT_EQ(stored(storage->getBoundProfileId()), managedId);
    EXPECT_EQ(stored(storage->getBoundSubscribeUrl()), moved.url);

    // Bulk updates leave out an unbound copy of the panel's subscription, and still update the
    // other provider's.
    addUrlProfile(QStringLiteral("9000000000004"), QStringLiteral("Stale again"),
        panelUrl(QStringLiteral("/api/v1/client/subscribe?token=STALE2")));
    const int before2 = app.server.requests();
    wait(app.controller->updateProfiles());
    EXPECT_EQ(app.server.requests(), before2 + 1);
    EXPECT_TRUE(profile(QStringLiteral("9000000000002")).lastUpdateDate);
    EXPECT_FALSE(profile(QStringLiteral("9000000000004")).lastUpdateDate);

    // Sign-out takes the panel's profiles with it and keeps the rest.
    wait(user->logout());
    EXPECT_FALSE(hasProfile(managedId));
    EXPECT_FALSE(hasProfile(QStringLiteral("9000000000004")));
    EXPECT_TRUE(hasProfile(QStringLiteral("9000000000002")));
    EXPECT_TRUE(hasProfile(QStringLiteral("9000000000003")));
    EXPECT_EQ(user->state(), UserState {});
    EXPECT_EQ(stored(storage->getAuthData()), std::nullopt);
    EXPECT_EQ(stored(storage->getBoundProfileId()), std::nullopt);
    EXPECT_EQ(stored(storage->getSavedEmail()), QString::fromLatin1(PanelProcess::kDemoEmail));
    // The support chat never opened: its reset waits for it.
    EXPECT_TRUE(support.resetPending());
    bool chatReset = false;
    support.registerResetHandler([&chatReset]() -> QCoro::Task<void> {
        chatReset = true;
        co_return;
    });
    EXPECT_TRUE(chatReset);
    EXPECT_FALSE(support.resetPending());
    EXPECT_TRUE(debugLines.join(QLatin1Char(0x0a))
                    .contains(QStringLiteral("[Dashboard] Logout: Deleting profile My panel")));
}

TEST_F(ManagedProfile, AFailedDownloadIsReportedAndTheBindingStillKept)
{
    start();
    loadConfig();
    signIn();
    const QString managedId = profiles().first().id;

    // A new subscription URL whose download fails.
    UserSubscribe subscribe = *user->state().subscribe;
    subscribe.subscribeUrl = QStringLiteral("http://127.0.0.1:1/api/v1/client/subscribe?token=NEW");
    ManagedPanelProfileBinder binder(PanelProfileRef {*config, app.state->root(), *host}, *storage,
        [this](std::optional<QString> key) { reported = key; });
    const auto kept = wait(binder.syncBoundSubscribeProfile(subscribe, true, false));

    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->id, managedId);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(reported->startsWith(QStringLiteral("panelSubscribeProfileUpdateFailed:")))
        << reported->toStdString();
    EXPECT_FALSE(profile(managedId).isUpdating);
    EXPECT_EQ(stored(storage->getBoundProfileId()), managedId);
    EXPECT_TRUE(stored(storage->getBoundSubscribeUrl())->contains(QStringLiteral("token=NEW")));

    // No subscription URL: reported, nothing changed.
    subscribe.subscribeUrl = QStringLiteral("  ");
    EXPECT_EQ(wait(binder.syncBoundSubscribeProfile(subscribe, true, true)), std::nullopt);
    EXPECT_EQ(reported, QStringLiteral("panelSubscribeUrlMissing"));
    EXPECT_TRUE(stored(storage->getBoundSubscribeUrl())->contains(QStringLiteral("token=NEW")));
}

// The user deletes the managed profile while its download is on its way and then fails: the
// failure's report does not bring the deleted profile back.
TEST_F(ManagedProfile, AFailedDownloadBringsBackNoProfileDeletedMeanwhile)
{
    start();
    loadConfig();
    signIn();
    const QString managedId = profiles().first().id;
    vantrel::test::FakeAnswer failing = vantrel::test::FakeAnswer::text(QByteArray("no"));
    failing.status = 500;
    auto syncing = syncWithItsDownloadOnItsWay(failing);
    ASSERT_TRUE(syncing);
    wait(app.controller->deleteProfile(managedId));
    app.clock.advance(std::chrono::seconds(1));
    wait(std::move(*syncing));

    ASSERT_TRUE(reported);
    EXPECT_FALSE(hasProfile(managedId)) << "the failed download brought the deleted profile back";
}

// A sign-out overtakes a sign-in's import: the managed profile goes while its download is on its
// way, and the download then succeeds. The deleted profile is neither bound nor made current, or
// the client would show and run a profile that no longer exists.
TEST_F(ManagedProfile, ADownloadThatSucceedsAfterTheSignOutBindsAndActivatesNothing)
{
    start();
    loadConfig();
    signIn();
    const model::Profile managed = profiles().first();
    auto syncing = syncWithItsDownloadOnItsWay(vantrel::test::FakeAnswer::text(app::test::validProfile()));
    ASSERT_TRUE(syncing);
    wait(user->logout());
    ASSERT_FALSE(hasProfile(managed.id));
    ASSERT_EQ(currentProfileId(), std::nullopt);
    app.clock.advance(std::chrono::seconds(1));
    const std::optional<model::Profile> kept = wait(std::move(*syncing));

    EXPECT_EQ(kept, std::nullopt);
    EXPECT_EQ(stored(storage->getBoundProfileId()), std::nullopt);
    binder->activateProfile(managed);
    EXPECT_EQ(currentProfileId(), std::nullopt);
    EXPECT_FALSE(hasProfile(managed.id));
}

// A sign-in's import that creates the managed profile is overtaken by a sign-out while the new
// profile downloads. The sign-out's clean-up ran before the profile was there: the import takes
// it back and binds, activates and stores nothing, or the next person would run this account.
TEST_F(ManagedProfile, ASignOutDuringTheCreatingDownloadLeavesNothingBehind)
{
    start();
    loadConfig();
    HeldDownloads held(*host, app.clock);
    user = std::make_unique<UserNotifier>(UserNotifierServices {app.clock, *config, *storage, *fallback,
        app.state->root(), held, support, [] { return QStringLiteral("vantrel-test"); }, {}});
    auto signingIn = user->login(QString::fromLatin1(PanelProcess::kDemoEmail),
        QString::fromLatin1(PanelProcess::kDemoPassword), true, false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            app.clock.advance(std::chrono::milliseconds(50));
            return held.held;
        },
        20000));
    ASSERT_TRUE(profiles().isEmpty());
    wait(user->logout());
    app.clock.advance(std::chrono::minutes(1));
    wait(signingIn);

    expectNothingLeft();
}

// An update of the nodes begun while a sign-out still runs (the account still shows signed in)
// belongs to no session: it stores no subscription or URL, and creates nothing.
TEST_F(ManagedProfile, AnImportBegunWhileTheSignOutRunsLeavesNothingBehind)
{
    start();
    loadConfig();
    signIn();
    ASSERT_EQ(profiles().size(), 1);
    // The support chat is open and slow to reset: the sign-out waits for it, signed in to the eye.
    bool resetting = false;
    support.registerResetHandler([&]() -> QCoro::Task<void> {
        resetting = true;
        co_await app.clock.sleep(std::chrono::seconds(2));
    });
    auto signingOut = user->logout();
    ASSERT_TRUE(QTest::qWaitFor([&] { return resetting; }, 20000));
    ASSERT_TRUE(profiles().isEmpty());
    ASSERT_TRUE(user->state().isLoggedIn);
    auto importing = user->refreshAndImportSubscribe(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return importing.isReady(); }, 20000));
    EXPECT_EQ(async::testing::resultOf(importing), std::nullopt);
    wait(signingOut);

    expectNothingLeft();
}

// The user deletes the managed profile while the import waits on the stored binding: the import
// does not write the copy it read before back into the list.
TEST_F(ManagedProfile, ADeletionWhileTheImportWaitsIsNotUndone)
{
    start();
    loadConfig();
    signIn();
    const QString managedId = profiles().first().id;
    // The binding names an older link, so the import writes the new one and waits on the disk.
    wait(storage->saveBoundSubscribeUrl(QStringLiteral("https://gone.example/s/old")));
    QObject context;
    bool deleted = false;
    const auto subscription = user->listen(&context, [&](const UserState *, const UserState &now) {
        if (now.isImportingSubscribe && !deleted) {
            deleted = true;
            // Once the import is on its way: it reads the list and waits on the storage first.
            QTimer::singleShot(0, &context, [&] { async::detach(app.controller->deleteProfile(managedId)); });
        }
    });
    const std::optional<model::Profile> imported = wait(user->refreshAndImportSubscribe(true));

    ASSERT_TRUE(deleted);
    EXPECT_FALSE(hasProfile(managedId)) << "the deleted profile came back";
    // What the import made instead is a profile of its own, and what is bound is there.
    if (imported) {
        EXPECT_NE(imported->id, managedId);
        EXPECT_TRUE(hasProfile(imported->id));
    }
    const auto bound = stored(storage->getBoundProfileId());
    EXPECT_TRUE(!bound || hasProfile(*bound)) << bound->toStdString();
}

} // namespace
} // namespace vantrel::panel::test
