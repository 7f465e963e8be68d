// The profile road against the stand-in core and a loopback subscription
// server: imports, scheduled updates, applies and deletion.
#include "AppHarness.h"

#include "util/MicroDateTime.h"

#include <QFile>
#include <QFileInfo>

namespace vantrel::app::test {
namespace {

using vantrel::test::FakeAnswer;

// A missing or unreadable file gives an empty array, the same as an empty file, so tests that need
// a file to be absent ask QFile::exists or QFileInfo::exists instead.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the second word of the request head: "GET /broken HTTP/1.1" gives "/broken", and a query
// would stay attached. value(1) returns an empty array when there is no second word, where plain
// indexing would go out of range.
QByteArray pathOf(const QByteArray &head)
{
    return head.split(' ').value(1);
}

// lastUpdateDate and autoUpdate keep their defaults, and the update tests rely on that: a profile
// made here has no update date and takes part in automatic updates until a test changes it.
model::Profile subscription(const QString &id, const QString &url)
{
    model::Profile profile;
    profile.id = id;
    profile.label = QStringLiteral("label ") + id;
    profile.url = url;
    return profile;
}

// Google Test makes a new fixture for each test, so configuration, clock, notices and server
// requests start afresh. Building is left to start() instead of SetUp() because some tests change
// h.panel first, and one builds without starting a core.
class ProfileRoad : public ::testing::Test {
protected:
    // After the test has set its panel answers.
    void start()
    {
        h.build();
        h.startCore();
    }

    // The list and the current id change in a single modify, so no state in between pairs the new
    // list with an old id. Leaving out current clears it. The callback borrows both arguments by
    // reference and must have run before this returns.
    void setProfiles(const QList<model::Profile> &profiles, std::optional<QString> current = std::nullopt)
    {
        h.state->root().config().modify([&](model::Config &config) {
            config.profiles = profiles;
            config.currentProfileId = std::move(current);
        });
    }

    // Reads the test clock, not the system's, so a test can place an update date exactly on the
    // one-day limit.
    util::MicroDateTime now() const
    {
        return util::MicroDateTime::fromLocal(h.clock.currentDateTime().toLocalTime());
    }

    AppHarness h;
};

TEST_F(ProfileRoad, FirstSubscriptionFromUrlIsSavedMadeCurrentAndApplied)
{
    start();
    // Needed before the import: the import saves the profile and makes it current, but it is the
    // followed change of the current id that leads to the apply waited for below.
    h.controller->followConfigChanges();
    // A failing import adds nothing and says why.
    h.server.setAnswer(FakeAnswer::text("gone", 404));
    h.wait(h.controller->addProfileFormURL(h.server.url(QStringLiteral("/missing"))));
    EXPECT_TRUE(h.state->config().profiles.isEmpty());
    // This one notice belongs to the failed import. The count is checked again at the end and must
    // still be 1, so the good import and its apply report nothing.
    EXPECT_EQ(h.notices.size(), 1);
    EXPECT_TRUE(h.logged(QStringLiteral("===> ")));

    // The body is sealed with "tok", the token that the URL below carries, and with the test
    // clock's time. The stored file is later compared with the plain profile, so the import must
    // have opened the seal before saving.
    h.server.setAnswer(FakeAnswer::with(200,
        {{"Content-Type", "application/json"}, {"X-Subscribe-Encrypted", "clx2"},
            {"subscription-userinfo", "upload=100; download=200; total=1000; expire=1767225600"},
            {"content-disposition", "attachment; filename=\"Team Plan\""}},
        sealClx2(validProfile(QStringLiteral("node-1")), QStringLiteral("tok"), h.clock.currentDateTime())));
    h.wait(h.controller->addProfileFormURL(h.server.url(QStringLiteral("/sub?token=tok"))));

    ASSERT_EQ(h.state->config().profiles.size(), 1);
    const model::Profile profile = h.state->config().profiles.first();
    // The label comes from the filename in content-disposition, without its quotes.
    EXPECT_EQ(profile.label, QStringLiteral("Team Plan"));
    ASSERT_TRUE(profile.subscriptionInfo);
    EXPECT_EQ(profile.subscriptionInfo->upload, 100);
    EXPECT_EQ(profile.subscriptionInfo->download, 200);
    EXPECT_EQ(profile.subscriptionInfo->total, 1000);
    EXPECT_EQ(profile.subscriptionInfo->expire, 1767225600);
    EXPECT_EQ(readFile(h.paths.getProfilePath(profile.id)), validProfile(QStringLiteral("node-1")));
    EXPECT_EQ(h.state->config().currentProfileId, profile.id);

    // The change of the current profile applies it.
    ASSERT_TRUE(h.settle([&] {
        // Both conditions together catch the moment when the apply is recorded and the indicator
        // is still up; the next wait then watches it go down.
        return h.state->lastSetupState().has_value() && h.state->appState().loading;
    })) << h.notices.join(u'\n').toStdString()
        << h.logs.join(u'\n').toStdString();
    EXPECT_EQ(h.state->lastSetupState()->profileId, profile.id);
    // The indicator stays up for its minimum time after the apply ends.
    ASSERT_TRUE(h.settle([&] { return !h.state->appState().loading; }, state::Loading::kMinimumShown));
    EXPECT_EQ(h.notices.size(), 1) << h.notices.join(u'\n').toStdString();
    const QByteArray written = readFile(h.paths.configFilePath());
    const QString goldenPath = QStringLiteral(VANTREL_FIXTURES_DIR "/app/first-profile.golden.yaml");
    // With this variable set, the golden file is rewritten from the present run and the comparison
    // below holds by construction, so set it only when a change of output is intended. The QFile
    // closes at the end of the block, before the file is read back.
    if (qEnvironmentVariableIsSet("VANTREL_UPDATE_GOLDEN")) {
        QFile golden(goldenPath);
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(written);
    }
    EXPECT_EQ(QString::fromUtf8(written), QString::fromUtf8(readFile(goldenPath)));
    // The core runs the new profile: its groups are the profile's.
    const auto groups
        = h.wait(h.state->coreController().getProxiesGroups(QString(), {}, {}, model::ProxiesSortType::none));
    ASSERT_FALSE(groups.isEmpty());
    EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), [](const auto &g) { return g.name == u"G"; }));
}

TEST_F(ProfileRoad, FileAndQrCodeImportsAddOnlyWhatWasChosen)
{
    start();
    // Counts the calls of showProfiles. A cancelled pick and an empty file do not raise it, but a
    // chosen file does even when its import fails: once for rejected.yaml and once for home.yaml,
    // hence 2 below.
    int shown = 0;
    std::optional<ImportPickers::PickedFile> picked;
    ImportPickers pickers;
    // picked is captured by reference, so assigning to it between calls changes what the next
    // import is given.
    pickers.pickFile
        = [&picked]() -> QCoro::Task<std::optional<ImportPickers::PickedFile>> { co_return picked; };
    pickers.pickQrCodeUrl = []() -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error("Please upload a valid QR code");
        // Not reached, but it makes the lambda a coroutine: the exception is then kept in the task
        // and thrown where the task is awaited, not at the call.
        co_return std::nullopt;
    };
    pickers.showProfiles = [&shown] { ++shown; };
    h.controller->setImportPickers(pickers);

    // Nothing chosen, or an empty file: nothing happens at all.
    h.wait(h.controller->addProfileFormFile());
    picked = ImportPickers::PickedFile {QStringLiteral("empty.yaml"), QByteArray()};
    h.wait(h.controller->addProfileFormFile());
    EXPECT_EQ(shown, 0);

    // The YAML list is opened and not closed, so the content cannot be parsed; the import must end
    // with one notice and no profile.
    picked = ImportPickers::PickedFile {QStringLiteral("rejected.yaml"), "a: ["};
    auto rejected = h.controller->addProfileFormFile();
    ASSERT_TRUE(h.settle([&] { return rejected.isReady(); }, async::Duration(300)));
    EXPECT_TRUE(h.state->config().profiles.isEmpty());
    EXPECT_EQ(h.notices.size(), 1);

    picked = ImportPickers::PickedFile {QStringLiteral("home.yaml"), validProfile()};
    auto accepted = h.controller->addProfileFormFile();
    ASSERT_TRUE(h.settle([&] { return accepted.isReady(); }, async::Duration(300)));
    ASSERT_EQ(h.state->config().profiles.size(), 1);
    const auto profile = h.state->config().profiles.first();
    // The whole file name, extension included, becomes the label, and the URL stays empty because
    // there is nothing to download from.
    EXPECT_EQ(profile.label, QStringLiteral("home.yaml"));
    EXPECT_TRUE(profile.url.isEmpty());
    EXPECT_EQ(readFile(h.paths.getProfilePath(profile.id)), validProfile());
    EXPECT_EQ(h.state->config().currentProfileId, profile.id);
    EXPECT_EQ(shown, 2);

    h.wait(h.controller->addProfileFormQrCode());
    // The text of the picker's exception reaches the user unchanged.
    EXPECT_EQ(h.notices.last(), QStringLiteral("Please upload a valid QR code"));
    EXPECT_EQ(h.server.requests(), 0);
}

// A profile is due when it has no update date or when more than one day has passed. An age of
// exactly kOneDayUs is not enough, so /exact is left out, while one microsecond more makes
// /overdue due. /manual is out because its autoUpdate is off. /broken answers 500, yet /never and
// /overdue after it are still asked.
TEST_F(ProfileRoad, AutoUpdateTakesDueProfilesAndGoesOnAfterAFailure)
{
    start();
    h.server.setHandler([](const QByteArray &head) {
        return pathOf(head) == "/broken" ? FakeAnswer::text("gone", 500) : FakeAnswer::text(validProfile());
    });
    auto exactlyDue = subscription(QStringLiteral("1"), h.server.url(QStringLiteral("/exact")));
    // The age is measured on the test clock, which must not move before the run, or this profile
    // would become due as well.
    exactlyDue.lastUpdateDate = util::MicroDateTime {now().usecs - model::Profile::kOneDayUs, false};
    auto broken = subscription(QStringLiteral("2"), h.server.url(QStringLiteral("/broken")));
    auto never = subscription(QStringLiteral("3"), h.server.url(QStringLiteral("/never")));
    auto overdue = subscription(QStringLiteral("4"), h.server.url(QStringLiteral("/overdue")));
    overdue.lastUpdateDate = util::MicroDateTime {now().usecs - model::Profile::kOneDayUs - 1, false};
    auto manual = subscription(QStringLiteral("5"), h.server.url(QStringLiteral("/manual")));
    manual.autoUpdate = false;
    setProfiles({exactlyDue, broken, never, overdue, manual});

    h.wait(h.controller->autoUpdateProfiles());

    QList<QByteArray> asked;
    for (const auto &head : h.server.heads()) {
        asked << pathOf(head);
    }
    EXPECT_EQ(asked, (QList<QByteArray> {"/broken", "/never", "/overdue"}));
    EXPECT_TRUE(h.storedProfile(QStringLiteral("3")).lastUpdateDate.has_value());
    EXPECT_GT(*h.storedProfile(QStringLiteral("4")).lastUpdateDate, *overdue.lastUpdateDate);
    // The failed download leaves no date, so this profile is still due at the next run, and no
    // file is written for it either.
    EXPECT_FALSE(h.storedProfile(QStringLiteral("2")).lastUpdateDate.has_value());
    EXPECT_EQ(h.storedProfile(QStringLiteral("1")).lastUpdateDate, exactlyDue.lastUpdateDate);
    EXPECT_TRUE(QFile::exists(h.paths.getProfilePath(QStringLiteral("3"))));
    EXPECT_FALSE(QFile::exists(h.paths.getProfilePath(QStringLiteral("2"))));

    // The update button takes every subscription in order and stops at the first failure.
    const auto before = h.server.heads().size();
    // Unlike the automatic run, this one ignores the due rule and lets the failure through to the
    // caller: /exact is asked although it is not due, /broken throws, and the remaining three are
    // not asked.
    EXPECT_ANY_THROW(h.wait(h.controller->updateProfiles()));
    QList<QByteArray> bulk;
    // heads() still holds the requests of the automatic run, so counting starts from the size
    // noted before the call.
    for (auto i = before; i < h.server.heads().size(); ++i) {
        bulk << pathOf(h.server.heads()[i]);
    }
    EXPECT_EQ(bulk, (QList<QByteArray> {"/exact", "/broken"}));
}

TEST_F(ProfileRoad, UpdateWritesBackOnlyItsOwnFieldsIntoAProfileThatStillExistsAndLeavesNoFileOfADeletedOne)
{
    start();
    FakeAnswer answer = FakeAnswer::with(200,
        {{"Content-Type", "text/plain"},
            {"subscription-userinfo", "upload=1; download=2; total=3; expire=4"}},
        validProfile());
    // The server holds its answers for one second of the test clock, which opens a window for the
    // edits that closes when the test advances the clock.
    answer.delay = std::chrono::seconds(1);
    h.server.setAnswer(answer);
    const auto kept = subscription(QStringLiteral("1"), h.server.url(QStringLiteral("/kept")));
    const auto gone = subscription(QStringLiteral("2"), h.server.url(QStringLiteral("/gone")));
    setProfiles({kept, gone});

    // Both updates get copies of the profiles as they are now and are not awaited yet. Writing
    // such a copy back whole would undo the rename and bring back the deleted profile.
    auto keeping = h.controller->updateProfile(kept);
    auto losing = h.controller->updateProfile(gone);
    // Both requests must have arrived before anything is edited, or the edits would not fall in
    // the middle of a download.
    ASSERT_TRUE(h.settle([&] { return h.server.requests() == 2; }));
    // While both download, the user renames one and switches its updates off, and deletes the other.
    auto edited = kept;
    edited.label = QStringLiteral("mine");
    edited.autoUpdate = false;
    h.controller->setProfile(edited);
    auto deleting = h.controller->deleteProfile(QStringLiteral("2"));
    // The deletion is complete before the clock moves, so the answer for profile 2 arrives when
    // the profile is no longer in the configuration.
    h.wait(deleting);
    h.clock.advance(std::chrono::seconds(1));
    h.wait(keeping);
    // This update has to end as well before the checks, or a late write of its file could be
    // missed.
    h.wait(losing);

    ASSERT_EQ(h.state->config().profiles.size(), 1) << "the deleted profile came back";
    EXPECT_FALSE(QFileInfo::exists(h.paths.getProfilePath(QStringLiteral("2"))))
        << "the download wrote the deleted profile's file back";
    const model::Profile stored = h.storedProfile(QStringLiteral("1"));
    // The label and autoUpdate are the user's edits, while the date, the cleared isUpdating and
    // the subscription info come from the update: the stored profile joins both.
    EXPECT_EQ(stored.label, QStringLiteral("mine"));
    EXPECT_FALSE(stored.autoUpdate);
    EXPECT_FALSE(stored.isUpdating);
    EXPECT_TRUE(stored.lastUpdateDate.has_value());
    ASSERT_TRUE(stored.subscriptionInfo.has_value());
    EXPECT_EQ(stored.subscriptionInfo->total, 3);
}

TEST_F(ProfileRoad, OfflinePanelStoresDueProfilesWithoutDownloading)
{
    h.panel.offlineMode = [] { return true; };
    start();
    auto due = subscription(QStringLiteral("1"), h.server.url());
    // Starting from true makes the check below meaningful: the flag can only end as false if the
    // offline path stored the profile again. The date stays unset because nothing was downloaded.
    due.isUpdating = true;
    setProfiles({due});
    h.wait(h.controller->autoUpdateProfiles());
    h.wait(h.controller->updateProfiles());
    EXPECT_EQ(h.server.requests(), 0);
    EXPECT_FALSE(h.storedProfile(QStringLiteral("1")).isUpdating);
    EXPECT_FALSE(h.storedProfile(QStringLiteral("1")).lastUpdateDate.has_value());
}

TEST_F(ProfileRoad, AutomaticUpdatesComeBackAfterAFailedRun)
{
    int runs = 0;
    // Serves as a counter of automatic runs. The first call throws, which must end that run but
    // not the schedule.
    h.panel.loadBinding = [&runs]() -> QCoro::Task<ManagedPanelBinding> {
        if (++runs == 1) {
            throw std::runtime_error("storage unavailable");
        }
        co_return ManagedPanelBinding {};
    };
    start();
    h.controller->scheduleAutoUpdate();
    // One step short of the interval nothing has run, and one step later the first run has, so
    // scheduling neither runs at once nor fires early.
    h.clock.advance(AppController::kAutoUpdateInterval - async::Duration(1));
    EXPECT_EQ(runs, 0);
    h.clock.advance(async::Duration(1));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(h.logged(QStringLiteral("storage unavailable")));
    // The second run shows that the failed one was followed by another, and the third that a good
    // run is too.
    h.clock.advance(AppController::kAutoUpdateInterval);
    EXPECT_EQ(runs, 2);
    h.clock.advance(AppController::kAutoUpdateInterval);
    EXPECT_EQ(runs, 3);
}

// checkNeedSetup decides from lastSetupState whether an apply is owed. If a failed apply were
// recorded there, the broken profile would count as applied and nothing would try again.
TEST_F(ProfileRoad, FailedApplyIsNotRecordedSoTheNextOneRetries)
{
    start();
    h.writeProfileFile(QStringLiteral("1"), "a: [");
    setProfiles({subscription(QStringLiteral("1"), QString())}, QStringLiteral("1"));
    h.wait(h.controller->setupClashConfig());
    EXPECT_EQ(h.state->lastSetupState(), std::nullopt);
    EXPECT_EQ(h.notices.size(), 1);
    // The preview of the same profile reports the failure and shows nothing.
    EXPECT_EQ(h.wait(h.state->getConfigMap(QStringLiteral("1"))), model::Json::object());
    // The preview adds its own notice, from 1 to 2, and returns an empty object instead of
    // throwing.
    EXPECT_EQ(h.notices.size(), 2);
    // The first apply's indicator must be gone before the retry, so that the later wait sees the
    // retry's own.
    h.settle([&] { return !h.state->appState().loading; }, async::Duration(2000));
    EXPECT_FALSE(h.state->appState().loading);

    // While the proxy runs, the next check finds the apply still owed.
    h.writeProfileFile(QStringLiteral("1"), validProfile());
    // Having a start time makes the state count as running, so the test needs no real start.
    h.state->setStartTime(h.clock.currentDateTime());
    // The check only queues the apply in the debouncer, so time has to pass before it is carried
    // out and recorded.
    h.controller->checkNeedSetup();
    ASSERT_TRUE(h.settle([&] { return h.state->lastSetupState().has_value(); }, async::Duration(600)));
    ASSERT_TRUE(h.settle([&] { return !h.state->appState().loading; }, state::Loading::kMinimumShown));
    EXPECT_EQ(h.notices.size(), 2) << h.notices.join(u'\n').toStdString();
    EXPECT_EQ(h.state->lastSetupState(), h.state->getSetupState(QStringLiteral("1")));
    // Applied: nothing more is owed.
    h.controller->checkNeedSetup();
    // Looks at the queue instead of waiting: a check that still found something owed would have
    // left an entry under this tag.
    EXPECT_FALSE(h.state->debouncer().isPending(model::FunctionTag::setupClashConfig));
}

// An apply while no core is set up and none is coming tells the user so, instead of ending its
// spinner with no word; nothing is recorded as applied, so the next core's start-up hands it over.
TEST_F(ProfileRoad, AnApplyWithNoCoreComingSaysSo)
{
    // build() without startCore(): the profile on disk is valid, so the absent core is the one
    // reason for the apply to fail.
    h.build();
    h.writeProfileFile(QStringLiteral("1"), validProfile());
    setProfiles({subscription(QStringLiteral("1"), QString())}, QStringLiteral("1"));
    h.wait(h.controller->setupClashConfig());
    EXPECT_EQ(h.notices.size(), 1) << h.notices.join(u'\n').toStdString();
    EXPECT_TRUE(h.notices.join(u'\n').contains(QStringLiteral("The core is not running")))
        << h.notices.join(u'\n').toStdString();
    EXPECT_EQ(h.state->lastSetupState(), std::nullopt);
}

// Three deletions from the list 1, 2, 3 with 2 current. Removing 2 makes 1 current, the first one
// left; removing 3 changes nothing about that; removing 1 empties the list, so the current id is
// cleared.
TEST_F(ProfileRoad, DeletingTheCurrentProfileMovesToTheFirstAndCleansUp)
{
    QStringList clearedBindings;
    h.panel.loadBinding = []() -> QCoro::Task<ManagedPanelBinding> {
        // The panel is bound to profile 2, so only the deletion of 2 clears the binding, and the
        // count must still be 1 after 3 and 1 are deleted.
        co_return ManagedPanelBinding {QStringLiteral("2"), std::nullopt};
    };
    h.panel.clearBoundProfileId = [&clearedBindings]() -> QCoro::Task<void> {
        clearedBindings << QStringLiteral("cleared");
        co_return;
    };
    start();
    for (const auto *id : {"1", "2", "3"}) {
        h.writeProfileFile(QString::fromLatin1(id), validProfile());
    }
    const QString providersOf2 = h.paths.getProvidersDirPath(QStringLiteral("2"));
    // The subdirectory makes the clean-up remove a whole tree, not just an empty directory.
    QDir().mkpath(providersOf2 + QStringLiteral("/rules"));
    setProfiles({subscription(QStringLiteral("1"), {}), subscription(QStringLiteral("2"), {}),
                    subscription(QStringLiteral("3"), {})},
        QStringLiteral("2"));

    h.wait(h.controller->deleteProfile(QStringLiteral("2")));
    EXPECT_EQ(h.state->config().currentProfileId, QStringLiteral("1"));
    EXPECT_EQ(clearedBindings.size(), 1);
    // The configuration is already changed when the deletion's task ends, but the files may go
    // later, so they are waited for.
    ASSERT_TRUE(h.settle([&] {
        return !QFile::exists(h.paths.getProfilePath(QStringLiteral("2")))
            && !QFileInfo::exists(providersOf2);
    }));
    EXPECT_TRUE(QFile::exists(h.paths.getProfilePath(QStringLiteral("1"))));

    // Not the current one: the current profile stays.
    h.wait(h.controller->deleteProfile(QStringLiteral("3")));
    EXPECT_EQ(h.state->config().currentProfileId, QStringLiteral("1"));
    h.wait(h.controller->deleteProfile(QStringLiteral("1")));
    EXPECT_EQ(h.state->config().currentProfileId, std::nullopt);
    EXPECT_TRUE(h.state->config().profiles.isEmpty());
    EXPECT_EQ(clearedBindings.size(), 1);
}

} // namespace
} // namespace vantrel::app::test
