#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The generator's view of the vocabulary and the catalogues, checked as it is read.
namespace vantrel::i18n::gen {

using Diagnostics = std::vector<std::string>;

enum class ArgType { Text, Int };
enum class Reader { Accessor, Computed, None };

struct Arg {
    std::string name;
    ArgType type = ArgType::Text;
    // Supplied by the accessor itself (the retry limit), not by the caller.
    std::optional<long long> fixedValue;
};

struct Message {
    std::string name;
    Reader reader = Reader::Accessor;
    std::vector<Arg> args;
    std::optional<std::u32string> defaultText;
};

struct Locale {
    std::string name;
    std::vector<std::string> pluralCategories;
    std::vector<std::string> lacks;
    bool written = true;
};

struct Schema {
    std::vector<Locale> locales;
    std::vector<Message> messages;
    std::map<std::string, size_t> index;
    // The locale whose texts are the accessor's defaults.
    std::string referenceLocale = "en";
};

struct Piece {
    int arg = -1;
    std::u32string text;
};

struct Form {
    std::string category = "other";
    std::vector<Piece> pieces;
};

struct Entry {
    int argCount = 0;
    int pluralArg = -1;
    std::vector<Form> forms;
};

struct Catalogue {
    std::string locale;
    std::map<std::string, Entry> entries;
};

Schema readSchema(const std::filesystem::path &path, Diagnostics &diagnostics);
// Reads and checks every catalogue file; the map is keyed by locale name.
std::map<std::string, Catalogue> readCatalogues(
    const Schema &schema, const std::vector<std::filesystem::path> &paths, Diagnostics &diagnostics);

std::u32string toU32(const std::string &utf8);
Entry plainEntry(const std::u32string &text);
// The C++ name of a message's operation: the message name, with a trailing "_"
// where the name is a C++ keyword (`delete`, `auto`, `register`).
std::string operationName(const std::string &message);

} // namespace vantrel::i18n::gen
