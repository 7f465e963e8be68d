#include "state/ConfigContainers.h"

#include "state/Collections.h"
#include "util/Utils.h"

#include <algorithm>

namespace vantrel::state {

namespace {

template <typename List> auto findById(const List &list, const QString &id)
{
    return std::find_if(list.begin(), list.end(), [&](const auto &item) { return item.id == id; });
}

template <typename List> auto positionOf(const List &list, typename List::const_iterator it)
{
    return static_cast<decltype(list.size())>(std::distance(list.begin(), it));
}

} // namespace

void Profiles::setProfile(model::Profile profile)
{
    const List &current = ref();
    const auto found = findById(current, profile.id);
    profile.label = getLabel(profile.label, profile.id);
    List next = freshCopy(current);
    if (found == current.end()) {
        next.push_back(std::move(profile));
    } else {
        next[positionOf(current, found)] = std::move(profile);
    }
    set(std::move(next));
}

void Profiles::updateProfile(
    const QString &id, const std::function<model::Profile(const model::Profile &)> &function)
{
    const List &current = ref();
    const auto found = findById(current, id);
    List next = freshCopy(current);
    if (found != current.end()) {
        next[positionOf(current, found)] = function(*found);
    }
    set(std::move(next));
}

void Profiles::deleteProfileById(const QString &id)
{
    List next;
    for (const model::Profile &profile : ref()) {
        if (profile.id != id) {
            next.push_back(profile);
        }
    }
    set(freshCopy(next));
}

std::optional<QString> Profiles::getLabel(std::optional<QString> label, const QString &id) const
{
    const List &current = ref();
    for (;;) {
        const QString candidate = label.value_or(id);
        // The profile being replaced never counts against its own label.
        const bool taken = std::any_of(current.begin(), current.end(),
            [&](const model::Profile &other) { return other.id != id && other.label == candidate; });
        if (!taken) {
            return label;
        }
        label = util::Utils::getOverwriteLabel(candidate);
    }
}

void Scripts::setScript(const model::Script &script)
{
    const auto &current = ref();
    const auto found = findById(current, script.id);
    auto next = freshCopy(current);
    if (found == current.end()) {
        next.push_back(script);
    } else {
        next[positionOf(current, found)] = script;
    }
    set(std::move(next));
}

void Scripts::del(const QString &id)
{
    const auto &current = ref();
    const auto found = findById(current, id);
    auto next = freshCopy(current);
    if (found != current.end()) {
        next.erase(next.begin() + std::distance(current.begin(), found));
    }
    set(std::move(next));
}

bool Scripts::isExits(const QString &label) const
{
    const auto &current = ref();
    return std::any_of(
        current.begin(), current.end(), [&](const model::Script &script) { return script.label == label; });
}

} // namespace vantrel::state
