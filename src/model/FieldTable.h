/*
 * Converts typed values to and from ordered JSON and into readable text, with the conversion
 * picked at compile time by a Codec specialisation. readRecord starts from a default record and
 * walks its field tuple in table order; a field looks up its key, settles absent or null itself,
 * and passes other values to its own reader or the member type's Codec. Records have a Codec too,
 * so nested records, lists, maps and optionals recurse through the same code, and fields, lists
 * and maps add their key or index to a ReadError passing outward. Writing and printing walk the
 * same tuple.
 */
#pragma once

#include "model/EnumInfo.h"
#include "model/ReadError.h"
#include "util/MicroDateTime.h"
#include "util/OrderedMap.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace vantrel::model {

// The document type: keeps key order and the integer/real distinction.
using Json = nlohmann::ordered_json;
// Text-to-text maps of records (hosts, DNS policies, per-group choices).
using TextMap = util::OrderedMap<QString>;

// ---------------------------------------------------------------------------
// The record toolkit. Every record has one field table (RecordTraits<R>):
// JSON key, print name, member, and how an absent key is treated. One reader,
// one writer and one print form walk the tables, so the reading rules
// (numbers cut to whole numbers, null as absent, wrong kinds failing with the
// key named, enumerations by their stored texts) exist once.
// ---------------------------------------------------------------------------

template <class R> struct RecordTraits;

// A type counts as a record once a RecordTraits specialisation with a fields member is visible;
// for other types the primary template stays incomplete and the test is simply false. The
// specialisation therefore has to come before the first use of the record with a Codec or with the
// functions below.
template <class R>
concept Record = requires
{
    RecordTraits<R>::fields;
};

// What an absent or null key means for a field.
enum class Absent {
    keepDefault, // the record's default member value stays
    required, // the read fails
    reset, // the field becomes empty/null (T{}), not the record's default
};

// One row of a field table. The member type T is part of the row's type, so a table is a tuple of
// differing Field types and has to be walked with std::apply rather than a loop. The key and the
// name are views that own nothing, so they must point at text that outlives the table, such as
// string literals.
template <class R, class T> struct Field {
    std::string_view key;
    std::string_view name;
    T R::*member;
    // Applies to a null value just as to a missing key, and is settled before the field's own
    // reader gets a chance to run.
    Absent absent = Absent::keepDefault;
    // Irregular fields bring their own reader, writer or printer.
    T (*read)(const Json &) = nullptr;
    // A null pointer in any of these three hooks means that the Codec of T does the work, so each
    // direction can be replaced on its own.
    Json (*write)(const T &) = nullptr;
    void (*print)(QString &, const T &) = nullptr;
};

// Form for a field whose printed name differs from its JSON key. The two overloads are told apart
// by the third argument, text here and a member pointer or nothing in the other.
template <class R, class T>
constexpr Field<R, T> field(
    std::string_view key, std::string_view name, T R::*member, Absent absent = Absent::keepDefault)
{
    return Field<R, T> {key, name, member, absent};
}

// Form for a field that is printed under its JSON key.
template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member, Absent absent = Absent::keepDefault)
{
    return Field<R, T> {key, key, member, absent};
}

// Takes the row by value and returns the changed copy, so the with functions can be nested inside
// a constexpr table. T is deduced from the function pointer as well as from the row, so a lambda
// has to be turned into a function pointer before it is passed. The reader gets neither a missing
// nor a null value, since readField settles those first.
template <class R, class T> constexpr Field<R, T> withReader(Field<R, T> f, T (*read)(const Json &))
{
    f.read = read;
    return f;
}

// The returned Json is stored under the key as it is. If the field is to survive a round trip, its
// form must be one that the field's reader, or the plain Codec when there is no custom reader,
// accepts.
template <class R, class T> constexpr Field<R, T> withWriter(Field<R, T> f, Json (*write)(const T &))
{
    f.write = write;
    return f;
}

// The printer appends to the text built so far and must not clear it; printField has already added
// the separator and the name.
template <class R, class T>
constexpr Field<R, T> withPrinter(Field<R, T> f, void (*print)(QString &, const T &))
{
    f.print = print;
    return f;
}

// Arbitrary JSON carried as read (answer data, expected status). Compares
// deeply, with object keys in any order.
struct AnyJson {
    Json value;
    // An ordered_json object compares its entries in sequence, so the library's own comparison
    // would call two objects with the same keys in another order different. This operator is there
    // to give the order-free result.
    friend bool operator==(const AnyJson &a, const AnyJson &b);
};
bool jsonDeepEqual(const Json &a, const Json &b);

namespace detail {

// Being noreturn lets functions that return a value, such as readInteger, end in this call without
// a return statement after it.
[[noreturn]] void failKind(const Json &j, std::string_view expected);
const char *kindName(const Json &j);
void printJson(QString &out, const Json &j);
void printDouble(QString &out, double value);
QString toQString(const std::string &s);
std::string fromQString(const QString &s);

// Brings the three number kinds of the JSON library to one signed 64-bit value. Fractions are cut
// toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2. Numbers written as text are refused
// like other kinds.
inline std::int64_t readInteger(const Json &j)
{
    switch (j.type()) {
    case Json::value_t::number_integer:
        return j.get_ref<const Json::number_integer_t &>();
    // The parser stores non-negative whole numbers as unsigned, so ordinary positive values arrive
    // here and not in the signed case.
    case Json::value_t::number_unsigned: {
        const auto u = j.get_ref<const Json::number_unsigned_t &>();
        // Compared as unsigned before the cast; past this limit the cast would turn a large
        // positive number into a negative one.
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            throw ReadError("number out of range");
        }
        return std::int64_t(u);
    }
    case Json::value_t::number_float: {
        const double d = std::trunc(j.get_ref<const Json::number_float_t &>());
        // The bounds are minus and plus two to the power 63. The lower one is itself a valid int64
        // and is allowed, while the upper one is one more than the largest int64 and is refused,
        // hence the differing comparisons. The test has to come before the cast, because
        // converting an infinity, a NaN or an out-of-range double to an integer is undefined
        // behaviour.
        if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) {
            throw ReadError("number out of range");
        }
        return std::int64_t(d);
    }
    default:
        failKind(j, "a number");
    }
}

} // namespace detail

// ---- value codecs ----

template <class T, class Enable = void> struct Codec;

// Strict about the kind: the numbers 0 and 1 and the text "true" all fail instead of being
// converted.
template <> struct Codec<bool> {
    static bool read(const Json &j)
    {
        if (!j.is_boolean()) {
            detail::failKind(j, "a boolean");
        }
        return j.get_ref<const Json::boolean_t &>();
    }
    static Json write(bool v) { return v; }
    static void print(QString &out, bool v) { out += v ? QLatin1String("true") : QLatin1String("false"); }
};

// Covers the integral types except bool, which is excluded here because it has a specialisation of
// its own and must not be read from numbers.
template <class T> struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T read(const Json &j)
    {
        const std::int64_t v = detail::readInteger(j);
        // The limits of narrower types all fit into int64, so the comparison is exact. For an
        // unsigned 16-bit field 65535 passes, while 65536 and -1 fail. The fraction is already
        // gone by now, so 65535.7 passes as 65535.
        if constexpr (sizeof(T) < sizeof(std::int64_t)) {
            if (v < std::int64_t(std::numeric_limits<T>::min())
                || v > std::int64_t(std::numeric_limits<T>::max())) {
                throw ReadError("number out of range");
            }
        }
        return T(v);
    }
    // Widened to int64 so that small and character-sized types are also stored as plain JSON
    // numbers.
    static Json write(T v) { return std::int64_t(v); }
    static void print(QString &out, T v) { out += QString::number(v); }
};

template <> struct Codec<double> {
    static double read(const Json &j)
    {
        // Whole numbers are accepted for a real field and converted, so a document may hold 3
        // where 3.0 is meant. Writing stores a real number again, so the kind can change from
        // integer to real over a round trip.
        if (!j.is_number()) {
            detail::failKind(j, "a number");
        }
        return j.get<double>();
    }
    static Json write(double v) { return v; }
    static void print(QString &out, double v) { detail::printDouble(out, v); }
};

template <> struct Codec<QString> {
    static QString read(const Json &j)
    {
        // No conversion from other kinds takes place: a number or boolean where a text is expected
        // is an error.
        if (!j.is_string()) {
            detail::failKind(j, "a text");
        }
        return detail::toQString(j.get_ref<const Json::string_t &>());
    }
    static Json write(const QString &v) { return detail::fromQString(v); }
    static void print(QString &out, const QString &v) { out += v; }
};

// Takes a value of any kind and cannot fail on it. As a record field it still does not receive
// null, because readField treats that as absent; as a list element or map value a null is kept.
template <> struct Codec<AnyJson> {
    static AnyJson read(const Json &j) { return AnyJson {j}; }
    static Json write(const AnyJson &v) { return v.value; }
    static void print(QString &out, const AnyJson &v) { detail::printJson(out, v.value); }
};

template <> struct Codec<util::MicroDateTime> {
    static util::MicroDateTime read(const Json &j);
    static Json write(const util::MicroDateTime &v);
    static void print(QString &out, const util::MicroDateTime &v);
};

// Stores an enumeration by its text but converts by position: the index found in EnumInfo is cast
// straight to E. The enumerator values must therefore equal the positions of their texts, and
// reordering one without the other changes the meaning of stored documents. Printing goes through
// enumPrint, separate from the enumText used for storage.
template <ModelEnum E> struct Codec<E> {
    static E read(const Json &j)
    {
        const EnumInfo &info = enumInfo<E>();
        if (!j.is_string()) {
            // A value that is not a text is quoted in its JSON form, so a stray 5 or a whole
            // object still shows up in the message.
            throw ReadError("Invalid argument: `" + j.dump()
                + "` is not one of the supported values: " + info.supportedTexts());
        }
        const auto &text = j.get_ref<const Json::string_t &>();
        const auto index = info.indexOfText(text);
        if (!index) {
            throw ReadError("Invalid argument: `" + text
                + "` is not one of the supported values: " + info.supportedTexts());
        }
        return E(*index);
    }
    static Json write(E v) { return enumText(v); }
    static void print(QString &out, E v) { out += enumPrint(v); }
};

// Adds null to the values its inner Codec accepts. The null test in read serves list elements, map
// values and direct readValue calls, since readField deals with null before any Codec runs. An
// optional field with a non-empty default therefore needs Absent::reset: an empty value is written
// as null, and with keepDefault reading that null back would leave the default in place.
template <class T> struct Codec<std::optional<T>> {
    static std::optional<T> read(const Json &j)
    {
        if (j.is_null()) {
            return std::nullopt;
        }
        return Codec<T>::read(j);
    }
    static Json write(const std::optional<T> &v) { return v ? Codec<T>::write(*v) : Json(nullptr); }
    static void print(QString &out, const std::optional<T> &v)
    {
        if (v) {
            Codec<T>::print(out, *v);
        } else {
            out += QLatin1String("null");
        }
    }
};

namespace detail {

// Shared by the list-like Codecs; the container needs value_type, size_type, reserve and
// push_back. One bad element fails the whole list, and an empty array gives an empty list.
template <class List> List readList(const Json &j)
{
    using T = typename List::value_type;
    if (!j.is_array()) {
        failKind(j, "a list");
    }
    List out;
    // The cast is needed because the containers differ in their size type: QList counts with a
    // signed type, std::vector with an unsigned one.
    out.reserve(typename List::size_type(j.size()));
    std::size_t index = 0;
    for (const Json &item : j) {
        try {
            out.push_back(Codec<T>::read(item));
        } catch (const ReadError &e) {
            // Records the zero-based position of the bad element. For a list of records the inner
            // error already carries the key, so the position is added outside of it.
            throw e.underIndex(index);
        }
        ++index;
    }
    return out;
}

// Needs only value_type, size and iteration, which is why the ordered set can use it as well.
template <class List> Json writeList(const List &list)
{
    using T = typename List::value_type;
    Json out = Json::array();
    // Filling the underlying array directly allows one reservation up front and skips the kind
    // check that Json::push_back makes on every call.
    auto &array = out.get_ref<Json::array_t &>();
    array.reserve(std::size_t(list.size()));
    for (const T &item : list) {
        array.push_back(Codec<T>::write(item));
    }
    return out;
}

// Gives "[a, b]", or "[]" for an empty list. Texts inside are printed without quotes, so the
// result is for reading and cannot be parsed back.
template <class List> void printList(QString &out, const List &list)
{
    using T = typename List::value_type;
    out += u'[';
    bool first = true;
    for (const T &item : list) {
        if (!first) {
            out += QLatin1String(", ");
        }
        first = false;
        Codec<T>::print(out, item);
    }
    out += u']';
}

} // namespace detail

template <class T> struct Codec<std::vector<T>> {
    static std::vector<T> read(const Json &j) { return detail::readList<std::vector<T>>(j); }
    static Json write(const std::vector<T> &v) { return detail::writeList(v); }
    static void print(QString &out, const std::vector<T> &v) { detail::printList(out, v); }
};

template <class T> struct Codec<QList<T>> {
    static QList<T> read(const Json &j) { return detail::readList<QList<T>>(j); }
    static Json write(const QList<T> &v) { return detail::writeList(v); }
    static void print(QString &out, const QList<T> &v) { detail::printList(out, v); }
};

// Stored as a plain JSON array, since JSON has no set kind, and printed in braces to tell it from
// a list.
template <class T> struct Codec<util::OrderedSet<T>> {
    static util::OrderedSet<T> read(const Json &j)
    {
        util::OrderedSet<T> out;
        // Reading the whole array as a vector first reuses the list checks, and an error names the
        // position in the stored array, not a position in the set.
        for (const T &item : detail::readList<std::vector<T>>(j)) {
            out.insert(item);
        }
        return out;
    }
    static Json write(const util::OrderedSet<T> &v) { return detail::writeList(v); }
    static void print(QString &out, const util::OrderedSet<T> &v)
    {
        out += u'{';
        bool first = true;
        for (const T &item : v) {
            if (!first) {
                out += QLatin1String(", ");
            }
            first = false;
            Codec<T>::print(out, item);
        }
        out += u'}';
    }
};

// Keeps the order of the keys in both directions. Values use the Codec of V, so a map of records
// or of lists needs nothing extra.
template <class V> struct Codec<util::OrderedMap<V>> {
    static util::OrderedMap<V> read(const Json &j)
    {
        if (!j.is_object()) {
            detail::failKind(j, "an object");
        }
        util::OrderedMap<V> out;
        const auto &object = j.get_ref<const Json::object_t &>();
        out.reserve(object.size());
        for (const auto &[key, value] : object) {
            try {
                // The parser folds a repeated key into one entry, so the keys of a parsed object
                // are already distinct when they are appended here.
                out.appendUnique(detail::toQString(key), Codec<V>::read(value));
            } catch (const ReadError &e) {
                throw e.under(key);
            }
        }
        return out;
    }
    static Json write(const util::OrderedMap<V> &v)
    {
        Json out = Json::object();
        auto &object = out.get_ref<Json::object_t &>();
        object.reserve(v.size());
        for (const auto &[key, value] : v) {
            // Calls the vector underneath the ordered object on purpose. The object's own emplace
            // first searches all entries for the key, which would make writing n entries take time
            // that grows with the square of n. Skipping the search is correct only because the
            // keys of the source map are distinct.
            object.Container::emplace_back(detail::fromQString(key), Codec<V>::write(value));
        }
        return out;
    }
    static void print(QString &out, const util::OrderedMap<V> &v)
    {
        out += u'{';
        bool first = true;
        for (const auto &[key, value] : v) {
            if (!first) {
                out += QLatin1String(", ");
            }
            first = false;
            out += key + QLatin1String(": ");
            Codec<V>::print(out, value);
        }
        out += u'}';
    }
};

// ---- records ----

namespace detail {

// Stored documents nearly always list keys in declaration order, so the
// lookup first tries the position after the previous hit: a whole record
// reads in one pass over its object instead of a search per field.
inline const Json *lookup(const Json::object_t &map, std::size_t &cursor, std::string_view key)
{
    // The ordered object's own index operator takes a key. Going through its vector base gives
    // access by position, which the cursor needs.
    const auto &object = static_cast<const Json::object_t::Container &>(map);
    // Takes the expected entry and moves on. With stored keys a, b, c and fields a and c, a is
    // found at 0 and the cursor becomes 1; entry 1 is b, so c falls through to the search below,
    // is found at 2 and sets the cursor to 3.
    if (cursor < object.size() && object[cursor].first == key) {
        return &object[cursor++].second;
    }
    // Starts from the beginning, not from the cursor, so keys stored in another order than the
    // table are still found.
    for (std::size_t i = 0; i < object.size(); ++i) {
        if (object[i].first == key) {
            cursor = i + 1;
            return &object[i].second;
        }
    }
    // The cursor stays where it was on a miss. A field that the document lacks costs one full
    // search, and the next field can again match at the first try.
    return nullptr;
}

// Settles one field in two steps: a missing or null value is handled by the Absent rule alone, and
// any other value must convert or the read fails. A present value of the wrong kind does not fall
// back to the default.
template <class R, class T>
void readField(const Json::object_t &object, std::size_t &cursor, R &record, const Field<R, T> &f)
{
    const Json *value = lookup(object, cursor, f.key);
    if (!value || value->is_null()) {
        switch (f.absent) {
        case Absent::keepDefault:
            return;
        case Absent::reset:
            // T {} is the empty value of the type, for instance no value for an optional or an
            // empty list, even when the record declares another default for the member.
            record.*f.member = T {};
            return;
        case Absent::required:
            // The test is made at compile time because enumInfo exists only for enumerations; for
            // other types this block must not be compiled at all.
            if constexpr (ModelEnum<T>) {
                // A custom reader has texts of its own; only the plain codec's can be listed.
                if (!f.read) {
                    throw ReadError(
                        "A value must be provided. Supported values: " + enumInfo<T>().supportedTexts())
                        .under(f.key);
                }
            }
            throw ReadError("required key is missing").under(f.key);
        }
        // Ends the absent case for good, so the code below can dereference value without another
        // test.
        return;
    }
    try {
        // The member is assigned only after the conversion has succeeded; a throwing reader leaves
        // it untouched.
        record.*f.member = f.read ? f.read(*value) : Codec<T>::read(*value);
    } catch (const ReadError &e) {
        // Each enclosing field does the same while the error travels outward, so a failure deep
        // inside names the whole way to the value, innermost key first and outermost key last.
        throw e.under(f.key);
    }
}

// Appends without looking for an existing entry, as the map writer does, so a table must not list
// the same key twice. Empty optionals are written as null instead of being left out.
template <class R, class T> void writeField(Json::object_t &object, const R &record, const Field<R, T> &f)
{
    const T &value = record.*f.member;
    object.Container::emplace_back(std::string(f.key), f.write ? f.write(value) : Codec<T>::write(value));
}

// The caller's first flag is shared by the whole record, so the separator appears between fields
// only. This uses the print name and not the key.
template <class R, class T> void printField(QString &out, bool &first, const R &record, const Field<R, T> &f)
{
    if (!first) {
        out += QLatin1String(", ");
    }
    first = false;
    // A string_view need not end in a null character, so the length is passed along. The bytes are
    // taken as Latin-1, which suits plain ASCII names.
    out += QLatin1String(f.name.data(), qsizetype(f.name.size()));
    out += QLatin1String(": ");
    if (f.print) {
        f.print(out, record.*f.member);
    } else {
        Codec<T>::print(out, record.*f.member);
    }
}

} // namespace detail

namespace detail {

// How many members an aggregate has: the largest N for which R{{}, ..., {}}
// with N empty initialisers compiles (one more is "too many initializers").
// Empty braces value-initialise any member without the conversion templates
// that trip over containers' converting constructors.
template <class R> constexpr std::size_t memberCount()
{
    // The probes run from the longest list down and the first that compiles wins. The direction
    // matters: an aggregate accepts fewer initialisers than it has members, so counting upward
    // would stop too early. For three members the lists of 64 down to 4 pairs fail and the list of
    // 3 gives the answer. An array member or a base class takes one pair of braces and counts as
    // one.
    if constexpr (requires {
                      R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                          {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                          {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                          {}};
                  }) {
        // Stands for 64 or more, not for an exact count; the coverage check below refuses it. To
        // allow larger records, add longer probes above this one and raise the limit in that check
        // with them.
        return 64;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}};
                         }) {
        // In this and the following branches the number of brace pairs must equal the number
        // returned. A slip in one of them would miscount only records of that size.
        return 63;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}};
                         }) {
        return 62;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}};
                         }) {
        return 61;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}};
                         }) {
        return 60;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}};
                         }) {
        return 59;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}};
                         }) {
        return 58;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 57;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 56;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 55;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 54;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 53;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 52;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 51;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 50;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 49;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 48;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 47;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 46;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 45;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}};
                         }) {
        return 44;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}};
                         }) {
        return 43;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}};
                         }) {
        return 42;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}};
                         }) {
        return 41;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}};
                         }) {
        return 40;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}};
                         }) {
        return 39;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 38;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 37;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 36;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 35;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 34;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 33;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 32;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 31;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 30;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 29;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 28;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 27;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 26;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}, {}};
                         }) {
        return 25;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {}, {}, {}, {}, {}};
                         }) {
        return 24;
    } else if constexpr (
        requires {
            R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
        }) {
        return 23;
    } else if constexpr (
        requires {
            R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
        }) {
        return 22;
    } else if constexpr (
        requires {
            R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
        }) {
        return 21;
    } else if constexpr (
        requires {
            R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
        }) {
        return 20;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 19;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 18;
    } else if constexpr (requires {
                             R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
                         }) {
        return 17;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) {
        return 16;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) {
        return 15;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) {
        return 14;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) {
        return 13;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) {
        return 12;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) {
        return 11;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }) {
        return 10;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}, {}, {}, {}}; }) {
        return 9;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}, {}, {}}; }) {
        return 8;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}, {}}; }) {
        return 7;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}, {}}; }) {
        return 6;
    } else if constexpr (requires { R {{}, {}, {}, {}, {}}; }) {
        return 5;
    } else if constexpr (requires { R {{}, {}, {}, {}}; }) {
        return 4;
    } else if constexpr (requires { R {{}, {}, {}}; }) {
        return 3;
    } else if constexpr (requires { R {{}, {}}; }) {
        return 2;
    } else if constexpr (requires { R {{}}; }) {
        return 1;
    } else {
        // Reached when not even one pair of braces is accepted, as for a record without members.
        return 0;
    }
}

// A member that is missing from its record's field table would silently never
// be stored. Members kept out of the stored form on purpose are counted by
// RecordTraits<R>::unstoredMembers.
template <Record R> constexpr bool fieldTableCoversEveryMember()
{
    // A type with its own constructors or private members cannot be probed with braces, so it
    // passes without being counted. The table of such a record has to be kept complete by hand.
    if constexpr (!std::is_aggregate_v<R>) {
        return true;
    } else {
        constexpr std::size_t fields = std::tuple_size_v<std::decay_t<decltype(RecordTraits<R>::fields)>>;
        std::size_t unstored = 0;
        // The counter is optional in the traits; a record that stores all its members leaves it
        // out and it counts as 0.
        if constexpr (requires { RecordTraits<R>::unstoredMembers; }) {
            unstored = RecordTraits<R>::unstoredMembers;
        }
        // Stops the build when the probe hits its ceiling, since a count that only means "64 or
        // more" could not be compared with the table.
        static_assert(memberCount<R>() < 64, "the member count probe stops at 63 members");
        // A record with ten members, nine table rows and unstoredMembers of 1 passes, as 10 equals
        // 9 plus 1. Adding an eleventh member breaks the build until it gets a row or the counter
        // is raised. Only the counts are compared, not which members the rows name.
        return memberCount<R>() == fields + unstored;
    }
}

} // namespace detail

// Reads a record from a JSON object; absent keys take the field defaults.
template <Record R> R readRecord(const Json &j)
{
    // Checked when readRecord is instantiated for the type. writeRecord and printRecord have no
    // such check, so a record that is never read is not covered by it.
    static_assert(
        detail::fieldTableCoversEveryMember<R>(), "a member of this record is missing from its field table");
    if (!j.is_object()) {
        detail::failKind(j, "an object");
    }
    const auto &object = j.get_ref<const Json::object_t &>();
    // The braces apply the default member values declared in the record, and these are what
    // Absent::keepDefault leaves in place.
    R record {};
    // Shared by all fields of this one object; a nested record gets its own cursor through its own
    // readRecord call.
    std::size_t cursor = 0;
    // The comma fold runs strictly from left to right, so fields are read in table order. That
    // keeps the cursor useful and means that the first bad field in the table is the one reported.
    // Keys of the object that no field names are never looked at and do not fail the read.
    std::apply([&](const auto &...f) { (detail::readField(object, cursor, record, f), ...); },
        RecordTraits<R>::fields);
    return record;
}

// Writes every key, always, in declaration order.
template <Record R> Json writeRecord(const R &record)
{
    Json out = Json::object();
    auto &object = out.get_ref<Json::object_t &>();
    // Every field yields exactly one entry, so this is the final size and the entries are not
    // moved while the object fills.
    object.reserve(std::tuple_size_v<std::decay_t<decltype(RecordTraits<R>::fields)>>);
    std::apply(
        [&](const auto &...f) { (detail::writeField(object, record, f), ...); }, RecordTraits<R>::fields);
    return out;
}

// Appends to the given text, so nested records, lists and maps all build one string. The Record
// concept does not ask for the traits' name member, which therefore is missed only when a record
// is printed.
template <Record R> void printRecord(QString &out, const R &record)
{
    out += QLatin1String(RecordTraits<R>::name.data(), qsizetype(RecordTraits<R>::name.size()));
    out += u'(';
    bool first = true;
    std::apply(
        [&](const auto &...f) { (detail::printField(out, first, record, f), ...); }, RecordTraits<R>::fields);
    out += u')';
}

// "ClassName(field: value, ...)"
template <Record R> QString printRecord(const R &record)
{
    QString out;
    printRecord(out, record);
    return out;
}

namespace detail {

// The value of a tolerant field: it must be an object, but a bad value inside
// it gives the nested record's defaults rather than failing the whole read.
template <Record R> R readObjectOrDefault(const Json &j)
{
    // Stands outside the try block on purpose: a value that is not an object still fails the read,
    // and only errors from within the object are absorbed.
    if (!j.is_object()) {
        failKind(j, "an object");
    }
    try {
        return readRecord<R>(j);
    } catch (const ReadError &) {
        // Gives up the whole nested record, including fields that had been read well. If the first
        // field is valid and the second is not, both end up with their defaults. Only ReadError is
        // caught; other exceptions pass through.
        return R {};
    }
}

} // namespace detail

// Marks a nested record that is read tolerantly (settings whose vocabulary
// the core or an older version may change): the one place of that rule.
template <class R, Record T> constexpr Field<R, T> tolerant(Field<R, T> f)
{
    // Takes the place of any reader set on the row before, so it does not combine with withReader.
    // A missing or null key still follows the row's Absent rule, so a required tolerant field can
    // fail the read. Writing and printing are unchanged.
    f.read = &detail::readObjectOrDefault<T>;
    return f;
}

// Closes the recursion: with this a record can be a field, a list element, a map value or the
// content of an optional, to any depth, without further code.
template <Record R> struct Codec<R> {
    static R read(const Json &j) { return readRecord<R>(j); }
    static Json write(const R &v) { return writeRecord(v); }
    static void print(QString &out, const R &v) { printRecord(out, v); }
};

// Entry point for a value of any supported type, with T named by the caller. A null is passed to
// the Codec here, so unlike in a record field it is an error for most plain types and is accepted
// by the optional and AnyJson Codecs.
template <class T> T readValue(const Json &j)
{
    return Codec<T>::read(j);
}

// T is deduced from the argument, so the static type picks the stored form; a string literal, for
// example, has no Codec and has to be turned into a QString first.
template <class T> Json writeValue(const T &v)
{
    return Codec<T>::write(v);
}

// Gives the same text that the value would have inside a printed record, without a field name in
// front.
template <class T> QString printValue(const T &v)
{
    QString out;
    Codec<T>::print(out, v);
    return out;
}

// Requires a JSON object before a tolerant reader takes over.
void requireObject(const Json &j);

} // namespace vantrel::model
