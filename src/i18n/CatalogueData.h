#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace vantrel::i18n {

// CLDR plural categories; the generated tables store them by this order.
enum class PluralCategory : std::uint8_t { Zero, One, Two, Few, Many, Other };

// One piece of a finished text: a literal, or the argument at `arg` when arg >= 0.
struct Piece {
    int arg;
    std::u16string_view text;
};

// The pieces of one plural form (a plain text has a single Other form).
struct FormSpec {
    PluralCategory category;
    int firstPiece;
    int pieceCount;
};

struct EntrySpec {
    std::u16string_view name;
    int argCount;
    // Index of the argument whose count picks the form; -1 for single-form entries.
    int pluralArg;
    int firstForm;
    int formCount;
};

// A catalogue as the generator lays it out: flat, constant tables so a locale that
// is never used costs nothing at start.
struct CatalogueData {
    std::u16string_view localeName;
    // False while the locale's catalogue file is not yet written; such a locale
    // is known to the registry and has no texts of its own.
    bool written;
    // The locale whose catalogue answers for a name this one lacks (the English
    // reference catalogue), or empty for the reference catalogue itself.
    std::u16string_view fallbackLocale;
    std::span<const EntrySpec> entries;
    std::span<const FormSpec> forms;
    std::span<const Piece> pieces;
};

// An argument handed to a text function: counts stay numbers so plural forms can
// be chosen, and print as plain decimal digits.
class MessageArg final {
public:
    MessageArg(qint64 number)
        : m_value(number)
    {
    }
    MessageArg(int number)
        : m_value(qint64 {number})
    {
    }
    MessageArg(const QString &text)
        : m_value(text)
    {
    }

    QString text() const;
    // A text argument counts by its digits; anything else counts as 0.
    qint64 number() const;

private:
    std::variant<qint64, QString> m_value;
};

using MessageArgs = QList<MessageArg>;

// The seven locale tables in registry order; `defaultTexts` holds the accessor's
// built-in texts, one entry per operation.
std::span<const CatalogueData> generatedCatalogues();
const CatalogueData &defaultTexts();

// Joins the pieces of `entry`, choosing the plural form by the rule of `pluralLocale`.
// A missing argument reads as the empty text rather than failing.
QString evaluateEntry(
    const CatalogueData &data, const EntrySpec &entry, const MessageArgs &args, QStringView pluralLocale);

} // namespace vantrel::i18n
