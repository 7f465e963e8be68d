// The providers sheet against the stand-in core: the update of all providers
// with failures, the offered actions, side-loads the core refuses, and a core
// that does not answer.
#include "ProxiesFixture.h"

#include "i18n/CatalogueRegistry.h"
#include "i18n/MessageLookup.h"
#include "ui/proxies/ProvidersView.h"

#include <QFile>

#include <algorithm>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace vantrel::ui::proxies::test {
namespace {

// Content of the local provider's file: a single proxy, so the provider counts 1 until a side-load
// replaces it. connectWithProviders fills in {port} itself, since writeProfile substitutes it only
// in the profile text.
const QByteArray kLocal = "proxies:\n  - {name: L1, type: socks5, server: 127.0.0.1, port: {port}}\n";

// Two providers fetched from URLs (the stand-in downloads nothing, so their
// updates fail), one from a local file, and a rule provider.
QByteArray providersProfile()
{
    // The relative paths are met by the files connectWithProviders puts under the home folder.
    // Three proxy providers and one rule provider give the 4 entries the tests wait for.
    return "proxies:\n  - {name: n0, type: socks5, server: 127.0.0.1, port: {port}}\n"
           "proxy-providers:\n"
           "  remote-a: {type: http, url: 'http://127.0.0.1:9/a.yaml', interval: 3600}\n"
           "  local: {type: file, path: providers/local.yaml}\n"
           "  remote-b: {type: http, url: 'http://127.0.0.1:9/b.yaml', interval: 3600}\n"
           "rule-providers:\n"
           "  ads: {type: file, format: text, behavior: domain, path: rules/ads.txt}\n"
           "proxy-groups:\n  - {name: G, type: select, proxies: [n0], use: [local]}\n"
           "rules:\n  - MATCH,G\n";
}

// Adds provider files and a record of messages to the page fixture. The tests tell two outlets
// apart: `messages` collects what reaches the message host, while `h.notices` belongs to the
// harness.
class ProvidersSheet : public ProxiesTest {
protected:
    void SetUp() override
    {
        // Stored as "title|text", so a test can check the title as a prefix and cut the text out
        // at the first bar.
        h.global->setMessageHost(
            [this](const QString &title, const QString &message) { messages << (title + u'|' + message); });
    }

    // Puts the provider files and the profile on disk before connecting, so they are already there
    // when the core applies the profile.
    void connectWithProviders()
    {
        const QString home = h.services->paths().homeDirPath();
        QDir().mkpath(home + u"/providers"_s);
        QDir().mkpath(home + u"/rules"_s);
        QByteArray local = kLocal;
        local.replace("{port}", QByteArray::number(target.serverPort()));
        writeFile(localPath(), local);
        writeFile(home + u"/rules/ads.txt"_s, "ads.test\n");
        writeProfile(QStringLiteral("1"), providersProfile());
        connectAndLoad();
        // connectAndLoad checks only that groups arrived, so the provider list is awaited
        // separately. A failed ASSERT returns from this helper alone, not from the test that
        // called it.
        ASSERT_TRUE(h.driveUntil([&] { return run().providersProvider().ref().size() == 4; }));
    }

    QString localPath() const { return h.services->paths().homeDirPath() + u"/providers/local.yaml"_s; }

    // The folder must already exist, as QFile does not create it. Earlier content is replaced, and
    // the file closes when `file` goes out of scope, so the bytes are written out on return.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Finds a row by provider name, passing over hidden ones. isVisibleTo asks whether the item
    // would show if the view did, so this also works before view->show(). Gives nullptr when
    // nothing matches.
    ProviderItem *row(ProvidersView &view, const QString &name)
    {
        for (ProviderItem *item : view.items()) {
            if (item->provider().name == name && item->isVisibleTo(&view)) {
                return item;
            }
        }
        return nullptr;
    }

    QStringList messages;
};

TEST_F(ProvidersSheet, UpdateAllGivesOneTipWithTheFailuresAndRereadsEveryRow)
{
    connectWithProviders();
    openPage();
    EXPECT_TRUE(page->hasProviders());
    auto *view = new ProvidersView(*h.controller, kit::SheetType::page);
    view->resize(420, 700);
    view->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(view->items().size(), 4);
    ProviderItem *local = row(*view, u"local"_s);
    ASSERT_TRUE(local != nullptr);
    EXPECT_TRUE(local->findChild<QWidget *>(u"uploadChip"_s) != nullptr);
    EXPECT_TRUE(local->findChild<QWidget *>(u"syncChip"_s) == nullptr) << "a file provider is not synced";
    EXPECT_TRUE(row(*view, u"remote-a"_s)->findChild<QWidget *>(u"syncChip"_s) != nullptr);
    // The 1 is the proxy count, from the single entry L1 in kLocal.
    EXPECT_TRUE(
        ProviderItem::providerDesc(local->provider(), util::MicroDateTime::nowLocal()).contains(u"  ·  1"_s));

    // The task runs up to its first suspension as soon as it is called. Holding it undriven lets
    // the checks below see the state in mid-update; h.drive then takes it to its end.
    auto updating = view->updateProviders();
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::all_of(run().providersProvider().ref().begin(), run().providersProvider().ref().end(),
        [](const model::ExternalProvider &p) { return p.isUpdating; }))
        << "every row is marked at once";
    EXPECT_TRUE(row(*view, u"remote-b"_s)->findChild<QWidget *>(u"updatingRing"_s) != nullptr);
    h.drive(updating);
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    // With "tip|remote-a: ...\nremote-b: ...", section from field 1 drops the title and keeps any
    // later bar, leaving one line per failed provider.
    const QStringList lines = messages[0].section(u'|', 1).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].startsWith(u"tip|"_s));
    QStringList failed;
    for (const QString &line : lines) {
        // Only the part before the first colon is the name; colons further on, as in a URL, do not
        // matter. The names are sorted afterwards, so the order of failures is not tested.
        failed << line.section(u':', 0, 0);
    }
    failed.sort();
    EXPECT_EQ(failed, (QStringList {u"remote-a"_s, u"remote-b"_s}));
    for (const model::ExternalProvider &provider : run().providersProvider().ref()) {
        EXPECT_FALSE(provider.isUpdating) << provider.name.toStdString();
    }
    // Reloads are counted by their log lines, so the count is taken before the clock moves and
    // compared after.
    const auto reloads = [&] { return h.logs.filter(u"updateGroups"_s).size(); };
    const qsizetype before = reloads();
    // The debounced reload runs, and ends before the harness does.
    h.clock.advance(1s);
    EXPECT_GT(reloads(), before) << "groups reloaded";
    reloadGroups();
    // The view was given no parent but does use h.controller, so it is deleted here while the
    // harness is still alive.
    delete view;
}

TEST_F(ProvidersSheet, ASideLoadTheCoreRejectsLeavesTheFileByteIdentical)
{
    connectWithProviders();
    QByteArray chosen = "proxies: 5\n";
    // The picker captures `chosen` by reference: assigning new bytes to it below changes what the
    // next side-load picks, without building a second view.
    auto *view = new ProvidersView(*h.controller, kit::SheetType::page,
        [&chosen]() -> QCoro::Task<std::optional<app::ImportPickers::PickedFile>> {
            co_return app::ImportPickers::PickedFile {u"chosen.yaml"_s, chosen};
        });
    const QByteArray before = readFile(localPath());
    auto rejected = view->handleSideLoadProvider(u"local"_s);
    h.drive(rejected);
    EXPECT_EQ(readFile(localPath()), before);
    ASSERT_FALSE(h.notices.isEmpty());
    EXPECT_TRUE(h.notices.last().contains(u"proxies"_s)) << h.notices.last().toStdString();

    // Two proxies instead of one, so the count of 2 checked below can only come from the new
    // content and not from the old file.
    chosen = "proxies:\n  - {name: L2, type: ss, server: h, port: 4}\n  - {name: L3, type: ss, server: h, "
             "port: 5}\n";
    auto accepted = view->handleSideLoadProvider(u"local"_s);
    h.drive(accepted);
    EXPECT_EQ(readFile(localPath()), chosen);
    const model::ExternalProvider *local = nullptr;
    for (const model::ExternalProvider &provider : run().providersProvider().ref()) {
        if (provider.name == u"local"_s) {
            local = &provider;
        }
    }
    ASSERT_TRUE(local != nullptr);
    EXPECT_EQ(local->count, 2);
    delete view;
}

TEST_F(ProvidersSheet, SyncWithoutAnAnsweringCoreShowsTheFailure)
{
    // No core is connected in this test, so the provider is put straight into the state to give
    // the view a row to sync.
    model::ExternalProvider remote;
    remote.name = u"remote"_s;
    remote.type = u"Proxy"_s;
    remote.vehicleType = u"HTTP"_s;
    run().providersProvider().set({remote});
    auto *view = new ProvidersView(*h.controller, kit::SheetType::page);
    auto syncing = view->handleUpdateProvider(u"remote"_s);
    // With no core and none coming, the update and the re-read fail at once.
    h.drive(syncing);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"The core did not answer"_s)) << messages[0].toStdString();
    EXPECT_FALSE(run().providersProvider().ref().first().isUpdating) << "the ring ends";
    delete view;
}

// A switch to a profile the core does not run yet: the sheet shows no providers of the profile
// the core still runs, and Sync asks no core for them but says why it cannot.
TEST_F(ProvidersSheet, AfterASwitchTheSheetFollowsWhatRunsAndSyncSaysItCannot)
{
    connectWithProviders();
    auto *view = new ProvidersView(*h.controller, kit::SheetType::page);
    ASSERT_EQ(view->items().size(), 4);
    // Makes profile 2 current but does not apply it, which leaves the core running profile 1.
    writeProfile(
        QStringLiteral("2"), "proxies:\n  - {name: m0, type: socks5, server: 127.0.0.1, port: {port}}\n");
    // Driven directly because reloadGroups would also require a non-empty group list, which is not
    // what this test is about.
    auto reading = h.controller->updateGroups();
    h.drive(reading);
    EXPECT_TRUE(run().providersProvider().ref().isEmpty()) << "the first profile's providers are gone";
    QCoreApplication::processEvents();
    // One copy of the list: each call makes a new one, and a range must begin and end in the same.
    const QList<ProviderItem *> shown = view->items();
    EXPECT_TRUE(std::none_of(
        shown.begin(), shown.end(), [view](ProviderItem *item) { return item->isVisibleTo(view); }));

    // Compared as a difference, since connecting may already have left notices behind.
    const qsizetype noticesBefore = h.notices.size();
    auto syncing = view->updateProviders();
    h.drive(syncing);
    ASSERT_EQ(h.notices.size(), noticesBefore + 1);
    // The expected text is looked up in the catalogue, so rewording the message does not break the
    // test. "en" fits the en_US locale set in the ProxiesTest constructor.
    EXPECT_EQ(h.notices.last(), *i18n::findExact(u"en"_s)->text(u"providersSyncNoCore", {}));
    // A failed sync reports through the message host, as the tests above show, so an empty list
    // here means that path was not taken.
    EXPECT_TRUE(messages.isEmpty()) << "no core was asked: " << messages.join(u'\n').toStdString();
    EXPECT_TRUE(run().providersProvider().ref().isEmpty());
    delete view;
}

// Inherits the whole provider setup and adds only the theme mode as a parameter.
class ProvidersShots : public ProvidersSheet, public ::testing::WithParamInterface<kit::ThemeMode> { };

TEST_P(ProvidersShots, Sheet)
{
    connectWithProviders();
    const QString mode
        = GetParam() == kit::ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
    openPage({900, 640}, GetParam());
    page->showProviders();
    settle();
    EXPECT_FALSE(shot(QStringLiteral("proxies-providers-") + mode).isEmpty());
    // Pops until the navigator reports nothing left to pop, so the sheet is closed before
    // teardown; settle then finishes the animations this started.
    while (window->navigator->pop()) { }
    settle();
}

// Yields two cases, index 0 for light and 1 for dark; the mode is also part of the shot's name, so
// neither overwrites the other.
INSTANTIATE_TEST_SUITE_P(
    Modes, ProvidersShots, ::testing::Values(kit::ThemeMode::light, kit::ThemeMode::dark));

} // namespace
} // namespace vantrel::ui::proxies::test
