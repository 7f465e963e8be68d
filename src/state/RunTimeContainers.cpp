/*
 * Presents single entries of the application state's maps as values of their own, and replaces one
 * provider in the stored list. Each keyed container gives State a Lens of two functions, one
 * reading the entry through findIn and one writing it into the root. On empty input the writers
 * differ: Query stores it, while the two selection containers erase the key.
 */
#include "state/RunTimeContainers.h"

#include "state/Collections.h"

#include <algorithm>

namespace vantrel::state {

namespace {

// What a family member reads while its key has no entry. One shared object,
// so that reading an absent entry twice is not taken for a change.
template <typename T> const T &absent()
{
    // Static because the lens getters return a reference, which has to outlive the call; there is
    // one value per type, shared by every key.
    static const T value {};
    return value;
}

} // namespace

void Providers::setProvider(const std::optional<model::ExternalProvider> &provider)
{
    if (!provider) {
        return;
    }
    const auto &current = ref();
    const auto it = std::find_if(current.begin(), current.end(),
        [&](const model::ExternalProvider &entry) { return entry.name == provider->name; });
    if (it == current.end()) {
        return;
    }
    // Kept as an index because `it` points into the current list, not the copy: a match on the
    // third entry gives 2, and next[2] is replaced.
    const auto position = std::distance(current.begin(), it);
    auto next = freshCopy(current);
    next[static_cast<decltype(next.size())>(position)] = *provider;
    set(std::move(next));
}

Query::Query(Store<model::AppState> &store, model::QueryTag tag)
    : State(store,
        Lens<model::AppState, QString> {[tag](const model::AppState &root) -> const QString & {
                                            const QString *entry = findIn(root.queryMap, tag);
                                            return entry ? *entry : absent<QString>();
                                        },
            // An empty search text is kept: the tag was searched and cleared.
            [tag](model::AppState &root, QString text) { root.queryMap[tag] = std::move(text); }})
    , m_tag(tag)
{
}

// The base is initialised before m_key, so both lambdas have copied `key` by the time it is moved
// from.
SelectedItem::SelectedItem(Store<model::AppState> &store, QString key)
    : State(store,
        Lens<model::AppState, QString> {[key](const model::AppState &root) -> const QString & {
                                            const QString *entry = findIn(root.selectedItemMap, key);
                                            return entry ? *entry : absent<QString>();
                                        },
            [key](model::AppState &root, QString name) {
                if (name.isEmpty()) {
                    eraseKey(root.selectedItemMap, key);
                } else {
                    root.selectedItemMap[key] = std::move(name);
                }
            }})
    , m_key(std::move(key))
{
}

SelectedItems::SelectedItems(Store<model::AppState> &store, QString key)
    : State(store,
        Lens<model::AppState, Names> {[key](const model::AppState &root) -> const Names & {
                                          const Names *entry = findIn(root.selectedItemsMap, key);
                                          return entry ? *entry : absent<Names>();
                                      },
            [key](model::AppState &root, Names names) {
                // After the erase, reads fall back to absent<Names>(), which is empty too.
                if (names.empty()) {
                    eraseKey(root.selectedItemsMap, key);
                } else {
                    root.selectedItemsMap[key] = std::move(names);
                }
            }})
    , m_key(std::move(key))
{
}

} // namespace vantrel::state
