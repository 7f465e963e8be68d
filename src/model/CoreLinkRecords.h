/*
 * Defines the messages exchanged with the core and the field tables that tie them to their JSON
 * keys. A request is an Action, whose data can be filled from a parameter record through
 * withParams; what comes back is read into an ActionResult, tested with isEvent() and then turned
 * into a CoreEvent or a Result. The parameter structs in the middle are plain values without
 * shared state. The RecordTraits specialisations at the end hold the keys, so a changed key there
 * changes the format spoken with the core, whatever the C++ member is called.
 */
#pragma once

#include "model/ClashConfig.h"
#include "model/CommonRecords.h"
#include "model/Enums.h"
#include "model/FieldTable.h"
#include "model/Profile.h"

#include <optional>

namespace vantrel::model {

// A request to the core.
struct Action {
    ActionMethod method = ActionMethod::message;
    AnyJson data;
    QString id;

    // AnyJson compares through jsonDeepEqual, so two requests whose data objects hold the same
    // members in a different order are equal, while lists must also agree in order.
    bool operator==(const Action &) const = default;

    // Parameter records travel as the JSON text of their JSON form.
    template <Record P> static Action withParams(ActionMethod method, const P &params, QString id)
    {
        // data becomes a JSON string that itself contains JSON, not a nested object: when the
        // action is serialised, the quotes of the inner text are escaped, and the receiver has to
        // parse twice. The parentheses of Json(...) matter, since braces could be taken as an
        // initializer list and give a one-element list instead of a text.
        return Action {method, AnyJson {Json(writeRecord(params).dump())}, std::move(id)};
    }
};

// Sits inside the data of an ActionResult that has the empty id. An answer with id "" and data
// {"type": "delay", "data": X} gives type delay and data X, so the outer and the inner "data" are
// different levels.
struct CoreEvent {
    CoreEventType type = CoreEventType::log;
    AnyJson data;

    bool operator==(const CoreEvent &) const = default;
};

// An answer of the core; an event when its id is the empty text.
struct ActionResult {
    ActionMethod method = ActionMethod::message;
    AnyJson data;
    // A missing id and an empty one differ: only the empty text marks an event, so isEvent() tests
    // for presence before it looks at the text.
    std::optional<QString> id;
    ResultType code = ResultType::success;

    bool operator==(const ActionResult &) const = default;

    bool isEvent() const { return id && id->isEmpty(); }
    // The event carried by an answer with the empty id; throws ReadError when
    // its data is no event object. The consuming forms move the data instead
    // of copying it: answers may carry whole configurations.
    CoreEvent event() const &;
    // Takes the inner "data" out and leaves null in its place before the other members are read. A
    // second call therefore yields an event without its payload, and if reading throws, the
    // payload is already gone; use the const form when the answer is still needed.
    CoreEvent event() &&;
    Result<AnyJson> toResult() const &;
    // On success data is moved into the result and must not be relied on afterwards. With any
    // other code it is only printed, and that text becomes the error message.
    Result<AnyJson> toResult() &&;
};

// Reads an answer as readRecord does, moving its data out of `j` instead of
// copying it.
ActionResult readActionResult(Json &&j);

struct InitParams {
    QString homeDir;
    qint64 version = 0;

    bool operator==(const InitParams &) const = default;
};

struct SetupParams {
    TextMap selectedMap;
    QString testUrl;

    bool operator==(const SetupParams &) const = default;
};

// No member is optional, so the record cannot say "leave this unchanged". A caller that wants to
// alter one setting must fill in the others too, or it passes on the defaults below, such as port
// 0 and IPv6 off.
struct UpdateParams {
    Tun tun;
    qint64 mixedPort = 0;
    bool allowLan = false;
    FindProcessMode findProcessMode = FindProcessMode::always;
    Mode mode = Mode::rule;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    bool tcpConcurrent = false;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    bool unifiedDelay = false;

    bool operator==(const UpdateParams &) const = default;
};

struct ChangeProxyParams {
    QString groupName;
    QString proxyName;

    bool operator==(const ChangeProxyParams &) const = default;
};

struct UpdateGeoDataParams {
    QString geoType;
    QString geoName;

    bool operator==(const UpdateGeoDataParams &) const = default;
};

struct Delay {
    QString name;
    QString url;
    // Stays empty when there is no measurement to give, which is distinct from a value of 0, also
    // in comparisons.
    std::optional<qint64> value;

    bool operator==(const Delay &) const = default;
};

struct ExternalProvider {
    QString name;
    QString type;
    std::optional<QString> path;
    qint64 count = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool isUpdating = false;
    QString vehicleType;
    util::MicroDateTime updateAt;

    bool operator==(const ExternalProvider &) const = default;
};

// This and the following specialisations must be seen before any code that makes the compiler
// instantiate RecordTraits for the same type; a later specialisation is ill-formed.
template <> struct RecordTraits<Action> {
    static constexpr std::string_view name = "Action";
    static constexpr auto fields = std::make_tuple(
        field("method", &Action::method), field("data", &Action::data), field("id", &Action::id));
};

template <> struct RecordTraits<ActionResult> {
    static constexpr std::string_view name = "ActionResult";
    // ResultType's stored texts are "0" and "-1", but the code travels as a number, so these two
    // functions replace the usual enum handling. The integer 0 reads as success and -1 as error;
    // 1, 0.0 or the text "0" throw ReadError. Both must be declared before `fields`, whose
    // initialiser takes their addresses.
    static ResultType readCode(const Json &j);
    static Json writeCode(const ResultType &code);
    static constexpr auto fields = std::make_tuple(field("method", &ActionResult::method, Absent::required),
        field("data", &ActionResult::data), field("id", &ActionResult::id),
        withWriter(withReader(field("code", &ActionResult::code), &readCode), &writeCode));
};

template <> struct RecordTraits<CoreEvent> {
    static constexpr std::string_view name = "CoreEvent";
    static constexpr auto fields
        = std::make_tuple(field("type", &CoreEvent::type, Absent::required), field("data", &CoreEvent::data));
};

template <> struct RecordTraits<InitParams> {
    static constexpr std::string_view name = "InitParams";
    static constexpr auto fields = std::make_tuple(
        field("home-dir", "homeDir", &InitParams::homeDir), field("version", &InitParams::version));
};

template <> struct RecordTraits<SetupParams> {
    static constexpr std::string_view name = "SetupParams";
    static constexpr auto fields
        = std::make_tuple(field("selected-map", "selectedMap", &SetupParams::selectedMap),
            field("test-url", "testUrl", &SetupParams::testUrl));
};

template <> struct RecordTraits<UpdateParams> {
    static constexpr std::string_view name = "UpdateParams";
    static constexpr auto fields = std::make_tuple(field("tun", &UpdateParams::tun),
        field("mixed-port", "mixedPort", &UpdateParams::mixedPort),
        field("allow-lan", "allowLan", &UpdateParams::allowLan),
        field("find-process-mode", "findProcessMode", &UpdateParams::findProcessMode),
        field("mode", &UpdateParams::mode), field("log-level", "logLevel", &UpdateParams::logLevel),
        field("ipv6", &UpdateParams::ipv6),
        field("tcp-concurrent", "tcpConcurrent", &UpdateParams::tcpConcurrent),
        field("external-controller", "externalController", &UpdateParams::externalController),
        field("unified-delay", "unifiedDelay", &UpdateParams::unifiedDelay));
};

template <> struct RecordTraits<ChangeProxyParams> {
    static constexpr std::string_view name = "ChangeProxyParams";
    static constexpr auto fields
        = std::make_tuple(field("group-name", "groupName", &ChangeProxyParams::groupName),
            field("proxy-name", "proxyName", &ChangeProxyParams::proxyName));
};

template <> struct RecordTraits<UpdateGeoDataParams> {
    static constexpr std::string_view name = "UpdateGeoDataParams";
    static constexpr auto fields
        = std::make_tuple(field("geo-type", "geoType", &UpdateGeoDataParams::geoType),
            field("geo-name", "geoName", &UpdateGeoDataParams::geoName));
};

template <> struct RecordTraits<Delay> {
    static constexpr std::string_view name = "Delay";
    static constexpr auto fields = std::make_tuple(field("name", &Delay::name, Absent::required),
        field("url", &Delay::url, Absent::required), field("value", &Delay::value));
};

template <> struct RecordTraits<ExternalProvider> {
    static constexpr std::string_view name = "ExternalProvider";
    // Wraps formCore in the signature the field table expects, so the core's form of the
    // subscription data goes through its own conversion. It must stay above `fields`, which refers
    // to it.
    static std::optional<SubscriptionInfo> readSubscriptionInfo(const Json &j)
    {
        return SubscriptionInfo::formCore(j);
    }
    // path, subscription-info and isUpdating are not marked required, unlike the rest. isUpdating
    // is also the one camel-case key among hyphenated ones such as vehicle-type, and has to keep
    // that spelling to match.
    static constexpr auto fields = std::make_tuple(field("name", &ExternalProvider::name, Absent::required),
        field("type", &ExternalProvider::type, Absent::required), field("path", &ExternalProvider::path),
        field("count", &ExternalProvider::count, Absent::required),
        withReader(field("subscription-info", "subscriptionInfo", &ExternalProvider::subscriptionInfo),
            &readSubscriptionInfo),
        field("isUpdating", &ExternalProvider::isUpdating),
        field("vehicle-type", "vehicleType", &ExternalProvider::vehicleType, Absent::required),
        field("update-at", "updateAt", &ExternalProvider::updateAt, Absent::required));
};

} // namespace vantrel::model
