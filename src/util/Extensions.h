#pragma once

#include "util/MicroDateTime.h"
#include "util/OrderedMap.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel::util {

// ---- lists, maps, sets ----

// Keeps the newest `maxLength` elements, dropping the oldest in one step;
// 0 means unbounded.
template <class List> void truncate(List &list, std::size_t maxLength)
{
    if (maxLength == 0 || std::size_t(list.size()) <= maxLength) {
        return;
    }
    list.erase(list.begin(), list.begin() + (list.size() - maxLength));
}

template <class List, class T> auto safeLast(const List &list, const T &fallback)
{
    return list.empty() ? typename List::value_type(fallback) : list.back();
}

// A copy of the map with `key` set (existing keys keep their place) or, for
// no value, removed.
template <class V, class K>
OrderedMap<V, K> copyWitUpdate(const OrderedMap<V, K> &map, const K &key, const std::optional<V> &value)
{
    OrderedMap<V, K> copy = map;
    if (value) {
        copy.insertOrAssign(key, *value);
    } else {
        copy.remove(key);
    }
    return copy;
}

// Stores the builder's result when the key is missing or maps to nothing.
template <class Map, class Key, class Builder>
auto &updateCacheValue(Map &map, const Key &key, Builder &&builder)
{
    auto it = map.find(key);
    if (it == map.end()) {
        it = map.emplace(key, builder()).first;
    } else if (!it->second) {
        it->second = builder();
    }
    return it->second;
}

template <class Set, class T> void addOrRemove(Set &set, const T &value)
{
    if (set.contains(value)) {
        set.remove(value);
    } else {
        set.insert(value);
    }
}

// ---- sequences ----

template <class T> std::vector<T> separated(const std::vector<T> &items, const T &separator)
{
    std::vector<T> out;
    if (items.empty()) {
        return out;
    }
    out.reserve(items.size() * 2 - 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out.push_back(separator);
        }
        out.push_back(items[i]);
    }
    return out;
}

template <class T> std::vector<std::vector<T>> chunks(const std::vector<T> &items, int size)
{
    const std::size_t step = size <= 1 ? 1 : std::size_t(size);
    std::vector<std::vector<T>> out;
    for (std::size_t i = 0; i < items.size(); i += step) {
        out.emplace_back(items.begin() + i, items.begin() + std::min(items.size(), i + step));
    }
    return out;
}

// The first `count` elements, padded by filler(position) when they run out.
template <class T>
std::vector<T> fill(
    const std::vector<T> &items, std::size_t count, const std::function<T(std::size_t)> &filler)
{
    std::vector<T> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(i < items.size() ? items[i] : filler(i));
    }
    return out;
}

// Position of the segment [x_i, x_{i+1}) that holds x, the last position at or
// above the last element, -1 below the first or for an empty list.
int findInterval(const std::vector<double> &sorted, double x);

// ---- date-times ----

QString show(const MicroDateTime &t);
QString showFull(const MicroDateTime &t);
bool isBeforeNow(const MicroDateTime &t);

// The age of a time, in the unit its localised text names. The texts
// themselves live with the message catalogue.
struct Age {
    enum class Unit { justNow, minutesAgo, hoursAgo, daysAgo, monthsAgo, yearsAgo };
    Unit unit = Unit::justNow;
    qint64 count = 0;
    bool operator==(const Age &) const = default;
};
Age lastUpdateTimeDesc(const MicroDateTime &t, const MicroDateTime &now);

// ---- texts ----

QString toMd5(const QString &text);
bool isUrl(const QString &text);
bool isSvg(const QString &text);
std::optional<QByteArray> getBase64(const QString &text);

} // namespace vantrel::util
