// The YAML that the core loads must be read back unchanged by yaml-cpp and by the libyaml
// family of readers, whatever code points the profile's texts carry.
#include "runtime/builder/YamlWriter.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <random>

namespace vantrel::runtime {
namespace {

using Json = nlohmann::ordered_json;

// Encodes one code point as one to four bytes, with six bits in each continuation byte. U+2028
// takes the three-byte branch: 0xe0 | 2, 0x80 | 0 and 0x80 | 0x28 give E2 80 A8. Surrogates and
// values above 0x10FFFF are not checked, so callers must pass valid code points.
std::string utf8Of(char32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
    return out;
}

// Pairs a code point with the characters that must stand for it in the YAML output, backslash
// included.
struct EscapedCodePoint {
    char32_t codePoint;
    std::string escape;
};

// Every code point that must not appear raw, with the escape the writer gives it.
std::vector<EscapedCodePoint> escapedCodePoints()
{
    std::vector<EscapedCodePoint> table;
    // The C1 control range, 32 code points, among them U+0085, which YAML 1.1 readers take as a
    // line break.
    for (char32_t cp = 0x80; cp <= 0x9f; ++cp) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(cp));
        table.push_back({cp, hex});
    }
    table.push_back({0x2028, "\\L"});
    table.push_back({0x2029, "\\P"});
    table.push_back({0xfffe, "\\uFFFE"});
    table.push_back({0xffff, "\\uFFFF"});
    return table;
}

// yaml-cpp leaves types to the reader: a quoted scalar carries the tag "!", a plain one "?".
Json jsonFromYamlCpp(const YAML::Node &node)
{
    // Turns the loaded tree back into JSON so that it can be compared with the document that was
    // written. Maps and lists recurse; scalars fall through to the type rules after the switch.
    switch (node.Type()) {
    case YAML::NodeType::Map: {
        Json map = Json::object();
        for (const auto &entry : node) {
            map[entry.first.Scalar()] = jsonFromYamlCpp(entry.second);
        }
        return map;
    }
    case YAML::NodeType::Sequence: {
        Json list = Json::array();
        for (const auto &element : node) {
            list.push_back(jsonFromYamlCpp(element));
        }
        return list;
    }
    case YAML::NodeType::Null:
        return nullptr;
    default:
        break;
    }
    const std::string &text = node.Scalar();
    // Has to come before the checks below, or the quoted text "true" would come back as a boolean
    // and the quoted text "1.5" as a number.
    if (node.Tag() == "!") {
        return text;
    }
    if (text == "true" || text == "false") {
        return text == "true";
    }
    if (text == "null") {
        return nullptr;
    }
    // A plain scalar that is left must be a number. If the writer leaves a string value such as
    // yes unquoted, parsing throws and the test fails; an unquoted 7 comes back as a number and
    // fails the comparison.
    return Json::parse(text);
}

// Texts built from pieces that have tripped YAML writers: the forbidden and line-breaking
// code points, a byte-order mark, quotes, escapes, indentation-like starts and line ends.
class RichDocuments {
public:
    // The same seed gives the same sequence of documents, so a failing index can be reproduced. Of
    // the 59 pieces 36 are escaped code points, so they turn up in many of the texts.
    explicit RichDocuments(unsigned seed)
        : m_random(seed)
    {
        for (const EscapedCodePoint &e : escapedCodePoints()) {
            m_pieces.push_back(utf8Of(e.codePoint));
        }
        for (const char *piece : {"a", "Z", "7", "-", " ", "  ", "\t", "\n", "\n\n", "\r", "\"", "\\", ":",
                 "# ", "'", "é", "\u4e2d", "\U0001F600", "\u00a0", "\ufeff", "yes", "null", "1.5"}) {
            m_pieces.emplace_back(piece);
        }
    }

    Json document() { return map(0); }

private:
    // Draws from 0 to n - 1; n must be at least 1. The standard doesn't fix the algorithm of
    // uniform_int_distribution, so another standard library may build other documents from the
    // same seed.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    std::string text()
    {
        std::string out;
        // Joins up to 11 pieces; a draw of 0 gives the empty string, which is a case the writer
        // must handle too.
        for (int i = below(12); i > 0; --i) {
            out += m_pieces[static_cast<size_t>(below(static_cast<int>(m_pieces.size())))];
        }
        return out;
    }

    std::string key()
    {
        static constexpr std::string_view word = "abcdefghijklmnopqrstuvwxyz_-";
        // One key in three is a simple word, the rest are arbitrary text, so both bare and quoted
        // keys are produced.
        if (below(3) == 0) {
            // Limiting the first draw to 26 keeps "_" and "-", the last two characters of word,
            // out of the first position.
            std::string plain(1, word[static_cast<size_t>(below(26))]);
            for (int i = below(8); i > 0; --i) {
                plain += word[static_cast<size_t>(below(static_cast<int>(word.size())))];
            }
            return plain;
        }
        return text();
    }

    Json value(int depth)
    {
        // Cases 6 and 7 are the ones that nest, and they can't be drawn from depth 3 on, which
        // ends the recursion. The numbers 3 to 5 fall to default, making text the most frequent
        // kind of value.
        switch (below(depth < 3 ? 8 : 6)) {
        case 0:
            return below(1000) - 500;
        case 1:
            return below(2) == 0;
        case 2:
            return nullptr;
        case 6:
            return map(depth + 1);
        case 7: {
            Json list = Json::array();
            for (int i = below(4); i > 0; --i) {
                list.push_back(value(depth + 1));
            }
            return list;
        }
        default:
            return text();
        }
    }

    Json map(int depth)
    {
        Json out = Json::object();
        // The root gets 1 to 6 entries, so a document is never empty; nested maps get 0 to 5. A
        // repeated key overwrites the earlier value, so the result may hold fewer entries than
        // were drawn.
        for (int i = below(6) + (depth == 0 ? 1 : 0); i > 0; --i) {
            out[key()] = value(depth);
        }
        return out;
    }

    // Each draw advances this state, so adding or reordering draws changes the documents that
    // follow for a given seed.
    std::mt19937 m_random;
    std::vector<std::string> m_pieces;
};

// A key, a plain value and a multi-line value for each code point.
Json tableDocument(const EscapedCodePoint &e)
{
    const std::string raw = utf8Of(e.codePoint);
    Json map = Json::object();
    map["k" + raw] = "a" + raw + "b";
    map["multi"] = "one" + raw + "\ntwo\n";
    return map;
}

// Compares the exact output first, then reads it back. For U+0085 the first line must be "k\x85":
// "a\x85b". The text under multi has line breaks and would suit a literal block, but escapes don't
// work there, so it must be double-quoted with \x0a for each newline.
TEST(YamlWriter, EscapesCodePointsThatReadersRejectOrTakeAsLineBreaks)
{
    for (const EscapedCodePoint &e : escapedCodePoints()) {
        const Json map = tableDocument(e);
        const std::string written = encodeYaml(map);
        EXPECT_EQ(written,
            "\"k" + e.escape + "\": \"a" + e.escape + "b\"\nmulti: \"one" + e.escape + "\\x0atwo\\x0a\"\n")
            << e.escape;
        EXPECT_EQ(jsonFromYamlCpp(YAML::Load(written)), map) << e.escape;
    }
}

TEST(YamlWriter, LiteralBlocksKeepOrdinaryTextReadable)
{
    // Tabs, a byte-order mark and characters beyond the escaped ones stay in literal blocks;
    // a tab at the very start does not, because libyaml takes it for indentation.
    const Json map = Json::parse("{\"a\": \"x\\ty\\n\\u00a0\\ufeff\\u4e2d\\n\", \"b\": \"\\tx\\ny\"}");
    // The text under a ends in exactly one newline, which a plain "|" restores. In b the tab
    // itself stays raw inside the quotes; only the newline is escaped.
    EXPECT_EQ(encodeYaml(map), "a: |\n  x\ty\n  \u00a0\ufeff\u4e2d\nb: \"\tx\\x0ay\"\n");
}

TEST(YamlWriter, RandomDocumentsRoundTripThroughYamlCppAndLibyaml)
{
    // The directory is deleted with its contents when the test returns, so the Python reader has
    // to finish before that.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Stores what was written next to the JSON it must equal, under a four-digit name such as
    // 0007.yaml and 0007.json. The streams are temporaries, closed at the end of their statements,
    // so the files are complete before Python starts.
    const auto save = [&](int index, const Json &document, const std::string &written) {
        const std::string base
            = dir.filePath(QStringLiteral("%1").arg(index, 4, 10, QLatin1Char('0'))).toStdString();
        std::ofstream(base + ".yaml", std::ios::binary) << written;
        std::ofstream(base + ".json", std::ios::binary) << document.dump();
    };

    int index = 0;
    RichDocuments documents(20261215);
    for (; index < 400; ++index) {
        const Json document = documents.document();
        const std::string written = encodeYaml(document);
        Json read;
        try {
            read = jsonFromYamlCpp(YAML::Load(written));
        } catch (const YAML::Exception &error) {
            FAIL() << "yaml-cpp rejects document " << index << ": " << error.what() << "\n" << written;
        }
        // ordered_json compares objects as sequences, so the order of the keys must survive as
        // well as their values.
        ASSERT_EQ(read, document) << written;
        save(index, document, written);
    }
    for (const EscapedCodePoint &e : escapedCodePoints()) {
        const Json document = tableDocument(e);
        // The index runs on from 400, so these 36 documents become 0400 to 0435 and don't
        // overwrite the random ones.
        save(index++, document, encodeYaml(document));
    }

    QProcess python;
    // Merges stderr into the output so that a Python traceback appears in the failure message.
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("python3"),
        {QStringLiteral(VANTREL_SOURCE_DIR "/tests/runtime/read_yaml_with_libyaml.py"), dir.path()});
    // Also false when python3 can't be started, not just when it takes longer than 60 seconds.
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAll().toStdString();
}

} // namespace
} // namespace vantrel::runtime
