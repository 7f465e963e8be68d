#pragma once

#include "model/Enums.h"
#include "model/FieldTable.h"
#include "util/Extensions.h"
#include "util/MicroDateTime.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel::model {

// One log entry of the core or the client.
struct Log {
    LogLevel logLevel = LogLevel::info;
    QString payload;
    // Stamped when the entry is made (app) or read: the core's own time is not
    // kept. No wall clock in the default: a plain record stays a plain value.
    QString dateTime;

    bool operator==(const Log &) const = default;

    static Log app(const QString &text);
    static QString nowText();
};

struct LogsState {
    std::vector<Log> logs;
    QStringList keywords;
    QString query;
    bool autoScrollToEnd = true;

    bool operator==(const LogsState &) const = default;
    // Entries of the picked levels whose payload or level name holds the query.
    std::vector<Log> list() const;
};

struct Metadata {
    qint64 uid = 0;
    QString network;
    QString sourceIP;
    QString sourcePort;
    QString destinationIP;
    QString destinationPort;
    QString host;
    std::optional<DnsMode> dnsMode;
    QString process;
    QString processPath;
    QString remoteDestination;
    QStringList sourceGeoIP;
    QStringList destinationGeoIP;
    QString destinationIPASN;
    QString sourceIPASN;
    QString specialRules;
    QString specialProxy;

    bool operator==(const Metadata &) const = default;
};

// One connection or request as the core reports it.
struct TrackerInfo {
    QString id;
    qint64 upload = 0;
    qint64 download = 0;
    util::MicroDateTime start;
    Metadata metadata;
    QStringList chains;
    QString rule;
    QString rulePayload;
    std::optional<qint64> downloadSpeed;
    std::optional<qint64> uploadSpeed;

    bool operator==(const TrackerInfo &) const = default;

    // "tcp://host/1.2.3.4:443"
    QString desc() const;
    // "a.exe(1000)"
    QString progressText() const;
};

struct TrackerInfosState {
    std::vector<TrackerInfo> trackerInfos;
    QStringList keywords;
    QString query;
    bool autoScrollToEnd = true;

    bool operator==(const TrackerInfosState &) const = default;
    std::vector<TrackerInfo> list() const;
};

// One traffic sample or total, in bytes as the core reports them.
struct Traffic {
    double up = 0;
    double down = 0;

    bool operator==(const Traffic &) const = default;

    double speed() const { return up + down; }
    QString speedText() const;
    QString desc() const;
};

struct FileInfo {
    qint64 size = 0;
    util::MicroDateTime lastModified;

    bool operator==(const FileInfo &) const = default;
    // Size and localised age at `now`; the age text comes from the message catalogue.
    QString desc(
        const util::MicroDateTime &now, const std::function<QString(const util::Age &)> &ageText) const;
};

struct Proxy {
    QString name;
    QString type;
    std::optional<QString> now;

    bool operator==(const Proxy &) const = default;
};

// A proxy group of the running configuration as the core reports it.
struct Group {
    GroupType type = GroupType::Selector;
    std::vector<Proxy> all;
    std::optional<QString> now;
    std::optional<bool> hidden;
    std::optional<QString> testUrl;
    QString icon;
    QString name;

    bool operator==(const Group &) const = default;

    QString getCurrentSelectedName(const QString &proxyName) const;
};

const Group *getGroup(const QList<Group> &groups, const QString &name);

struct DelayState {
    qint64 delay = 0;
    bool group = false;

    bool operator==(const DelayState &) const = default;
    // Tested fastest first, then untested, then failed.
    int compareTo(const DelayState &other) const;
};

class FormatError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct IpInfo {
    QString ip;
    QString countryCode;

    bool operator==(const IpInfo &) const = default;

    // Each throws FormatError("invalid json") unless both keys hold texts.
    static IpInfo fromCountryJson(const Json &j);
    static IpInfo fromCountryCodeJson(const Json &j);
    static IpInfo fromCcJson(const Json &j);
};

struct HotKeyAction {
    HotAction action = HotAction::start;
    std::optional<qint64> key;
    util::OrderedSet<KeyboardModifier> modifiers;

    bool operator==(const HotKeyAction &) const = default;
};

struct Script {
    QString id;
    QString label;
    QString content;

    bool operator==(const Script &) const = default;

    static Script create(const QString &label, const QString &content);
};

const Script *getScript(const std::vector<Script> &scripts, const std::optional<QString> &id);

// A secret as the preference file keeps it. `stored` is the text of the file
// (sealed by the per-user data protection, or an older version's clear text);
// `clear` is what the user entered or what opening `stored` gave. Records never
// seal or open anything: the preference layer does both, so a value that can
// no longer be opened keeps its stored form, and an unchanged secret is not
// sealed again on every save.
struct SecretText {
    QString clear;
    QString stored;

    bool operator==(const SecretText &) const = default;

    // A value the user typed: sealed at the next save.
    static SecretText entered(QString clear) { return SecretText {std::move(clear), QString()}; }
    bool isEmpty() const { return clear.isEmpty() && stored.isEmpty(); }
};

template <> struct Codec<SecretText> {
    static SecretText read(const Json &j) { return SecretText {QString(), Codec<QString>::read(j)}; }
    static Json write(const SecretText &v) { return Codec<QString>::write(v.stored); }
    static void print(QString &out, const SecretText &v)
    {
        out += v.isEmpty() ? QString() : QStringLiteral("******");
    }
};

// WebDAV settings. The password is a secret: it is stored through the
// per-user data protection and never printed.
struct DAV {
    QString uri;
    QString user;
    SecretText password;
    QString fileName = QStringLiteral("backup.zip");

    bool operator==(const DAV &) const = default;
};

// The outcome of a core call.
template <class T> struct Result {
    std::optional<T> data;
    ResultType type = ResultType::success;
    QString message;

    bool operator==(const Result &) const = default;

    static Result success(T value) { return Result {std::move(value), ResultType::success, {}}; }
    static Result error(QString text) { return Result {std::nullopt, ResultType::error, std::move(text)}; }
    bool isSuccess() const { return type == ResultType::success; }

    QString toString(const QString &typeName) const
    {
        QString out = QStringLiteral("Result<") + typeName + QStringLiteral(">(data: ");
        Codec<std::optional<T>>::print(out, data);
        out += QStringLiteral(", type: ") + enumPrint(type) + QStringLiteral(", message: ") + message + u')';
        return out;
    }
};

template <> struct RecordTraits<Log> {
    static constexpr std::string_view name = "Log";
    static QString stampNow(const Json &) { return Log::nowText(); }
    static constexpr auto fields = std::make_tuple(field("LogLevel", "logLevel", &Log::logLevel),
        field("Payload", "payload", &Log::payload), withReader(field("dateTime", &Log::dateTime), &stampNow));
};

template <> struct RecordTraits<Metadata> {
    static constexpr std::string_view name = "Metadata";
    static constexpr auto fields = std::make_tuple(field("uid", &Metadata::uid),
        field("network", &Metadata::network), field("sourceIP", &Metadata::sourceIP),
        field("sourcePort", &Metadata::sourcePort), field("destinationIP", &Metadata::destinationIP),
        field("destinationPort", &Metadata::destinationPort), field("host", &Metadata::host),
        field("dnsMode", &Metadata::dnsMode), field("process", &Metadata::process),
        field("processPath", &Metadata::processPath),
        field("remoteDestination", &Metadata::remoteDestination),
        field("sourceGeoIP", &Metadata::sourceGeoIP), field("destinationGeoIP", &Metadata::destinationGeoIP),
        field("destinationIPASN", &Metadata::destinationIPASN), field("sourceIPASN", &Metadata::sourceIPASN),
        field("specialRules", &Metadata::specialRules), field("specialProxy", &Metadata::specialProxy));
};

template <> struct RecordTraits<TrackerInfo> {
    static constexpr std::string_view name = "TrackerInfo";
    static constexpr auto fields = std::make_tuple(field("id", &TrackerInfo::id, Absent::required),
        field("upload", &TrackerInfo::upload), field("download", &TrackerInfo::download),
        field("start", &TrackerInfo::start, Absent::required),
        field("metadata", &TrackerInfo::metadata, Absent::required),
        field("chains", &TrackerInfo::chains, Absent::required),
        field("rule", &TrackerInfo::rule, Absent::required),
        field("rulePayload", &TrackerInfo::rulePayload, Absent::required),
        field("downloadSpeed", &TrackerInfo::downloadSpeed), field("uploadSpeed", &TrackerInfo::uploadSpeed));
};

template <> struct RecordTraits<Traffic> {
    static constexpr std::string_view name = "Traffic";
    static constexpr auto fields = std::make_tuple(field("up", &Traffic::up), field("down", &Traffic::down));
};

template <> struct RecordTraits<Proxy> {
    static constexpr std::string_view name = "Proxy";
    static constexpr auto fields = std::make_tuple(field("name", &Proxy::name, Absent::required),
        field("type", &Proxy::type, Absent::required), field("now", &Proxy::now));
};

template <> struct RecordTraits<Group> {
    static constexpr std::string_view name = "Group";
    static constexpr auto fields
        = std::make_tuple(field("type", &Group::type, Absent::required), field("all", &Group::all),
            field("now", &Group::now), field("hidden", &Group::hidden), field("testUrl", &Group::testUrl),
            field("icon", &Group::icon), field("name", &Group::name, Absent::required));
};

template <> struct RecordTraits<HotKeyAction> {
    static constexpr std::string_view name = "HotKeyAction";
    static constexpr auto fields = std::make_tuple(field("action", &HotKeyAction::action, Absent::required),
        field("key", &HotKeyAction::key), field("modifiers", &HotKeyAction::modifiers));
};

template <> struct RecordTraits<Script> {
    static constexpr std::string_view name = "Script";
    static constexpr auto fields = std::make_tuple(field("id", &Script::id, Absent::required),
        field("label", &Script::label, Absent::required),
        field("content", &Script::content, Absent::required));
};

template <> struct RecordTraits<DAV> {
    static constexpr std::string_view name = "DAV";
    static constexpr auto fields = std::make_tuple(field("uri", &DAV::uri, Absent::required),
        field("user", &DAV::user, Absent::required), field("password", &DAV::password, Absent::required),
        field("fileName", &DAV::fileName));
};

} // namespace vantrel::model
