/*
 * Decodes and encodes the text forms that HTTP requests and pages use: percent escapes, form
 * pairs, media types and HTML entities. The functions keep no state and do not fail on malformed
 * input; a broken escape passes through as plain text. parseUrlEncoded splits its input first and
 * then runs percentDecode on each piece, and it serves both query strings and form bodies.
 */
#include "Http.h"

#include <cctype>

namespace vantrel::panel {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// Names are stored in lower case, so a caller passing "Content-Type" would find nothing. A missing
// header and an empty one look the same.
std::string Request::header(const std::string &lowerName) const
{
    const auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

std::string percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two hex digits after the sign: "%41" gives 4 * 16 + 1 = 65, the letter
        // A, while "%4" at the end or "%zz" is copied as it stands.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

std::string percentEncode(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters for bytes above 127: isalnum must not be given a negative value,
    // and the shift has to yield an index from 0 to 15.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::map<std::string, std::string> parseUrlEncoded(std::string_view text)
{
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        const auto end = text.find('&');
        const auto pair = text.substr(0, end);
        const auto equals = pair.find('=');
        // Decoding after the split keeps escaped separators as data: "a%26b=1" names "a&b". Only
        // the first equals sign splits, so "a=b=c" has the value "b=c".
        std::string name = percentDecode(pair.substr(0, equals), true);
        if (!name.empty()) {
            out[std::move(name)] = equals == std::string_view::npos
                ? std::string()
                : percentDecode(pair.substr(equals + 1), true);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string mediaType(std::string_view contentType)
{
    const auto end = contentType.find(';');
    std::string out;
    for (const char c : contentType.substr(0, end)) {
        if (c != ' ' && c != '\t') {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

std::string htmlEscape(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace vantrel::panel
