#pragma once

#include "model/ClashConfig.h"
#include "model/Config.h"
#include "model/Enums.h"
#include "model/Rules.h"

#include <QString>

#include <optional>
#include <vector>

namespace vantrel::viewstate {

// What decides whether the current profile must be applied to the core again.
struct SetupState {
    std::optional<QString> profileId;
    // Milliseconds since the epoch.
    std::optional<qint64> profileLastUpdateDate;
    model::OverwriteType overwriteType = model::OverwriteType::standard;
    // The profile's own added rules, then the global ones it does not disable.
    std::vector<model::Rule> addedRules;
    std::optional<QString> scriptContent;
    bool overrideDns = false;
    model::Dns dns;

    bool operator==(const SetupState &) const = default;

    // Whether the state this record describes differs from the one of the
    // last apply in anything the runtime configuration is built from. `==`
    // is stricter: it also sees fields the current override type ignores.
    bool needSetup(const std::optional<SetupState> &last) const;
};

// The setup state of a profile of the configuration; changes nothing.
SetupState getSetupState(const model::Config &config, const std::optional<QString> &profileId);

} // namespace vantrel::viewstate
