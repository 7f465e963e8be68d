#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vantrel::panel {

// Keeps a map of cache entries (each with `expiresAt`) within its capacity by dropping the entries
// that expire first.
template <typename Map> void dropEarliestExpiring(Map &cache, std::size_t capacity)
{
    if (cache.size() <= capacity) {
        return;
    }
    std::vector<typename Map::iterator> entries;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        entries.push_back(it);
    }
    std::stable_sort(entries.begin(), entries.end(),
        [](const auto &a, const auto &b) { return a->second.expiresAt < b->second.expiresAt; });
    const auto excess = cache.size() - capacity;
    for (std::size_t i = 0; i < excess; ++i) {
        cache.erase(entries[i]);
    }
}

} // namespace vantrel::panel
