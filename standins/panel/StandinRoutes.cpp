// The test controls beyond the clock and the switches: overrides of the configuration keys the
// panel screens read, numbered images (one of them broken) for the image cache, a page for the
// support chat's web view, and a count of the requests each path received.
#include "Panel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <tuple>

namespace vantrel::panel {

namespace {

// The keys POST /_standin/config may set, by the document they land in.
const std::set<std::string> &appConfigKeys()
{
    // Built on the first call and shared from then on. The three key sets do not overlap, so an
    // override lands in exactly one document; the POST route accepts their union.
    static const std::set<std::string> keys = {"logo", "description", "Carousel", "chatType", "chatLink",
        "Customer", "InviteLink", "notice", "exchange", "TrafficDetails", "OnlineTicket"};
    return keys;
}

const std::set<std::string> &guestConfigKeys()
{
    static const std::set<std::string> keys = {"email_whitelist_suffix", "is_invite_force"};
    return keys;
}

const std::set<std::string> &commissionConfigKeys()
{
    static const std::set<std::string> keys = {"withdraw_close"};
    return keys;
}

// The CRC-32 that PNG chunks carry: one table lookup per byte, starting from all ones and inverted
// at the end. For "IEND" without data it gives 0xAE426082.
std::uint32_t crc32Of(const std::string &bytes)
{
    // The table is computed once, on the first call.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> values {};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            values[n] = c;
        }
        return values;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const unsigned char byte : bytes) {
        crc = table[(crc ^ byte) & 0xFFU] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

// PNG numbers have the high byte first: a width of 160 becomes 00 00 00 A0.
void putBigEndian(std::string &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFFU));
    }
}

void putChunk(std::string &out, const std::string &type, const std::string &data)
{
    // The length counts the data alone, while the checksum covers the type as well; mixing the two
    // up makes decoders reject the file.
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    out += typed;
    putBigEndian(out, crc32Of(typed));
}

// An RGB PNG whose pixel data sits in stored (uncompressed) deflate blocks: no zlib needed, and
// the images are small.
std::string pngOf(int width, int height, const std::function<std::array<unsigned char, 3>(int, int)> &pixel)
{
    // Each row is one filter byte plus three bytes per pixel: 160x90 makes 90 * 481 = 43290 bytes.
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            const auto rgb = pixel(x, y);
            raw.append(reinterpret_cast<const char *>(rgb.data()), rgb.size());
        }
    }
    std::string zlib = {'\x78', '\x01'};
    // A stored block has a 16-bit length, hence the step of 65535. The test for at == 0 makes even
    // empty input produce one final block, which the format requires.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + length >= raw.size();
        // The first byte flags the last block. The length follows low byte first, then its
        // complement: 43290 is 0xA91A, written as 1A A9 E5 56.
        zlib.push_back(last ? '\x01' : '\x00');
        zlib.push_back(static_cast<char>(length & 0xFFU));
        zlib.push_back(static_cast<char>(length >> 8));
        zlib.push_back(static_cast<char>(~length & 0xFFU));
        zlib.push_back(static_cast<char>((~length >> 8) & 0xFFU));
        zlib.append(raw, at, length);
        if (last) {
            break;
        }
    }
    // Adler-32 of the uncompressed bytes, which closes the zlib stream. Reading them as unsigned
    // matters, because a negative char would spoil the sums.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const unsigned char byte : raw) {
        a = (a + byte) % 65521U;
        b = (b + a) % 65521U;
    }
    putBigEndian(zlib, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    // Built from a character list, since a string literal would end at the first zero byte.
    header += std::string {'\x08', '\x02', '\x00', '\x00', '\x00'}; // 8-bit RGB
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlib);
    putChunk(png, "IEND", "");
    return png;
}

// The line is written once and then read back from localStorage, so a web view that keeps its
// storage shows the same time when reopened.
constexpr const char *kChatPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Stand-in support chat</title></head>
<body>
<h1>Stand-in support chat</h1>
<p id="line"></p>
<script>
var kept = localStorage.getItem("standin-chat-line");
if (!kept) {
  kept = "chat opened " + new Date().toISOString();
  localStorage.setItem("standin-chat-line", kept);
}
document.getElementById("line").textContent = kept;
</script>
</body></html>
)";

} // namespace

void Panel::addStandinRoutes()
{
    // All keys are checked before one is stored, so a request with an unknown key changes nothing.
    add("POST", "/_standin/config", false, BodyRule::JsonObject, [this](Call &call) {
        for (const auto &[key, value] : call.body.items()) {
            if (!appConfigKeys().count(key) && !guestConfigKeys().count(key)
                && !commissionConfigKeys().count(key)) {
                return fail(422, "not a configuration key the stand-in overrides: " + key);
            }
        }
        for (const auto &[key, value] : call.body.items()) {
            // null removes an override and brings the document's own value back; other values are
            // stored as they come, without a type check.
            if (value.is_null()) {
                m_configOverrides.erase(key);
            } else {
                m_configOverrides[key] = value;
            }
        }
        say("configuration overrides: " + m_configOverrides.dump());
        return ok(m_configOverrides);
    });

    add("GET", "/_standin/requests", false, BodyRule::None, [this](Call &call) {
        const auto path = call.request.query.find("path");
        if (path == call.request.query.end() || path->second.empty()) {
            return fail(422, "which path? /_standin/requests?path=/api/v1/...");
        }
        // Looked up with find, so asking about an unknown path answers 0 without adding an entry.
        // The path must match exactly what countRequest was given.
        const auto found = m_requestCounts.find(path->second);
        return ok(
            Json {{"path", path->second}, {"count", found == m_requestCounts.end() ? 0 : found->second}});
    });

    add("GET", "/_standin/chat", false, BodyRule::None, [](Call &) {
        Response response;
        response.header("Content-Type", "text/html; charset=utf-8");
        response.header("Set-Cookie", "standin_chat=1; Path=/; SameSite=Lax");
        response.body = kChatPage;
        return response;
    });
}

// m_configOverrides holds the keys of all three documents in one object, and keys picks those of
// this one. A key the document lacks is added, not skipped.
Json Panel::withOverrides(Json document, const std::set<std::string> &keys) const
{
    for (const auto &[key, value] : m_configOverrides.items()) {
        if (keys.count(key)) {
            document[key] = value;
        }
    }
    return document;
}

Json Panel::overriddenAppConfig(Json document) const
{
    return withOverrides(std::move(document), appConfigKeys());
}

Json Panel::overriddenGuestConfig(Json document) const
{
    return withOverrides(std::move(document), guestConfigKeys());
}

Json Panel::overriddenCommissionConfig(Json document) const
{
    return withOverrides(std::move(document), commissionConfigKeys());
}

void Panel::countRequest(const std::string &path)
{
    // Asking for a count is not counted, so asking twice gives the same answer.
    if (path != "/_standin/requests") {
        ++m_requestCounts[path];
    }
}

Response Panel::standinImage(const std::string &name)
{
    // "<n>.png" with n from 0 to 99; 0 is the one that is not an image. "<n>-4x3.png" and
    // "<n>-1x1.png" are the same picture in those shapes.
    const auto dot = name.find(".png");
    std::string number = dot == std::string::npos ? std::string() : name.substr(0, dot);
    int width = 160;
    int height = 90;
    for (const auto &[suffix, w, h] :
        {std::tuple {std::string("-4x3"), 160, 120}, std::tuple {std::string("-1x1"), 120, 120}}) {
        // "7-4x3" is cut to "7" and becomes 160x120. The size must be strictly greater, so a bare
        // "-4x3" keeps its suffix and fails the digit check below.
        if (number.size() > suffix.size()
            && number.compare(number.size() - suffix.size(), suffix.size(), suffix) == 0) {
            number.resize(number.size() - suffix.size());
            width = w;
            height = h;
        }
    }
    // ".png" has to end the name, and at most two digits are allowed, which keeps std::stoi within
    // range.
    if (dot == std::string::npos || dot + 4 != name.size() || number.empty() || number.size() > 2
        || number.find_first_not_of("0123456789") != std::string::npos) {
        return fail(404, "Not Found");
    }
    Response response;
    response.header("Content-Type", "image/png");
    response.header("Cache-Control", "no-store");
    const int n = std::stoi(number);
    // Sent with the same headers as a real picture, so the client fails while decoding.
    if (n == 0) {
        response.body = "this is not an image, whatever its name says";
        return response;
    }
    // A picture in a colour of its own per number, with a lighter diagonal band and a darker
    // centred circle, so a screenshot shows how it was fitted and whether it was stretched.
    const auto base = std::array<unsigned char, 3> {static_cast<unsigned char>((n * 67) % 200 + 40),
        static_cast<unsigned char>((n * 131) % 200 + 40), static_cast<unsigned char>((n * 29) % 200 + 40)};
    const auto shifted = [&base](int by) {
        return std::array<unsigned char, 3> {static_cast<unsigned char>(std::clamp(base[0] + by, 0, 255)),
            static_cast<unsigned char>(std::clamp(base[1] + by, 0, 255)),
            static_cast<unsigned char>(std::clamp(base[2] + by, 0, 255))};
    };
    const int radius = std::min(width, height) / 4;
    response.body = pngOf(width, height, [&](int x, int y) {
        // Doubled distances from the pixel's centre to the middle of the picture keep the
        // arithmetic in integers, which is why the squared radius is multiplied by 4.
        const int dx = 2 * x + 1 - width;
        const int dy = 2 * y + 1 - height;
        if (dx * dx + dy * dy <= 4 * radius * radius) {
            return shifted(-40);
        }
        // True within 12 pixels, measured sideways, of the line from the top left to the bottom
        // right corner: row 0 is light for x from 0 to 11. The circle is tested first and so
        // covers the band.
        if (std::abs(x * height - width * y) < 12 * height) {
            return shifted(50);
        }
        return base;
    });
    return response;
}

} // namespace vantrel::panel
