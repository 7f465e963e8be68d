/*
 * Supplies the non-template part of the field tables: deep comparison of JSON values, errors that
 * name the kind of value found, a readable print form and the date-time codec. Readers check the
 * kind first and report a mismatch through failKind, which throws ReadError, so the code after
 * such a check can rely on the kind. Printing recurses through lists and objects and appends to
 * one caller-owned string.
 */
#include "model/FieldTable.h"

namespace vantrel::model {

// Looks object members up by key, so their order does not matter even if the Json type preserves
// it. With equal sizes and unique keys, finding each key of `a` in `b` is enough; no reverse pass
// is needed.
bool jsonDeepEqual(const Json &a, const Json &b)
{
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto &[key, value] : a.items()) {
            const auto it = b.find(key);
            if (it == b.end() || !jsonDeepEqual(value, *it)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!jsonDeepEqual(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    // Reached for scalars and for values of different kinds. Numbers compare by value, so 1 equals
    // 1.0, while a list never equals an object.
    return a == b;
}

bool operator==(const AnyJson &a, const AnyJson &b)
{
    return jsonDeepEqual(a.value, b.value);
}

void requireObject(const Json &j)
{
    if (!j.is_object()) {
        detail::failKind(j, "an object");
    }
}

namespace detail {

const char *kindName(const Json &j)
{
    switch (j.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "a number";
    default:
        return "an unsupported value";
    }
}

// Never returns normally; callers go on to use the value without a second check.
void failKind(const Json &j, std::string_view expected)
{
    throw ReadError("expected " + std::string(expected) + ", found " + kindName(j));
}

void printDouble(QString &out, double value)
{
    // Whole numbers below 1e15 in magnitude keep one decimal, so 3.0 prints as "3.0" and not "3".
    // Others get up to 17 significant digits, enough to identify the double: 2.5 stays "2.5", but
    // 0.1 becomes "0.10000000000000001".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        out += QString::number(value, 'f', 1);
    } else {
        out += QString::number(value, 'g', 17);
    }
}

// The result is for reading, not for parsing: texts and keys appear without quotes or escapes, so
// {"a": ["x", 1]} prints as {a: [x, 1]}. Integers and booleans take the default branch.
void printJson(QString &out, const Json &j)
{
    switch (j.type()) {
    case Json::value_t::string:
        out += toQString(j.get_ref<const Json::string_t &>());
        return;
    case Json::value_t::null:
        out += QLatin1String("null");
        return;
    case Json::value_t::number_float:
        printDouble(out, j.get<double>());
        return;
    case Json::value_t::array: {
        out += u'[';
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (i > 0) {
                out += QLatin1String(", ");
            }
            printJson(out, j[i]);
        }
        out += u']';
        return;
    }
    case Json::value_t::object: {
        out += u'{';
        bool first = true;
        for (const auto &[key, value] : j.items()) {
            if (!first) {
                out += QLatin1String(", ");
            }
            first = false;
            out += toQString(key) + QLatin1String(": ");
            printJson(out, value);
        }
        out += u'}';
        return;
    }
    default:
        out += toQString(j.dump());
    }
}

QString toQString(const std::string &s)
{
    // Passing the size keeps embedded null characters, which would otherwise end the text early.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string fromQString(const QString &s)
{
    return s.toStdString();
}

} // namespace detail

util::MicroDateTime Codec<util::MicroDateTime>::read(const Json &j)
{
    if (!j.is_string()) {
        detail::failKind(j, "a date-time text");
    }
    const QString text = detail::toQString(j.get_ref<const Json::string_t &>());
    const auto parsed = util::MicroDateTime::parseIso(text);
    if (!parsed) {
        throw ReadError("Invalid date format `" + j.get_ref<const Json::string_t &>() + "`");
    }
    return *parsed;
}

Json Codec<util::MicroDateTime>::write(const util::MicroDateTime &v)
{
    return detail::fromQString(v.toIso());
}

void Codec<util::MicroDateTime>::print(QString &out, const util::MicroDateTime &v)
{
    // The print form differs from the ISO text that write() stores, so it should not be fed back
    // to read().
    out += v.toStandardText();
}

} // namespace vantrel::model
