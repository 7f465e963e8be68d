/*
 * Turns loosely typed JSON values into integers, doubles, texts and maps, and answers none, zero
 * or the caller's fallback when a value does not read. The panelTo functions check the JSON kind
 * first: texts go on to parseInteger or parseNumber, and integer readers pass numbers to
 * numberAsInteger. Where a double becomes an integer, truncateToInteger guards the range. Nothing
 * here keeps state, so calls may come in any order.
 */
#include "panel/records/PanelValues.h"

#include <cmath>
#include <limits>

namespace vantrel::panel {

namespace values {

std::optional<qint64> parseInteger(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    // The size test leaves a bare "0x" in base 10, where the digit check refuses its x. The sign
    // is already gone here, so "-0x10" reads as -16.
    if (text.size() > 2 && text.front() == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Digits only: toULongLong alone would accept blanks and a second sign.
    for (const QChar c : text) {
        const bool digit = c.isDigit() && c.unicode() < 128;
        const bool hex = base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
        if (!digit && !hex) {
            return std::nullopt;
        }
    }
    bool ok = false;
    // Read unsigned because the lowest qint64 has the magnitude 2^63, one more than the highest
    // qint64. A text beyond 64 bits fails through ok.
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok) {
        return std::nullopt;
    }
    constexpr auto max = qulonglong(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > max + 1) {
            return std::nullopt;
        }
        // Magnitude 9223372036854775808 has no positive qint64 to negate, so the minimum is
        // returned directly.
        return magnitude == max + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (magnitude > max) {
        return std::nullopt;
    }
    return qint64(magnitude);
}

std::optional<double> parseNumber(QStringView text)
{
    text = text.trimmed();
    // Trying integers first is what lets "0x1F" through as 31, since the filter below refuses its
    // x. A decimal integer too large for qint64 falls through and is read as a double.
    if (const auto integer = parseInteger(text)) {
        return double(*integer);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Plain decimal notation only: no words such as "nan" or "inf", no blanks.
    for (const QChar c : text) {
        const bool allowed = (c.isDigit() && c.unicode() < 128) || c == u'.' || c == u'-' || c == u'+'
            || c == u'e' || c == u'E';
        if (!allowed) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<qint64> truncateToInteger(double value)
{
    // trunc passes NaN and infinities on, so one isfinite test covers them. The final cast is
    // undefined outside the qint64 range, hence the bounds; -2^63 itself fits and passes.
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; anything from it upward does not fit.
    if (!std::isfinite(truncated) || truncated < -9.2233720368547758e18
        || truncated >= 9.2233720368547758e18) {
        return std::nullopt;
    }
    return qint64(truncated);
}

std::optional<qint64> numberAsInteger(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<qint64>();
    // The JSON library stores parsed non-negative integers as unsigned, so a plain 5 arrives here.
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(u);
    }
    case Json::value_t::number_float:
        return truncateToInteger(value.get<double>());
    default:
        return std::nullopt;
    }
}

QString text(const Json &value)
{
    // get_ref throws on a value that is not a string, so is_string must hold before the call.
    return QString::fromStdString(value.get_ref<const Json::string_t &>());
}

std::optional<QString> textForm(const Json &value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    // Strings leave before dump, which would add quotes and escapes.
    if (value.is_string()) {
        return text(value);
    }
    return QString::fromStdString(value.dump());
}

QString trimmedText(const Json &value)
{
    return model::Codec<QString>::read(value).trimmed();
}

Json flagAsInteger(const bool &value)
{
    return value ? 1 : 0;
}

Json withAlternateKeys(const Json &json, std::initializer_list<std::pair<const char *, const char *>> keys)
{
    model::requireObject(json);
    Json out = json;
    for (const auto &[primary, alternate] : keys) {
        const auto first = out.find(primary);
        if (first != out.end() && !first->is_null()) {
            continue;
        }
        // Alternates are looked up in the input, not in the copy, so fills do not chain: with a
        // taken from b and b from c, the input {c: 1} gains b but not a.
        const auto second = json.find(alternate);
        if (second != json.end() && !second->is_null()) {
            out[primary] = *second;
        }
    }
    return out;
}

} // namespace values

Json normalizePanelJsonValue(const Json &value)
{
    return value;
}

std::optional<Json> asPanelStringKeyedMap(const Json &value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    return normalizePanelJsonValue(value);
}

std::vector<Json> asPanelStringKeyedMapList(const Json &value)
{
    std::vector<Json> out;
    if (!value.is_array()) {
        return out;
    }
    for (const Json &item : value) {
        if (item.is_object()) {
            out.push_back(normalizePanelJsonValue(item));
        }
    }
    return out;
}

std::optional<qint64> panelToNullableInt(const Json &value)
{
    if (value.is_number()) {
        return values::numberAsInteger(value);
    }
    if (value.is_string()) {
        return values::parseInteger(values::text(value));
    }
    return std::nullopt;
}

double panelToNum(const Json &value, bool allowThousandsSeparator, double fallback)
{
    if (value.is_number()) {
        return value.get<double>();
    }
    if (!value.is_string()) {
        return fallback;
    }
    const QString text = values::text(value).trimmed();
    if (text.isEmpty()) {
        return fallback;
    }
    if (const auto number = values::parseNumber(text)) {
        return *number;
    }
    // Reached only when the text fails as written: "1,234.5" then reads as 1234.5. Commas are
    // dropped wherever they stand, so "1,5" reads as 15.
    if (allowThousandsSeparator) {
        QString plain = text;
        plain.remove(u',');
        return values::parseNumber(plain).value_or(fallback);
    }
    return fallback;
}

double panelToDouble(const Json &value)
{
    return panelToNum(value, false, 0.0);
}

qint64 panelToInt(const Json &value, bool allowThousandsSeparator)
{
    if (value.is_number_integer()) {
        // Exact for integers beyond 2^53, which a detour through double would round.
        return values::numberAsInteger(value).value_or(0);
    }
    // Reals and texts lose their fraction here: the text "1.9" gives 1, while panelToNullableInt
    // answers none for it. Anything outside qint64 gives 0.
    return values::truncateToInteger(panelToNum(value, allowThousandsSeparator, 0)).value_or(0);
}

} // namespace vantrel::panel
