// The controller's conversions: groups from the proxy map, configuration checks through the
// temporary file, geo seeding and the typed answers, against the stand-in and a scripted core.
#include "CoreLinkFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <chrono>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::corelink;
using namespace vantrel::corelink::test;
using model::Json;
using namespace Qt::StringLiterals;

namespace {

// Keeps the members' order, which the tests compare along with the names.
QStringList namesOf(const model::Group &group)
{
    QStringList names;
    for (const auto &proxy : group.all) {
        names << proxy.name;
    }
    return names;
}

// The list is empty both when the folder holds no files and when it was never created, so a check
// for leftovers works in either case.
QStringList tempFiles(const LinkHarness &h)
{
    return QDir(h.paths.homeDirPath() + QStringLiteral("/temp")).entryList(QDir::Files);
}

// A file in the client's data directory.
QString home(const LinkHarness &h, const QString &name)
{
    return h.paths.homeDirPath() + u'/' + name;
}

// Creates missing parent folders first, because opening a file for writing does not. An existing
// file is replaced. The result is false when the file can't be opened or takes fewer bytes than
// given.
bool writeHome(const LinkHarness &h, const QString &name, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(home(h, name)).absolutePath());
    QFile file(home(h, name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A missing file and an empty one both read as an empty array, so comparisons need content that is
// not empty.
QByteArray readHome(const LinkHarness &h, const QString &name)
{
    QFile file(home(h, name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands scripted answers to the fake core through a file named in an environment variable. A child
// process takes its environment when it starts, so this object must exist before the core is
// launched. Declared ahead of the harness, it is also destroyed after it. The variable belongs to
// the whole process, so only one such object can be in effect at a time.
class AnswerFile final {
public:
    explicit AnswerFile(const Json &answers)
    {
        m_file.open();
        m_file.write(QByteArray::fromStdString(answers.dump()));
        // Another process opens the file by name, so buffered bytes have to be written out before
        // the core is started.
        m_file.flush();
        qputenv("CORELINK_FAKE_ANSWERS", m_file.fileName().toUtf8());
    }
    ~AnswerFile() { qunsetenv("CORELINK_FAKE_ANSWERS"); }

private:
    QTemporaryFile m_file;
};

TEST(ProxyGroups, GlobalFirstThenItsGroupsWithTheirKnownMembers)
{
    const Json proxies
        = Json::parse(vantrel::test::fixture(QStringLiteral("corelink/proxies-abpx.json")).toStdString());
    const GroupList groups = buildProxyGroups(proxies);
    // The checks below index the list, so a wrong size must stop the test.
    ASSERT_EQ(groups.size(), 3) << "C is listed by no one in GLOBAL";
    EXPECT_EQ(groups[0].name, QStringLiteral("GLOBAL"));
    EXPECT_EQ(namesOf(groups[0]), (QStringList {u"A"_s, u"B"_s, u"P"_s}));
    EXPECT_EQ(groups[1].name, QStringLiteral("A"));
    EXPECT_EQ(groups[1].type, model::GroupType::URLTest);
    // The fixture's A ends up with the single member P, and with P's own type, so members are
    // resolved to full records and not kept as bare names.
    EXPECT_EQ(namesOf(groups[1]), QStringList {u"P"_s});
    EXPECT_EQ(groups[1].all[0].type, QStringLiteral("Shadowsocks"));
    EXPECT_EQ(groups[1].testUrl, QStringLiteral("http://probe.test/"));
    EXPECT_EQ(groups[2].name, QStringLiteral("B"));
    // A group left without members still appears in the result, with an empty list.
    EXPECT_TRUE(groups[2].all.empty());
}

TEST(ProxyGroups, UnusableAnswersFailAndAnEmptyOneIsNoGroups)
{
    // An empty map is the one case where a missing GLOBAL is not an error.
    EXPECT_TRUE(buildProxyGroups(Json::object()).isEmpty());
    const char *broken[] = {
        R"({"A": {"name": "A", "type": "Selector", "all": []}})", // no GLOBAL
        R"({"GLOBAL": {"name": "GLOBAL", "type": "Selector"}})", // GLOBAL without its list
        R"({"GLOBAL": {"name": "GLOBAL", "type": "Direct", "all": []}})", // GLOBAL no group
        R"({"GLOBAL": {"name": "GLOBAL", "type": "Selector", "all": ["P"]}, "P": {"name": "P"}})", // member
                                                                                                   // without
                                                                                                   // type
    };
    for (const char *answer : broken) {
        EXPECT_ANY_THROW(buildProxyGroups(Json::parse(answer))) << answer;
    }
}

TEST(CoreController, ScriptedAnswersBecomeRecordsOrDefaults)
{
    Json answers;
    answers["getProxies"]["data"]
        = Json::parse(vantrel::test::fixture(QStringLiteral("corelink/proxies-abpx.json")).toStdString());
    // A code of -1 marks a refusal, and its data is the core's reason. The same text must reach
    // the caller as the exception's message.
    answers["getConfig"] = Json {{"code", -1}, {"data", "line 5: mapping values are not allowed"}};
    // A text where a boolean belongs; what it says stays out of the log.
    answers["getIsInit"]["data"] = "http://probe.test/sub?token=s3cret";
    answers["getMemory"]["data"] = "123456";
    // The record is JSON text inside a string, not a nested object, so it takes a second parse to
    // reach the numbers.
    answers["getTraffic"]["data"] = R"({"up": 10, "down": 20})";
    answers["getTotalTraffic"]["data"] = "";
    // Built before the harness, so that the variable is set by the time preload starts the core.
    AnswerFile file(answers);
    LinkHarness h(fakeCorePath());
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());

    // Reversing the order stands in for a real sorter; "none" never calls it.
    int sorted = 0;
    // Counting the calls shows whether the sorter was used at all; the reversed order shows that
    // its result was returned.
    auto sorterUsed = [&sorted](const QString &, const DelayMap &, const GroupList &groups,
                          const model::TextMap &, model::ProxiesSortType) {
        ++sorted;
        GroupList out = groups;
        for (auto &group : out) {
            std::reverse(group.all.begin(), group.all.end());
        }
        return out;
    };
    // Replaces the harness's controller, which has no sorter, with one over the same service. The
    // running core and its scripted answers stay as they are.
    h.controller = std::make_unique<CoreController>(
        CoreControllerOptions {*h.service, h.paths, sorterUsed, h.geoAssets, [](const QString &) {}});
    auto groups = h.controller->getProxiesGroups({}, {}, {}, model::ProxiesSortType::none);
    const GroupList plain = h.wait(groups);
    ASSERT_EQ(plain.size(), 3);
    EXPECT_EQ(namesOf(plain[0]), (QStringList {u"A"_s, u"B"_s, u"P"_s}));
    EXPECT_EQ(sorted, 0);
    auto byName = h.controller->getProxiesGroups({}, {}, {}, model::ProxiesSortType::name);
    // The unsorted order is A, B, P, so the reversing sorter gives P, B, A.
    EXPECT_EQ(namesOf(h.wait(byName)[0]), (QStringList {u"P"_s, u"B"_s, u"A"_s}));
    EXPECT_EQ(sorted, 1);

    writeHome(h, QStringLiteral("profiles/7.yaml"), "a: [");
    auto config = h.controller->getConfig(QStringLiteral("7"));
    // Caught by hand, because the message has to be compared as well as the type.
    try {
        h.wait(config);
        ADD_FAILURE() << "a rejected profile must fail";
    } catch (const CoreLinkError &e) {
        EXPECT_STREQ(e.what(), "line 5: mapping values are not allowed");
    }
    auto isInit = h.controller->isInit();
    // An answer of the wrong type becomes false instead of an exception. The log records that the
    // conversion failed but must not repeat the text received.
    EXPECT_FALSE(h.wait(isInit));
    EXPECT_TRUE(h.logged(QStringLiteral("Handle core result failed: ")));
    EXPECT_FALSE(h.logged(QStringLiteral("s3cret")));
    auto memory = h.controller->getMemory();
    // The figure arrives as text and has to come out as a number.
    EXPECT_EQ(h.wait(memory), 123456);
    auto traffic = h.controller->getTraffic(true);
    EXPECT_EQ(h.wait(traffic), (model::Traffic {10, 20}));
    auto total = h.controller->getTotalTraffic(false);
    EXPECT_EQ(h.wait(total), model::Traffic {});
}

TEST(CoreController, MalformedAnswersAreNamedByKindAndLengthOnly)
{
    // Broken answers that carry what must stay out of logs and notices.
    const std::string broken = R"({"host": "vpn.s3cret.example", "token": )";
    Json answers;
    // The same broken text answers six methods that return different types, so each conversion has
    // to meet the rule by itself.
    for (const char *method : {"getTraffic", "asyncTestDelay", "getConnections", "getExternalProvider",
             "getExternalProviders", "getMemory"}) {
        answers[method]["data"] = broken;
    }
    AnswerFile file(answers);
    LinkHarness h(fakeCorePath());
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());

    // Generic because the tasks yield different types. A task that succeeds returns a plain text
    // of its own, so the comparison below shows which call failed to fail.
    const auto failureOf = [&h](auto task) -> std::string {
        try {
            h.wait(task);
        } catch (const CoreLinkError &e) {
            return e.what();
        }
        return "no failure";
    };
    // The length is that of the broken text, 40 bytes here, so the traffic case reads
    // "coreAnswerUnreadable: traffic (40 bytes)".
    const std::string size = " (" + std::to_string(broken.size()) + " bytes)";
    // A braced list is evaluated from left to right, so each request is finished before the next
    // one is sent.
    const std::pair<std::string, std::string> cases[] = {
        {failureOf(h.controller->getTraffic(true)), "traffic"},
        {failureOf(h.controller->getDelay(u"http://probe.test/"_s, u"P"_s)), "delay"},
        {failureOf(h.controller->getConnections()), "connection list"},
        {failureOf(h.controller->getExternalProvider(u"ads"_s)), "provider"},
        {failureOf(h.controller->getExternalProviders()), "provider list"},
        {failureOf(h.controller->getMemory()), "memory figure"},
    };
    for (const auto &[message, what] : cases) {
        // Comparing the whole message, not a part of it, proves that nothing from the answer was
        // added.
        EXPECT_EQ(message, "coreAnswerUnreadable: " + what + size);
    }
}

TEST(CoreController, ValidationLeavesNoFileBehindInAnyOutcome)
{
    LinkHarness h;
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());
    // Goes straight to the service: the controller's own init would first seed geo files, and this
    // harness has no assets to seed from.
    auto init = h.service->init(model::InitParams {h.paths.homeDirPath(), 10});
    ASSERT_TRUE(h.wait(init));

    auto valid = h.controller->validateConfig(
        QStringLiteral("proxies:\n  - {name: P, type: ss, server: 127.0.0.1, port: 1}\n"
                       "proxy-groups:\n  - {name: G, type: select, proxies: [P]}\n"));
    // An empty string means the configuration passed; any other text is the reason it did not.
    EXPECT_EQ(h.wait(valid), QString());
    EXPECT_TRUE(tempFiles(h).isEmpty());
    // The group names a proxy that is not defined, so the text is well-formed YAML but not a
    // usable configuration. This also covers the entry point that takes bytes.
    auto invalid = h.controller->validateConfigFormBytes(
        "proxy-groups:\n  - {name: G, type: select, proxies: [Ghost]}\n");
    EXPECT_FALSE(h.wait(invalid).isEmpty());
    EXPECT_TRUE(tempFiles(h).isEmpty());

    // A core that never answers: an error, not a pass, and still no file.
    LinkHarness silent(fakeCorePath());
    auto silentPreload = silent.service->preload();
    ASSERT_EQ(silent.wait(silentPreload), QString());
    auto unanswered = silent.controller->validateConfig(QStringLiteral("mixed-port: 7890\n"));
    // Waits until the request is really on its way. Only then must the temporary file exist, and
    // only then does moving the clock run out this request's time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.service->pendingCount() == 1; }, 5000));
    EXPECT_EQ(tempFiles(silent).size(), 1);
    // Jumps the test clock by three minutes without real waiting, which is enough to end the
    // request with an error.
    silent.clock.advance(180s);
    EXPECT_THROW(silent.wait(unanswered), CoreLinkError);
    EXPECT_TRUE(tempFiles(silent).isEmpty());
}

TEST(CoreController, InitSeedsOnlyMissingGeoFilesAndAMissingAssetIsFatal)
{
    LinkHarness h;
    const QStringList names {u"GEOIP.metadb"_s, u"GEOIP.dat"_s, u"GEOSITE.dat"_s, u"ASN.mmdb"_s};
    // Each packaged file contains its own name, so the checks can tell a seeded file from one that
    // was already there.
    for (const QString &name : names) {
        h.data.write(QStringLiteral("assets/") + name, "packaged " + name.toUtf8());
    }
    // Present before init and different from the packaged copy: seeding must leave it alone.
    writeHome(h, QStringLiteral("GEOIP.dat"), "updated by the core");
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());
    auto init = h.controller->init(10);
    EXPECT_TRUE(h.wait(init));
    // The existing file kept its content while the missing one beside it was filled from the
    // assets.
    EXPECT_EQ(readHome(h, QStringLiteral("GEOIP.dat")), "updated by the core");
    EXPECT_EQ(readHome(h, QStringLiteral("ASN.mmdb")), "packaged ASN.mmdb");
    auto isInit = h.controller->isInit();
    EXPECT_TRUE(h.wait(isInit));

    // With every file present no asset is read, so their absence does not matter.
    QDir(h.geoAssets).removeRecursively();
    auto again = h.controller->init(10);
    EXPECT_TRUE(h.wait(again));
    EXPECT_TRUE(h.fatals.isEmpty());

    // Now one file is missing and there is no asset to replace it, the combination that must fail.
    QFile::remove(home(h, QStringLiteral("GEOSITE.dat")));
    auto unseeded = h.controller->init(10);
    // The failure shows twice: the caller gets an exception, and the fatal callback is told once,
    // with the name of the file.
    EXPECT_THROW(h.wait(unseeded), CoreLinkError);
    // Guards the index on the next line.
    ASSERT_EQ(h.fatals.size(), 1);
    EXPECT_TRUE(h.fatals[0].contains(QStringLiteral("GEOSITE.dat")));
}

TEST(CoreController, TypedOperationsAgainstTheStandIn)
{
    LinkHarness h;
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());
    auto init = h.service->init(model::InitParams {h.paths.homeDirPath(), 10});
    ASSERT_TRUE(h.wait(init));
    writeHome(h, QStringLiteral("profiles/1.yaml"),
        "mixed-port: 0\nproxies:\n  - {name: P, type: ss, server: 127.0.0.1, port: 1}\n");
    auto config = h.controller->getConfig(QStringLiteral("1"));
    // The profile is YAML on disk and comes back as JSON, with its nested lists intact.
    const Json loaded = h.wait(config);
    EXPECT_EQ(loaded["proxies"][0]["name"], "P");

    // The set-up action runs only once the core applied the configuration.
    int applied = 0;
    // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so the
    // closure that is called must outlive the task it returns.
    const auto action = [&applied]() -> QCoro::Task<void> {
        ++applied;
        co_return;
    };
    // Asks for Q to be selected in group G.
    const model::SetupParams params {model::TextMap {{u"G"_s, u"Q"_s}}, u"http://probe.test/"_s};
    // There is no config.yaml in the data directory yet. The failure comes back as text, not as an
    // exception, and the action must not run.
    auto withoutFile = h.controller->setupConfig(params, action);
    EXPECT_FALSE(h.wait(withoutFile).isEmpty());
    EXPECT_EQ(applied, 0);
    ASSERT_TRUE(writeHome(h, QStringLiteral("config.yaml"),
        "mixed-port: 0\nproxies:\n  - {name: P, type: ss, server: 127.0.0.1, port: 1}\n"
        "  - {name: Q, type: ss, server: 127.0.0.1, port: 2}\n"
        "proxy-groups:\n  - {name: G, type: select, proxies: [P, Q]}\n"));
    auto setup = h.controller->setupConfig(params, action);
    EXPECT_EQ(h.wait(setup), QString());
    EXPECT_EQ(applied, 1);
    auto groups = h.controller->getProxiesGroups({}, {}, {}, model::ProxiesSortType::none);
    const GroupList loadedGroups = h.wait(groups);
    // Two groups: GLOBAL, which comes first, and G.
    ASSERT_EQ(loadedGroups.size(), 2);
    EXPECT_EQ(loadedGroups[1].name, u"G"_s);
    // Q is the second member of G, so finding it selected shows that the requested choice was
    // applied and not merely the first entry taken.
    EXPECT_EQ(loadedGroups[1].now, u"Q"_s);
    EXPECT_EQ(namesOf(loadedGroups[1]), (QStringList {u"P"_s, u"Q"_s}));

    auto memory = h.controller->getMemory();
    EXPECT_GT(h.wait(memory), 0);
    auto connections = h.controller->getConnections();
    EXPECT_TRUE(h.wait(connections).isEmpty());
    auto providers = h.controller->getExternalProviders();
    EXPECT_NO_THROW(h.wait(providers));
    auto missing = h.controller->getExternalProvider(QStringLiteral("nothing"));
    // An unknown provider is an empty result, not an error.
    EXPECT_EQ(h.wait(missing), std::nullopt);
    // Takes an absolute path, and success is again an empty string.
    auto removed = h.controller->deleteFile(home(h, QStringLiteral("profiles/1.yaml")));
    EXPECT_EQ(h.wait(removed), QString());
    EXPECT_FALSE(QFile::exists(home(h, QStringLiteral("profiles/1.yaml"))));
}

TEST(CoreController, SideLoadWritesTheProviderFileOnlyOnceTheCoreTookIt)
{
    LinkHarness h;
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());
    auto init = h.service->init(model::InitParams {h.paths.homeDirPath(), 10});
    ASSERT_TRUE(h.wait(init));
    // Differs from the later upload in the proxy's name, so reading the file back tells which
    // version is on disk.
    const QByteArray original = "proxies:\n  - {name: C, type: trojan, server: h, port: 3}\n";
    ASSERT_TRUE(writeHome(h, QStringLiteral("providers/extra.yaml"), original));
    ASSERT_TRUE(writeHome(h, QStringLiteral("config.yaml"),
        "mixed-port: 0\nproxies:\n  - {name: A, type: ss, server: 127.0.0.1, port: 1}\n"
        "proxy-providers:\n  extra: {type: file, path: providers/extra.yaml}\n"
        "proxy-groups:\n  - {name: G, type: select, proxies: [A], use: [extra]}\n"));
    // The action after set-up can be left out.
    auto setup = h.controller->setupConfig(model::SetupParams {{}, u"http://probe.test/"_s});
    ASSERT_EQ(h.wait(setup), QString());

    // Outside the data directory: a folder beside it, reached directly and through a link.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString outsideFile = outside.filePath(u"extra.yaml"_s);
    // Puts a link inside the data directory that leads out of it, so a path can look as if it were
    // inside and still end elsewhere.
    ASSERT_TRUE(QFile::link(outside.path(), home(h, u"escape"_s)));
    const QString path = home(h, u"providers/extra.yaml"_s);
    const QByteArray good = "proxies:\n  - {name: D, type: ss, server: h, port: 4}\n";
    // The first two rows use the allowed path and fail on content; the other three carry good
    // content and fail on location. The bytes FF and FE never occur in UTF-8. In the last row the
    // two steps up cancel "providers" and then leave the data directory.
    const struct {
        const char *name;
        QString path;
        QByteArray bytes;
        const char *error;
    } refused[] = {
        {"rejected by the core", path, "proxies: 5\n", "proxies"},
        {"not UTF-8", path, QByteArray("proxies: [\xff\xfe]\n"), "fileNotUtf8"},
        {"outside", outsideFile, good, "providerFileOutsideData"},
        {"through a link", home(h, u"escape/extra.yaml"_s), good, "providerFileOutsideData"},
        {"with ..", home(h, u"providers/../../extra.yaml"_s), good, "providerFileOutsideData"},
    };
    for (const auto &c : refused) {
        auto loading = h.controller->sideLoadProviderFile(u"extra"_s, c.path, c.bytes);
        const QString error = h.wait(loading);
        // Matches a part only, since the core words its own rejection freely.
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.name << ": " << error.toStdString();
        // Checked after every refusal, because the first two rows aim at this very file: the old
        // content must survive until the core has accepted the new.
        EXPECT_EQ(readHome(h, u"providers/extra.yaml"_s), original) << c.name;
        EXPECT_FALSE(QFile::exists(outsideFile)) << c.name;
    }

    auto accepted = h.controller->sideLoadProviderFile(u"extra"_s, path, good);
    // Uses the same path as the first two refusals, so an earlier refusal does not block a later
    // good upload.
    EXPECT_EQ(h.wait(accepted), QString());
    EXPECT_EQ(readHome(h, u"providers/extra.yaml"_s), good);
    auto record = h.controller->getExternalProvider(u"extra"_s);
    const std::optional<model::ExternalProvider> provider = h.wait(record);
    ASSERT_TRUE(provider.has_value());
    // The new content replaces the old, so D is the only proxy; merged with C it would be 2.
    EXPECT_EQ(provider->count, 1);
}

TEST(CoreController, ProviderPathsResolveInsideTheDataDirectoryOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The temporary folder may itself be reached through a link. Expected paths are built on its
    // canonical form, because results come back with links resolved.
    const QString base = QFileInfo(root.path()).canonicalFilePath();
    QDir(base).mkpath(u"in/deep"_s);
    ASSERT_TRUE(QFile::link(base + u"/in"_s, base + u"/inner-link"_s));
    // A link whose target does not exist, so it can't be shown to end inside the directory.
    ASSERT_TRUE(QFile::link(u"/nowhere/at/all"_s, base + u"/dangling"_s));
    // A relative path counts from the directory, and folders that do not exist yet are allowed. A
    // link that stays inside is replaced by its target, so inner-link/deep becomes in/deep.
    // Refused are the directory itself, an empty path, a dangling link and whatever ends outside:
    // in/../../a.yaml goes down one level and up two.
    const struct {
        QString path;
        std::optional<QString> resolved;
    } cases[] = {
        {u"in/a.yaml"_s, base + u"/in/a.yaml"_s},
        {base + u"/new/folder/a.yaml"_s, base + u"/new/folder/a.yaml"_s},
        {base + u"/inner-link/deep/a.yaml"_s, base + u"/in/deep/a.yaml"_s},
        {base, std::nullopt},
        {u"/etc/passwd"_s, std::nullopt},
        {u"in/../../a.yaml"_s, std::nullopt},
        {base + u"/dangling"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        // Gets the folder's path as the system gave it, not the canonical one, so the function has
        // to resolve its base as well.
        EXPECT_EQ(resolveInsideDir(root.path(), c.path), c.resolved) << c.path.toStdString();
    }
}

} // namespace
