#include "viewstate/SetupState.h"

#include <algorithm>

namespace vantrel::viewstate {

bool SetupState::needSetup(const std::optional<SetupState> &last) const
{
    if (!last) {
        return true;
    }
    if (profileId != last->profileId || profileLastUpdateDate != last->profileLastUpdateDate) {
        return true;
    }
    // Switching between added rules and a script changes what the runtime
    // configuration is built from even when neither input moved.
    if (overwriteType != last->overwriteType) {
        return true;
    }
    const bool overwriteChanged = overwriteType == model::OverwriteType::script
        ? scriptContent != last->scriptContent
        : addedRules != last->addedRules;
    if (overwriteChanged || overrideDns != last->overrideDns) {
        return true;
    }
    // With the override off a DNS edit is only stored: it reaches the core
    // with the next apply that something else asks for.
    return overrideDns && dns != last->dns;
}

SetupState getSetupState(const model::Config &config, const std::optional<QString> &profileId)
{
    SetupState state;
    state.profileId = profileId;
    state.overrideDns = config.overrideDns;
    state.dns = config.patchClashConfig.dns;

    const model::Profile *found = model::getProfile(config.profiles, profileId);
    model::StandardOverwrite standard;
    if (found) {
        if (found->lastUpdateDate) {
            state.profileLastUpdateDate = found->lastUpdateDate->toLocalQDateTime().toMSecsSinceEpoch();
        }
        state.overwriteType = found->overwrite.type;
        standard = found->overwrite.standardOverwrite;
        if (const auto &scriptId = found->overwrite.scriptOverwrite.scriptId) {
            const auto script = std::find_if(config.scripts.cbegin(), config.scripts.cend(),
                [&](const model::Script &candidate) { return candidate.id == *scriptId; });
            if (script != config.scripts.cend()) {
                state.scriptContent = script->content;
            }
        }
    }
    state.addedRules = standard.addedRules;
    for (const model::Rule &rule : config.rules) {
        if (!standard.disabledRuleIds.contains(rule.id)) {
            state.addedRules.push_back(rule);
        }
    }
    return state;
}

} // namespace vantrel::viewstate
