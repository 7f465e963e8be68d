#pragma once

#include "model/Enums.h"
#include "model/FieldTable.h"
#include "model/Overwrite.h"
#include "util/MicroDateTime.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel::model {

// Traffic and expiry figures of a subscription.
struct SubscriptionInfo {
    qint64 upload = 0;
    qint64 download = 0;
    qint64 total = 0;
    qint64 expire = 0;

    bool operator==(const SubscriptionInfo &) const = default;

    // Reads a `subscription-userinfo` header: "upload=1; download=2; ...".
    // Empty pieces and pieces without "=" are skipped, since real servers send
    // a trailing ";" or an empty value and an update must not fail over it.
    static SubscriptionInfo formHString(const std::optional<QString> &header);
    // The capitalised figures the core reports for a provider; null gives none.
    static std::optional<SubscriptionInfo> formCore(const Json &j);
};

// One proxy configuration the client knows: a subscription or an imported file.
struct Profile {
    QString id;
    std::optional<QString> label;
    std::optional<QString> currentGroupName;
    QString url;
    std::optional<util::MicroDateTime> lastUpdateDate;
    // Microseconds; one day by default.
    qint64 autoUpdateDuration = kOneDayUs;
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    TextMap selectedMap;
    util::OrderedSet<QString> unfoldSet;
    OverrideData overrideData;
    Overwrite overwrite;
    bool isUpdating = false; // screen state, never stored

    static constexpr qint64 kOneDayUs = 86400LL * 1000000LL;

    bool operator==(const Profile &) const = default;

    // A new profile whose id is the current time in milliseconds, raised by
    // one while `isTaken` says the id is in use (two profiles made in the same
    // millisecond must not share a file).
    // Ids become file names, so only decimal digits are ever stored as one.
    static bool isStorableId(const QString &id);

    static Profile normal(const std::optional<QString> &label = std::nullopt, const QString &url = {},
        const std::function<bool(const QString &)> &isTaken = {});

    ProfileType type() const { return url.isEmpty() ? ProfileType::file : ProfileType::url; }
    // Due when auto-update is on, there is a URL, and the last update is
    // missing or older than the interval.
    bool isDueForUpdate(const util::MicroDateTime &now) const;

    static Profile fromJson(const Json &j);
    Json toJson() const;
};

const Profile *getProfile(const QList<Profile> &profiles, const std::optional<QString> &id);

template <> struct RecordTraits<SubscriptionInfo> {
    static constexpr std::string_view name = "SubscriptionInfo";
    static constexpr auto fields = std::make_tuple(field("upload", &SubscriptionInfo::upload),
        field("download", &SubscriptionInfo::download), field("total", &SubscriptionInfo::total),
        field("expire", &SubscriptionInfo::expire));
};

template <> struct RecordTraits<Profile> {
    static constexpr std::string_view name = "Profile";
    static constexpr std::size_t unstoredMembers = 1; // isUpdating
    static constexpr auto fields = std::make_tuple(field("id", &Profile::id, Absent::required),
        field("label", &Profile::label), field("currentGroupName", &Profile::currentGroupName),
        field("url", &Profile::url), field("lastUpdateDate", &Profile::lastUpdateDate),
        field("autoUpdateDuration", &Profile::autoUpdateDuration, Absent::required),
        field("subscriptionInfo", &Profile::subscriptionInfo), field("autoUpdate", &Profile::autoUpdate),
        field("selectedMap", &Profile::selectedMap), field("unfoldSet", &Profile::unfoldSet),
        field("overrideData", &Profile::overrideData), field("overwrite", &Profile::overwrite));
};

} // namespace vantrel::model
