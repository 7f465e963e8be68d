#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <memory>

namespace vantrel::state {

// How a state container decides that a value changed. Scalars and records
// compare by value. Collections compare by identity: an operation that
// changes a collection builds a new one, so a new collection always counts
// as a change even when its items are equal, while a record copied around
// it (Qt containers share their data on copy) does not.
template <typename T> struct StateEquality {
    static bool equal(const T &a, const T &b) { return a == b; }
};

template <typename T> struct StateEquality<QList<T>> {
    static bool equal(const QList<T> &a, const QList<T> &b) { return a.isSharedWith(b); }
};

template <typename K, typename V> struct StateEquality<QMap<K, V>> {
    static bool equal(const QMap<K, V> &a, const QMap<K, V> &b) { return a.isSharedWith(b); }
};

template <typename T> struct StateEquality<QSet<T>> {
    // QSet keeps its data private; two sets with the same data start at the
    // same place.
    static bool equal(const QSet<T> &a, const QSet<T> &b) { return a.constBegin() == b.constBegin(); }
};

template <typename K, typename V> struct StateEquality<QHash<K, V>> {
    static bool equal(const QHash<K, V> &a, const QHash<K, V> &b) { return a.isSharedWith(b); }
};

template <typename T> struct StateEquality<std::shared_ptr<T>> {
    static bool equal(const std::shared_ptr<T> &a, const std::shared_ptr<T> &b) { return a == b; }
};

template <typename T> bool stateEquals(const T &a, const T &b)
{
    return StateEquality<T>::equal(a, b);
}

} // namespace vantrel::state
