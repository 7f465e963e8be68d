#pragma once

#include <type_traits>

namespace vantrel::state {

// Small helpers that let the containers treat std and Qt collections alike.

// The value under `key`, or null.
template <typename Map, typename Key> const typename Map::mapped_type *findIn(const Map &map, const Key &key)
{
    const auto it = map.find(key);
    if (it == map.end()) {
        return nullptr;
    }
    if constexpr (requires { it.value(); }) {
        return &it.value();
    } else {
        return &it->second;
    }
}

template <typename Map, typename Key> void eraseKey(Map &map, const Key &key)
{
    const auto it = map.find(key);
    if (it != map.end()) {
        map.erase(it);
    }
}

// A copy that is a collection of its own even before it is written to:
// containers compare collections by identity, and an operation that stores
// a new list must be seen as a change even when nothing in it moved.
template <typename Collection> Collection freshCopy(const Collection &collection)
{
    Collection copy = collection;
    if constexpr (requires { copy.detach(); }) {
        copy.detach();
    }
    return copy;
}

} // namespace vantrel::state
