/*
 * Edits the profile and script lists of the configuration by copying: a change reads the current
 * list through ref(), builds a separate list and hands that to set(). Entries are matched by id
 * and keep their order, with new ones going to the end. Profiles also pass through getLabel when
 * set, which settles a label no other profile has.
 */
#include "state/ConfigContainers.h"

#include "state/Collections.h"
#include "util/Utils.h"

#include <algorithm>

namespace vantrel::state {

namespace {

// The iterator points into the list passed in, so callers search the copy they are about to
// change, not ref().
template <typename List> auto findById(List &list, const QString &id)
{
    return std::find_if(list.begin(), list.end(), [&](const auto &item) { return item.id == id; });
}

// A new list with `item` in place of the first entry with its id, or
// appended when there is none.
template <typename List, typename Item> List replacedOrAppended(const List &list, Item item)
{
    List next = freshCopy(list);
    const auto found = findById(next, item.id);
    if (found == next.end()) {
        next.push_back(std::move(item));
    } else {
        *found = std::move(item);
    }
    return next;
}

} // namespace

void Profiles::setProfile(model::Profile profile)
{
    profile.label = getLabel(profile.label, profile.id);
    set(replacedOrAppended(ref(), std::move(profile)));
}

// With an unknown id the function is not called, yet a new list still goes to set().
void Profiles::updateProfile(
    const QString &id, const std::function<model::Profile(const model::Profile &)> &function)
{
    List next = freshCopy(ref());
    if (const auto found = findById(next, id); found != next.end()) {
        *found = function(*found);
    }
    set(std::move(next));
}

void Profiles::deleteProfileById(const QString &id)
{
    // Drops every entry with this id, whereas Scripts::del erases only the first match.
    List next;
    for (const model::Profile &profile : ref()) {
        if (profile.id != id) {
            next.push_back(profile);
        }
    }
    set(freshCopy(next));
}

// Tries the label, or the id when there is none, and feeds each taken candidate to
// getOverwriteLabel until one is free. A missing label stays missing if no other profile is
// labelled with the id.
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
    set(replacedOrAppended(ref(), script));
}

void Scripts::del(const QString &id)
{
    auto next = freshCopy(ref());
    if (const auto found = findById(next, id); found != next.end()) {
        next.erase(found);
    }
    set(std::move(next));
}

// Takes no id, so a script being edited also matches its own stored label.
bool Scripts::isExits(const QString &label) const
{
    const auto &current = ref();
    return std::any_of(
        current.begin(), current.end(), [&](const model::Script &script) { return script.label == label; });
}

} // namespace vantrel::state
