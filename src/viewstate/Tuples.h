#pragma once

namespace vantrel::viewstate {

// Small immutable tuples that derived values return, so that an observer
// hears only of a change of one of the values. Equality is per field (and
// collections by content); tuples of different element types are different
// types and never compare.
template <typename A, typename B> struct VM2 {
    A a;
    B b;
    bool operator==(const VM2 &) const = default;
};

template <typename A, typename B, typename C> struct VM3 {
    A a;
    B b;
    C c;
    bool operator==(const VM3 &) const = default;
};

template <typename A, typename B, typename C, typename D> struct VM4 {
    A a;
    B b;
    C c;
    D d;
    bool operator==(const VM4 &) const = default;
};

template <typename A, typename B, typename C, typename D, typename E> struct VM5 {
    A a;
    B b;
    C c;
    D d;
    E e;
    bool operator==(const VM5 &) const = default;
};

} // namespace vantrel::viewstate
