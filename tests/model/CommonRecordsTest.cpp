/*
 * Checks the records shared by the interface and the core link: connections, logs, groups,
 * scripts, hotkeys, the messages exchanged with the core, and backup credentials. The first tests
 * build records in memory and check derived results such as display texts, filtered lists and sort
 * order. The later ones read JSON as the core or a web service would report it, and pin which keys
 * are required, which have defaults and which error type is raised. Written forms are compared
 * where their shape matters to the receiver.
 */
#include "model/CommonRecords.h"
#include "model/CoreLinkRecords.h"

#include "RecordTestSupport.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

using namespace vantrel::model;
using namespace Qt::StringLiterals;

// Records are built with designated initializers that name only what a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

TrackerInfo connection(const QString &process, qint64 uid, const QString &host, const QString &ip)
{
    // Only the parts that differ between cases are parameters. The network, port and chains are
    // fixed, which is why the texts below all begin with tcp and end with 443.
    TrackerInfo t;
    t.id = u"c"_s;
    t.metadata.network = u"tcp"_s;
    t.metadata.process = process;
    t.metadata.uid = uid;
    t.metadata.host = host;
    t.metadata.destinationIP = ip;
    t.metadata.destinationPort = u"443"_s;
    t.chains = {u"Node"_s, u"Proxy"_s};
    return t;
}

TEST(TrackerInfoRecord, TextsAndFilter)
{
    // A uid of 0 is left out of the text, and any other follows in brackets. Without a process
    // name the brackets stand alone, as in "(5)".
    EXPECT_EQ(connection(u"a.exe"_s, 0, {}, {}).progressText(), u"a.exe"_s);
    EXPECT_EQ(connection(u"a.exe"_s, 1000, {}, {}).progressText(), u"a.exe(1000)"_s);
    EXPECT_EQ(connection({}, 5, {}, {}).progressText(), u"(5)"_s);
    // Host and address are joined by a slash only when both are present. With neither, the scheme
    // and port still remain.
    EXPECT_EQ(connection({}, 0, u"h.example"_s, u"1.2.3.4"_s).desc(), u"tcp://h.example/1.2.3.4:443"_s);
    EXPECT_EQ(connection({}, 0, {}, u"1.2.3.4"_s).desc(), u"tcp://1.2.3.4:443"_s);
    EXPECT_EQ(connection({}, 0, {}, {}).desc(), u"tcp://:443"_s);

    TrackerInfosState state;
    state.trackerInfos
        = {connection(u"a.exe"_s, 0, u"h.example"_s, {}), connection(u"b.exe"_s, 0, u"x.test"_s, {})};
    // The query is trimmed and compared without regard to case, so this one finds h.example.
    state.query = u"  H.EXAMPLE "_s;
    ASSERT_EQ(state.list().size(), 1u);
    // The query is cleared so that the keyword alone decides. It matches the process name here,
    // not the host.
    state.query.clear();
    state.keywords = {u"b.exe"_s};
    ASSERT_EQ(state.list().size(), 1u);
    EXPECT_EQ(state.list().front().metadata.process, u"b.exe"_s);
}

TEST(LogsStateRecord, Filter)
{
    LogsState state;
    state.logs = {Log {.logLevel = LogLevel::error, .payload = u"boom"_s},
        Log {.logLevel = LogLevel::warning, .payload = u"a b"_s},
        Log {.logLevel = LogLevel::info, .payload = u"ab"_s}};
    // No payload contains "err", so the single hit comes from the level name, error.
    state.query = u"ERR"_s;
    EXPECT_EQ(state.list().size(), 1u);
    // Unlike the connection filter, this one keeps the leading space: " b" finds only "a b".
    // Trimmed to "b" it would match all three payloads.
    state.query = u" b"_s;
    EXPECT_EQ(state.list().size(), 1u);
    state.query.clear();
    // Every keyword has to match. Each of the two fits one entry, but no entry has both levels, so
    // the list is empty.
    state.keywords = {u"warning"_s, u"error"_s};
    EXPECT_TRUE(state.list().empty());
}

TEST(Records, SortingSelectionAndLookups)
{
    std::vector<DelayState> delays {
        {.delay = 120}, {.delay = -1}, {.delay = 0}, {.delay = 300}, {.delay = -5}};
    // Measured delays come first from low to high, then 0, then the negative values. Plain numeric
    // order would put -5 in front. The sign of compareTo must give a consistent order, since
    // std::sort requires one.
    std::sort(delays.begin(), delays.end(), [](const auto &a, const auto &b) { return a.compareTo(b) < 0; });
    std::vector<qint64> order;
    for (const auto &d : delays) {
        order.push_back(d.delay);
    }
    EXPECT_EQ(order, (std::vector<qint64> {120, 300, 0, -5, -1}));

    // A URLTest group ignores the name passed in and reports its own current node. A Selector
    // prefers the passed name, then its current node, and ends with an empty string when it has
    // neither.
    Group urlTest {.type = GroupType::URLTest, .now = u"A"_s};
    EXPECT_EQ(urlTest.getCurrentSelectedName(u"B"_s), u"A"_s);
    Group selector {.type = GroupType::Selector, .now = u"A"_s};
    EXPECT_EQ(selector.getCurrentSelectedName(u"B"_s), u"B"_s);
    EXPECT_EQ(selector.getCurrentSelectedName(QString()), u"A"_s);
    selector.now.reset();
    EXPECT_EQ(selector.getCurrentSelectedName(QString()), QString());

    const Script s = Script::create(u"s"_s, u"main"_s);
    // The id is a UUID in text form, 36 characters with hyphens. Index 14 is where the version
    // digit stands, and 4 marks a random one.
    EXPECT_EQ(s.id.size(), 36);
    EXPECT_EQ(s.id[14], u'4');
    const std::vector<Script> scripts {s};
    // The result points into the vector that was passed in, so it is valid only as long as that
    // vector lives and is not reallocated.
    EXPECT_EQ(getScript(scripts, s.id), &scripts[0]);
    EXPECT_EQ(getScript({s}, std::nullopt), nullptr);
}

TEST(Records, CoreReportedReaders)
{
    const Log log
        = readRecord<Log>(Json::parse(R"({"LogLevel": "warning", "Payload": "p", "dateTime": "1999"})"));
    EXPECT_EQ(log.logLevel, LogLevel::warning);
    // The time in the message is ignored and the record gets its own. Nineteen characters is the
    // length of a date and time down to the second.
    EXPECT_NE(log.dateTime, u"1999"_s);
    EXPECT_EQ(log.dateTime.size(), 19);

    const auto group = readRecord<Group>(Json::parse(
        R"({"type": "URLTest", "name": "G", "all": [{"name": "a", "type": "Shadowsocks"}], "now": "a"})"));
    EXPECT_EQ(group.all.size(), 1u);
    // The type must be spelled as the core reports it; the hyphenated spelling is refused.
    EXPECT_THROW(readRecord<Group>(Json::parse(R"({"type": "url-test", "name": "G"})")), ReadError);

    const auto hotkey = readRecord<HotKeyAction>(Json::parse(R"({"action": "mode"})"));
    // Missing modifiers mean none are held, but a hotkey without an action is an error.
    EXPECT_TRUE(hotkey.modifiers.empty());
    EXPECT_THROW(readRecord<HotKeyAction>(Json::parse(R"({"key": 4})")), ReadError);
    test::expectFullRoundTrip(
        HotKeyAction {HotAction::tun, 4, {KeyboardModifier::control, KeyboardModifier::shift}});

    // The two readers expect the country code under different keys, "cc" and "country", and do not
    // accept each other's. They raise FormatError and not the ReadError used by the other records
    // here.
    EXPECT_EQ(IpInfo::fromCcJson(Json::parse(R"({"ip": "1.2.3.4", "cc": "DE"})")).countryCode, u"DE"_s);
    EXPECT_THROW(IpInfo::fromCcJson(Json::parse(R"({"ip": "1.2.3.4", "country": "DE"})")), FormatError);
    EXPECT_THROW(IpInfo::fromCountryJson(Json::parse(R"({"ip": 1, "country": "DE"})")), FormatError);

    const auto tracker = readRecord<TrackerInfo>(Json::parse(
        R"({"id": "1", "upload": 10.5, "start": "2025-01-01T10:00:00.123456789+08:00",
            "metadata": {"network": "tcp", "dnsMode": "fake-ip"}, "chains": ["DIRECT"], "rule": "MATCH",
            "rulePayload": ""})"));
    // The fraction of a byte count is dropped. The start time has nine fractional digits and an
    // offset, and must still be read and marked as UTC.
    EXPECT_EQ(tracker.upload, 10);
    EXPECT_EQ(tracker.metadata.dnsMode, DnsMode::fakeIp);
    EXPECT_TRUE(tracker.start.utc);
    EXPECT_THROW(readRecord<TrackerInfo>(Json::parse(R"({"id": "1"})")), ReadError);
}

TEST(CoreLink, AnswersEventsAndResults)
{
    const auto answer
        = readRecord<ActionResult>(Json::parse(R"({"method": "getIsInit", "data": true, "id": "x"})"));
    // A missing code counts as success, so an answer needs no code unless something went wrong.
    EXPECT_EQ(answer.code, ResultType::success);
    EXPECT_FALSE(answer.isEvent());
    // In turn: an unknown code, a code given as text, an unknown method, no method, and an id that
    // is not text. Each must fail as a whole instead of being read with a default.
    for (const char *bad :
        {R"({"method": "getIsInit", "code": 1})", R"({"method": "getIsInit", "code": "0"})",
            R"({"method": "fly"})", R"({"data": 1})", R"({"method": "getIsInit", "id": 5})"}) {
        EXPECT_THROW(readRecord<ActionResult>(Json::parse(bad)), ReadError) << bad;
    }
    const auto event = readRecord<ActionResult>(
        Json::parse(R"({"method": "message", "id": "", "data": {"type": "loaded", "data": "prov"}})"));
    // The check is an ASSERT so that the event is not unpacked from a message that is none. The
    // event's own type and data sit inside the outer data.
    ASSERT_TRUE(event.isEvent());
    EXPECT_EQ(event.event(), (CoreEvent {CoreEventType::loaded, AnyJson {Json("prov")}}));

    const auto failed
        = readRecord<ActionResult>(Json::parse(R"({"method": "getConfig", "code": -1, "data": "no"})"));
    // For a failed call the data becomes the error message. If there is no data, the message is
    // the word "null" and not an empty text.
    EXPECT_EQ(failed.toResult(), Result<AnyJson>::error(u"no"_s));
    EXPECT_EQ(
        readRecord<ActionResult>(Json::parse(R"({"method": "getConfig", "code": -1})")).toResult().message,
        u"null"_s);
    EXPECT_EQ(writeRecord(failed)["code"], -1);
    EXPECT_EQ(Result<AnyJson>::error(u"x"_s).toString(u"dynamic"_s),
        u"Result<dynamic>(data: null, type: ResultType.error, message: x)"_s);

    // The parameters differ only in the order of their keys, which must not make two actions
    // unequal.
    const Action a {ActionMethod::getConfig, AnyJson {Json::parse(R"({"a": 1, "b": 2})")}, u"id"_s};
    const Action b {ActionMethod::getConfig, AnyJson {Json::parse(R"({"b": 2, "a": 1})")}, u"id"_s};
    EXPECT_EQ(a, b);
    const Action change
        = Action::withParams(ActionMethod::changeProxy, ChangeProxyParams {u"G"_s, u"P"_s}, u"i"_s);
    // The parameters of this method travel as JSON text inside a string, not as a nested object,
    // so the exact characters and the key order are compared.
    EXPECT_EQ(writeRecord(change)["data"], R"({"group-name":"G","proxy-name":"P"})");
}

TEST(CoreLink, ParameterRecords)
{
    // An empty selection is written as an empty object and not as null.
    EXPECT_EQ(writeRecord(SetupParams {})["selected-map"], Json::object());
    EXPECT_EQ(writeRecord(UpdateParams {})["external-controller"], "");
    EXPECT_EQ(writeRecord(UpdateParams {})["tun"]["device"], "Dorvik");

    EXPECT_EQ(readRecord<Delay>(Json::parse(R"({"name": "n", "url": "u", "value": 123.9})")).value, 123);
    // A missing value leaves the delay unset, which is different from a delay of 0. The name is
    // required.
    EXPECT_FALSE(readRecord<Delay>(Json::parse(R"({"name": "n", "url": "u"})")).value);
    EXPECT_THROW(readRecord<Delay>(Json::parse(R"({"url": "u"})")), ReadError);

    const auto provider = readRecord<ExternalProvider>(Json::parse(
        R"({"name": "p", "type": "Proxy", "count": 3, "vehicle-type": "HTTP", "update-at": "2025-01-02T03:04:05Z",
            "subscription-info": {"Upload": 1, "Total": 5, "upload": 9}})"));
    EXPECT_FALSE(provider.isUpdating);
    // The keys are case-sensitive: "Upload" gives 1 and the lower-case "upload" with 9 is ignored.
    // The two counts that are missing become 0.
    EXPECT_EQ(provider.subscriptionInfo, (SubscriptionInfo {1, 0, 5, 0}));
    EXPECT_THROW(
        readRecord<ExternalProvider>(Json::parse(
            R"({"name": "p", "type": "Proxy", "count": 3, "vehicle-type": "HTTP", "update-at": "soon"})")),
        ReadError);
}

TEST(DavRecord, PasswordKeepsItsStoredFormAndPrintsMasked)
{
    // The record carries the stored text as it is; sealing and opening belong
    // to the preference layer.
    const auto read = readRecord<DAV>(Json::parse(R"({"uri": "u", "user": "me", "password": "vp1:abc"})"));
    // The secret has two parts, the open text and the stored form. Reading fills only the second,
    // so a record just read has no open password to show.
    EXPECT_EQ(read.password, (SecretText {QString(), u"vp1:abc"_s}));
    EXPECT_EQ(read.fileName, u"backup.zip"_s);
    EXPECT_EQ(writeRecord(read)["password"], "vp1:abc");

    DAV typed = read;
    // A newly typed password fills the open part. Until it has been sealed the record writes an
    // empty password, so the typed text does not reach the JSON.
    typed.password = SecretText::entered(u"s3cret"_s);
    EXPECT_EQ(writeRecord(typed)["password"], "");
    // Neither part may show up in the printed form, so the typed text and the stored form are each
    // checked.
    EXPECT_FALSE(printRecord(typed).contains(u"s3cret"_s));
    EXPECT_FALSE(printRecord(read).contains(u"vp1:abc"_s));
}

} // namespace
