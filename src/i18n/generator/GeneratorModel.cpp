/*
 * Reads a JSON schema of locales and messages, then the JSON catalogues, and builds entries whose
 * texts are split into literal pieces and argument slots. readSchema() has to run first, because
 * readCatalogues() looks up locales, message names and argument lists in its result. Problems
 * found on the way are appended to the caller's Diagnostics list, and reading often goes on after
 * one so that a single run can report several. The returned data can therefore be partial, and the
 * list tells whether it is complete.
 */
#include "GeneratorModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

namespace vantrel::i18n::gen {
namespace {

using Json = nlohmann::ordered_json;

// A locale's declared categories are checked against this set; the forms in a catalogue are
// checked against the narrower list of their own locale.
const std::set<std::string> kCategories = {"zero", "one", "two", "few", "many", "other"};

// nlohmann keeps the last of two equal keys without a word; a catalogue that names a
// message twice is a mistake we want reported, so keys are checked while parsing.
std::optional<Json> parseFile(const std::filesystem::path &path, Diagnostics &diagnostics)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        diagnostics.push_back(path.string() + ": cannot be read");
        return std::nullopt;
    }
    // A stack with one key set per open object, so the same key in two different objects, such as
    // "args" in two messages, is no duplicate.
    std::vector<std::set<std::string>> keys;
    std::vector<std::string> duplicates;
    auto callback = [&](int, Json::parse_event_t event, Json &parsed) {
        if (event == Json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            keys.pop_back();
        } else if (event == Json::parse_event_t::key && !keys.empty()
            && !keys.back().insert(parsed.get<std::string>()).second) {
            duplicates.push_back(parsed.get<std::string>());
        }
        // Returning false would make the parser drop the value; the callback only observes.
        return true;
    };
    try {
        Json json = Json::parse(in, callback);
        // Duplicates are reported but do not reject the file, so the checks on its contents still
        // run.
        for (const auto &key : duplicates) {
            diagnostics.push_back(path.string() + ": '" + key + "' appears twice");
        }
        return json;
    } catch (const Json::exception &error) {
        diagnostics.push_back(path.string() + ": not valid JSON: " + error.what());
        return std::nullopt;
    }
}

// The casts matter: passing a negative char to isdigit or isalnum is undefined behaviour, and
// bytes of non-ASCII UTF-8 text are negative where char is signed.
bool isIdentifier(const std::string &text)
{
    return !text.empty() && !std::isdigit(static_cast<unsigned char>(text[0]))
        && std::all_of(text.begin(), text.end(),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Items that are not strings are reported and left out, so the result can be shorter than the JSON
// list; anything but an array gives an empty list.
std::vector<std::string> stringList(const Json &json, const std::string &where, Diagnostics &diagnostics)
{
    std::vector<std::string> out;
    if (!json.is_array()) {
        diagnostics.push_back(where + ": expected a list of names");
        return out;
    }
    for (const auto &item : json) {
        if (item.is_string()) {
            out.push_back(item.get<std::string>());
        } else {
            diagnostics.push_back(where + ": expected a list of names");
        }
    }
    return out;
}

// Formats names for a diagnostic: two names a and b give "(a, b)", and an empty list gives "()".
std::string joined(const std::vector<std::string> &names)
{
    std::string out;
    for (const auto &name : names) {
        out += (out.empty() ? "" : ", ") + name;
    }
    return "(" + out + ")";
}

// Without a usable name the default-built locale is returned after the report. Later problems
// leave the locale in place with whatever could be read.
Locale readLocale(const Json &json, const std::string &where, Diagnostics &diagnostics)
{
    Locale locale;
    if (!json.is_object() || !json.contains("name") || !json["name"].is_string()) {
        diagnostics.push_back(where + ": a locale needs a \"name\"");
        return locale;
    }
    locale.name = json["name"].get<std::string>();
    const std::string here = where + " '" + locale.name + "'";
    // A locale that declares no "plural" list has the single category "other".
    locale.pluralCategories = stringList(json.value("plural", Json::array({"other"})), here, diagnostics);
    for (const auto &category : locale.pluralCategories) {
        if (!kCategories.count(category)) {
            diagnostics.push_back(here + ": '" + category + "' is no plural category");
        }
    }
    // readEntry() stores texts without plural forms under "other", so each locale has to have that
    // category.
    if (std::find(locale.pluralCategories.begin(), locale.pluralCategories.end(), "other")
        == locale.pluralCategories.end()) {
        diagnostics.push_back(here + ": the plural categories must include 'other'");
    }
    if (json.contains("lacks")) {
        locale.lacks = stringList(json["lacks"], here, diagnostics);
    }
    const std::string status = json.value("status", std::string("written"));
    if (status != "written" && status != "not-yet-written") {
        diagnostics.push_back(here + ": status must be \"written\" or \"not-yet-written\"");
    }
    // An unknown status has been reported above and counts as not written here.
    locale.written = status == "written";
    return locale;
}

Message readMessage(
    const std::string &name, const Json &json, const std::string &where, Diagnostics &diagnostics)
{
    Message message;
    message.name = name;
    const std::string here = where + ": message '" + name + "'";
    if (!isIdentifier(name)) {
        diagnostics.push_back(here + ": not a valid message name");
    }
    if (!json.is_object()) {
        diagnostics.push_back(here + ": expected an object");
        return message;
    }
    const std::string reader = json.value("reader", std::string("accessor"));
    // An unknown reader falls through to Accessor so that the rest of the message can still be
    // checked; the test below reports it.
    message.reader = reader == "computed" ? Reader::Computed
        : reader == "none"                ? Reader::None
                                          : Reader::Accessor;
    if (reader != "accessor" && reader != "computed" && reader != "none") {
        diagnostics.push_back(here + ": reader must be accessor, computed or none");
    }
    if (json.contains("default")) {
        // message.reader must already be set at this point, because a default is accepted only for
        // accessor messages.
        if (!json["default"].is_string() || message.reader != Reader::Accessor) {
            diagnostics.push_back(here + ": a default must be a text of an accessor message");
        } else {
            message.defaultText = toU32(json["default"].get<std::string>());
        }
    }
    for (const auto &arg : json.value("args", Json::array())) {
        Arg parsed;
        parsed.name = arg.value("name", std::string());
        const std::string type = arg.value("type", std::string("text"));
        parsed.type = type == "int" ? ArgType::Int : ArgType::Text;
        if (!isIdentifier(parsed.name) || (type != "int" && type != "text")) {
            diagnostics.push_back(here + ": an argument needs a name and the type text or int");
        }
        if (arg.contains("value")) {
            if (parsed.type != ArgType::Int || !arg["value"].is_number_integer()) {
                diagnostics.push_back(here + ": only an int argument can have a fixed value");
            } else {
                parsed.fixedValue = arg["value"].get<long long>();
            }
        } else if (!message.args.empty() && message.args.back().fixedValue) {
            // Fixed values must form the tail of the list: (a, n = 3) passes, while (n = 3, a) is
            // reported when a is reached, since the argument before it is fixed.
            diagnostics.push_back(here + ": arguments with a fixed value must come last");
        }
        // The argument is added even after a report, so the ones that follow keep their positions.
        message.args.push_back(parsed);
    }
    if (message.defaultText && !message.args.empty()) {
        diagnostics.push_back(
            here + ": a message with arguments takes its default from the reference catalogue");
    }
    return message;
}

// Splits a text into literal pieces and "{name}" argument slots.
std::vector<Piece> parseText(const std::string &utf8, const std::vector<std::string> &argNames,
    const std::string &where, Diagnostics &diagnostics)
{
    // With the argument "name", the text "Hi {name}!" becomes three pieces: {-1, "Hi "}, {0, ""}
    // and {-1, "!"}. The number is the argument's position, and -1 marks literal text. On a brace
    // error or an unknown slot, the pieces gathered so far are returned after the report.
    std::vector<Piece> pieces;
    const std::u32string text = toU32(utf8);
    if (text.empty()) {
        diagnostics.push_back(where + ": the text is empty");
    }
    std::u32string literal;
    for (size_t i = 0; i < text.size(); ++i) {
        // A slot is consumed together with its closing brace further down, so a '}' met here has
        // no partner. There is no escape for a literal brace.
        if (text[i] == U'}') {
            diagnostics.push_back(where + ": '}' without '{'");
            return pieces;
        }
        if (text[i] != U'{') {
            literal += text[i];
            continue;
        }
        const size_t close = text.find(U'}', i);
        if (close == std::u32string::npos) {
            diagnostics.push_back(where + ": '{' without '}'");
            return pieces;
        }
        std::string slot;
        for (char32_t c : text.substr(i + 1, close - i - 1)) {
            // Message arguments must be identifiers, which cannot contain '?', so a slot with a
            // non-ASCII character matches no valid name and is reported below.
            slot += c < 0x80 ? static_cast<char>(c) : '?';
        }
        const auto found = std::find(argNames.begin(), argNames.end(), slot);
        if (found == argNames.end()) {
            diagnostics.push_back(where + ": '{" + slot + "}' names no argument of the message");
            return pieces;
        }
        // The literal before a slot is flushed first to keep the pieces in reading order; two
        // adjacent slots produce no empty literal between them.
        if (!literal.empty()) {
            pieces.push_back({-1, literal});
            literal.clear();
        }
        pieces.push_back({static_cast<int>(found - argNames.begin()), {}});
        // Moves to the closing brace; the loop's own increment then steps past it.
        i = close;
    }
    if (!literal.empty()) {
        pieces.push_back({-1, literal});
    }
    return pieces;
}

// Accepts three shapes: a plain string, an object with "text", or an object with "plural" and
// "forms". A wrong shape or argument list gives nullopt, whereas a fault inside a text or a single
// form is only reported and the entry is still returned.
std::optional<Entry> readEntry(const Message &message, const Locale &locale, const Json &json,
    const std::string &where, Diagnostics &diagnostics)
{
    std::vector<std::string> expected;
    for (const auto &arg : message.args) {
        expected.push_back(arg.name);
    }
    Entry entry;
    entry.argCount = static_cast<int>(expected.size());
    if (json.is_string()) {
        if (!expected.empty()) {
            diagnostics.push_back(
                where + ": takes the arguments " + joined(expected) + " but is a plain text");
            return std::nullopt;
        }
        entry.forms.push_back({"other", parseText(json.get<std::string>(), {}, where, diagnostics)});
        return entry;
    }
    if (!json.is_object()) {
        diagnostics.push_back(where + ": expected a text or an object");
        return std::nullopt;
    }
    const auto given = stringList(json.value("args", Json::array()), where, diagnostics);
    // Names and order must both match the schema, because slots and the plural argument are stored
    // as positions in this list.
    if (given != expected) {
        diagnostics.push_back(
            where + ": argument list " + joined(given) + " differs from " + joined(expected));
        return std::nullopt;
    }
    // The two tests are equal when both keys are present or both are missing. Past this point
    // exactly one exists, so the code after the "text" branch can rely on "forms" being there.
    if (json.contains("text") == json.contains("forms")) {
        diagnostics.push_back(where + ": give either \"text\" or \"plural\" with \"forms\"");
        return std::nullopt;
    }
    if (json.contains("text")) {
        if (!json["text"].is_string()) {
            diagnostics.push_back(where + ": \"text\" must be a text");
            return std::nullopt;
        }
        entry.forms.push_back(
            {"other", parseText(json["text"].get<std::string>(), expected, where, diagnostics)});
        return entry;
    }
    const std::string by = json.value("plural", std::string());
    const auto arg = std::find(expected.begin(), expected.end(), by);
    // The end check has to come first, since the position is used as an index into message.args.
    // expected was filled from that list, so the positions agree.
    if (arg == expected.end() || message.args[arg - expected.begin()].type != ArgType::Int) {
        diagnostics.push_back(where + ": \"plural\" must name an int argument");
        return std::nullopt;
    }
    entry.pluralArg = static_cast<int>(arg - expected.begin());
    if (!json["forms"].is_object()) {
        diagnostics.push_back(where + ": \"forms\" must map plural categories to texts");
        return std::nullopt;
    }
    for (const auto &[category, text] : json["forms"].items()) {
        const auto &allowed = locale.pluralCategories;
        if (std::find(allowed.begin(), allowed.end(), category) == allowed.end() || !text.is_string()) {
            diagnostics.push_back(where + ": '" + category + "' is no plural category of " + locale.name);
            // Only this form is skipped, so the remaining ones are still checked.
            continue;
        }
        entry.forms.push_back({category, parseText(text.get<std::string>(), expected, where, diagnostics)});
    }
    for (const auto &category : locale.pluralCategories) {
        // This looks at the JSON rather than at entry.forms, so a form rejected above because its
        // value is no text is not also reported as missing.
        if (!json["forms"].contains(category)) {
            diagnostics.push_back(where + ": the plural form '" + category + "' is missing");
        }
    }
    return entry;
}

// Gives nullopt when the file cannot be parsed, has the wrong outline or names an unsupported
// locale, since nothing further could be checked. Other problems are reported while the catalogue
// is still built.
std::optional<Catalogue> readCatalogue(
    const Schema &schema, const std::filesystem::path &path, Diagnostics &diagnostics)
{
    const auto json = parseFile(path, diagnostics);
    if (!json) {
        return std::nullopt;
    }
    const std::string where = path.filename().string();
    if (!json->is_object() || !json->contains("locale") || !(*json)["locale"].is_string()
        || !json->contains("messages") || !(*json)["messages"].is_object()) {
        diagnostics.push_back(where + ": expected an object with \"locale\" and \"messages\"");
        return std::nullopt;
    }
    Catalogue catalogue;
    catalogue.locale = (*json)["locale"].get<std::string>();
    const auto locale = std::find_if(schema.locales.begin(), schema.locales.end(),
        [&](const Locale &l) { return l.name == catalogue.locale; });
    if (locale == schema.locales.end()) {
        diagnostics.push_back(where + ": '" + catalogue.locale + "' is not a supported locale");
        return std::nullopt;
    }
    // Only reported: the "locale" value inside the file, not the file name, decides which locale
    // the catalogue belongs to.
    if (path.stem().string() != catalogue.locale) {
        diagnostics.push_back(where + ": the file of locale '" + catalogue.locale + "' must be named "
            + catalogue.locale + ".json");
    }
    if (!locale->written) {
        diagnostics.push_back(where + ": '" + catalogue.locale
            + "' is marked not-yet-written in messages.json; remove that status");
    }
    for (const auto &[name, value] : (*json)["messages"].items()) {
        // The index maps a name to its position in schema.messages, which supplies the argument
        // list the entry must follow.
        const auto known = schema.index.find(name);
        if (known == schema.index.end()) {
            diagnostics.push_back(where + ": unknown message '" + name + "'");
            continue;
        }
        const Message &message = schema.messages[known->second];
        if (auto entry = readEntry(message, *locale, value, where + ": '" + name + "'", diagnostics)) {
            catalogue.entries.emplace(name, std::move(*entry));
        }
    }
    for (const auto &message : schema.messages) {
        const bool mayLack
            = std::find(locale->lacks.begin(), locale->lacks.end(), message.name) != locale->lacks.end();
        // The raw JSON is consulted as well, so a message that is present but was rejected by
        // readEntry() is not reported a second time as missing. A name under "lacks" may be
        // absent, but supplying it is no error.
        if (!mayLack && !catalogue.entries.count(message.name)
            && !(*json)["messages"].contains(message.name)) {
            diagnostics.push_back(where + ": missing message '" + message.name + "'");
        }
    }
    return catalogue;
}

} // namespace

std::u32string toU32(const std::string &utf8)
{
    // The JSON parser has already rejected malformed UTF-8.
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many continuation bytes follow, and the mask below keeps its
        // payload bits. For the bytes C3 A9, one byte follows, the lead leaves 3, and (3 << 6) |
        // 0x29 gives 0xE9, the letter é.
        const int extra = lead < 0x80 ? 0 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
        char32_t c = extra == 0 ? lead
            : extra == 1        ? (lead & 0x1f)
            : extra == 2        ? (lead & 0x0f)
                                : (lead & 0x07);
        // Each continuation byte adds six bits; the size check stops the loop at the end of the
        // string.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
        }
        out += c;
        i += extra + 1;
    }
    return out;
}

// Wraps the text as one literal piece in a single "other" form. Unlike parseText(), it does not
// interpret braces, so "{x}" stays as written.
Entry plainEntry(const std::u32string &text)
{
    return Entry {0, -1, {Form {"other", {Piece {-1, text}}}}};
}

// A message named "delete" becomes "delete_", while "save" is unchanged. The last four words in
// the set are no C++ keywords but macros that Qt defines by default, which would break a function
// of that name just the same.
std::string operationName(const std::string &message)
{
    static const std::set<std::string> keywords = {"alignas", "alignof", "and", "asm", "auto", "bool",
        "break", "case", "catch", "char", "class", "concept", "const", "consteval", "constexpr", "constinit",
        "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do", "double",
        "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
        "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr", "operator",
        "or", "private", "protected", "public", "register", "requires", "return", "short", "signed", "sizeof",
        "static", "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "typeid",
        "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "while", "xor", "signals",
        "slots", "emit", "foreach"};
    return keywords.count(message) ? message + "_" : message;
}

Schema readSchema(const std::filesystem::path &path, Diagnostics &diagnostics)
{
    Schema schema;
    const auto json = parseFile(path, diagnostics);
    if (!json) {
        return schema;
    }
    const std::string where = path.filename().string();
    if (!json->is_object() || !json->contains("locales") || !json->contains("messages")
        || !(*json)["messages"].is_object()) {
        diagnostics.push_back(where + ": expected \"locales\" and \"messages\"");
        return schema;
    }
    for (const auto &locale : (*json)["locales"]) {
        schema.locales.push_back(readLocale(locale, where, diagnostics));
    }
    for (const auto &[name, value] : (*json)["messages"].items()) {
        // The index entry must be made before push_back, while size() is still the position the
        // new message will take.
        schema.index.emplace(name, schema.messages.size());
        schema.messages.push_back(readMessage(name, value, where, diagnostics));
    }
    const auto reference = std::find_if(schema.locales.begin(), schema.locales.end(),
        [&](const Locale &l) { return l.name == schema.referenceLocale; });
    // The end check guards the two dereferences after it. The reference locale may not declare
    // missing messages.
    if (reference == schema.locales.end() || !reference->written || !reference->lacks.empty()) {
        diagnostics.push_back(
            where + ": the reference locale '" + schema.referenceLocale + "' must be written and complete");
    }
    // This check waits until the messages have been read, because the index is still empty while
    // the locales are being parsed.
    for (const auto &locale : schema.locales) {
        for (const auto &name : locale.lacks) {
            if (!schema.index.count(name)) {
                diagnostics.push_back(
                    where + ": locale '" + locale.name + "' lacks the unknown message '" + name + "'");
            }
        }
    }
    return schema;
}

std::map<std::string, Catalogue> readCatalogues(
    const Schema &schema, const std::vector<std::filesystem::path> &paths, Diagnostics &diagnostics)
{
    std::map<std::string, Catalogue> catalogues;
    for (const auto &path : paths) {
        auto catalogue = readCatalogue(schema, path, diagnostics);
        // When two files name the same locale, emplace keeps the one that came first in paths, and
        // the later one is reported.
        if (catalogue && !catalogues.emplace(catalogue->locale, std::move(*catalogue)).second) {
            diagnostics.push_back(path.filename().string() + ": a second catalogue of the same locale");
        }
    }
    for (const auto &locale : schema.locales) {
        // A written locale also ends up here when its file was given but readCatalogue() rejected
        // it, in addition to the report made there.
        if (locale.written && !catalogues.count(locale.name)) {
            diagnostics.push_back("catalogues/" + locale.name + ".json: missing; write it or mark '"
                + locale.name + "' not-yet-written in messages.json");
        }
    }
    return catalogues;
}

} // namespace vantrel::i18n::gen
