#include "util/TrafficFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace vantrel::util {
namespace {

// Rounds a decimal digit string such as "1249" (last digit one place past the kept
// precision) by magnitude; `up` says whether to round away from zero.
std::string roundedDigits(std::string digits, bool up)
{
    digits.pop_back();
    if (!up) {
        return digits;
    }
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return digits;
        }
        *it = '0';
    }
    return "1" + digits;
}

} // namespace

QString fixed(double value)
{
    if (!std::isfinite(value)) {
        return QString::number(value);
    }
    // The exact decimal expansion of the double decides the rounding, so 2.05 (stored
    // as 2.04999…) gives "2" and 1.25 (exact) gives "1.3", the nearer tenth with ties
    // going to the larger one.
    std::array<char, 1600> buf {};
    const auto result = std::to_chars(
        buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::fixed, 1100);
    const std::string exact(buf.data(), result.ptr);
    const auto point = exact.find('.');
    const std::string whole = exact.substr(0, point);
    const std::string fraction = exact.substr(point + 1);
    const char next = fraction.size() > 1 ? fraction[1] : '0';
    const bool beyondHalf = fraction.find_first_not_of('0', 2) != std::string::npos;
    const bool negative = value < 0;
    // Ties go to the larger value: away from zero when positive, toward it when not.
    const bool up = next > '5' || (next == '5' && (beyondHalf || !negative));
    std::string digits = roundedDigits(whole + fraction.substr(0, 2), up);
    std::string text = digits.substr(0, digits.size() - 1) + "." + digits.back();
    if (negative && text.find_first_not_of("0.") != std::string::npos) {
        text = "-" + text;
    }
    QString out = QString::fromLatin1(text.data(), qsizetype(text.size()));
    while (out.endsWith(u'0')) {
        out.chop(1);
    }
    if (out.endsWith(u'.')) {
        out.chop(1);
    }
    return out;
}

TrafficShow traffic(double bytes)
{
    static const std::array<QString, 5> units = {QStringLiteral("B"), QStringLiteral("KB"),
        QStringLiteral("MB"), QStringLiteral("GB"), QStringLiteral("TB")};
    double value = bytes;
    size_t unit = 0;
    while (value >= 1024 && unit < units.size() - 1) {
        value /= 1024;
        ++unit;
    }
    return {fixed(value), units[unit]};
}

} // namespace vantrel::util
