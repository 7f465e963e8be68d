#pragma once

#include "LandingProxy.h"
#include "ScriptEngine.h"

#include "model/ClashConfig.h"
#include "model/Rules.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vantrel::corelink {
class CoreController;
}

namespace vantrel::runtime {

// What one build needs, as plain copies (safe to hand to a worker).
struct RuntimeInputs {
    model::ClashConfig settings;
    model::RouteMode routeMode = model::RouteMode::config;
    bool appendSystemDns = false;
    bool overrideDns = false;
    // Added rules (standard override); ignored when a script is given.
    std::vector<model::Rule> addedRules;
    // Script content (script override); empty when none.
    QString script;
    QStringList apiHosts;
    QStringList campusHosts;
    bool forceApiProxy = false;
    // JSON form of the active landing proxy, with clear credentials.
    std::optional<Json> landingItem;
    QString profilesDir;
    QString profileId;
    // Access key of the external controller; written only while the controller is open.
    QString controllerSecret;
    ScriptLimits scriptLimits;
};

inline constexpr auto kDefaultUserAgent = "Dorvik-Client";
inline constexpr auto kDefaultTargetGroup = "Proxy";
inline constexpr auto kSystemResolver = "system://";
inline constexpr qsizetype kControllerSecretLength = 32;

// A fresh access key for the external controller from the system's
// cryptographic source, in characters that a URL or header carries unescaped.
QString generateControllerSecret();

// The lower-case host of a URL or bare host, without IPv6 brackets.
std::optional<QString> extractHostFromUrl(const QString &text);
// Domain rules, then IPv4, then IPv6; repeats dropped.
QStringList buildHostRoutingRules(const QStringList &hosts, const QString &target);
std::optional<QString> resolveMatchRuleTarget(const Json &config, const QStringList &groupNames);
QString resolveApiProxyTargetGroup(const Json &config);
QString providerFilePath(
    const QString &profilesDir, const QString &profileId, const QString &kind, const QString &url);

// The overlay on the profile's configuration as the core reported it (rules under "rules"):
// settings, DNS, hosts, provider paths, the rule list and the landing proxy. Pure; for the
// worker. `hostRules` and `campusRules` come from the caller's event-loop part.
Json overlayRuntimeConfig(
    Json config, const RuntimeInputs &inputs, const QStringList &hostRules, const QStringList &campusRules);

// The whole build after the profile was read: script, target group, routing rules, overlay.
// Heavy; call it on a worker.
Json buildRuntimeConfig(Json profileConfig, const RuntimeInputs &inputs);

// The profile's configuration as the core parsed it, its rule list under "rules". Throws with
// the core's message when it rejects the profile, and when it does not answer.
QCoro::Task<Json> getProfileConfig(corelink::CoreController &core, QString profileId);

// The profile through the core, then the build on a worker. An empty profile id gives an
// empty map. A core that rejects the profile or does not answer fails the build.
QCoro::Task<Json> makeRealConfig(corelink::CoreController &core, RuntimeInputs inputs);

// Builds, encodes and writes `config.yaml` in one worker job, so that the large map never
// comes back to the calling thread. An empty profile id writes the empty map.
QCoro::Task<void> buildAndWriteRuntimeConfig(Json profileConfig, RuntimeInputs inputs, QString path);

// Encodes and writes the map on a worker, replacing the file; throws with the error's text.
QCoro::Task<void> writeRuntimeConfig(QString path, Json config);
QCoro::Task<void> genValidateFile(QString path, QString text);
QCoro::Task<void> genValidateFileFormBytes(QString path, QByteArray bytes);

} // namespace vantrel::runtime
