/*
 * Builds a finished text from the flat tables: an entry points to a run of forms, a count picks
 * one of them, and that form's run of pieces is joined with the arguments filled in.
 */
#include "i18n/CatalogueData.h"

#include "i18n/PluralRules.h"

namespace vantrel::i18n {

QString MessageArg::text() const
{
    if (const auto *number = std::get_if<qint64>(&m_value)) {
        return QString::number(*number);
    }
    return std::get<QString>(m_value);
}

qint64 MessageArg::number() const
{
    if (const auto *number = std::get_if<qint64>(&m_value)) {
        return *number;
    }
    // Text that is no whole number or does not fit gives 0: " 12 " counts as 12, "1.5" as 0.
    return std::get<QString>(m_value).trimmed().toLongLong();
}

QString evaluateEntry(
    const CatalogueData &data, const EntrySpec &entry, const MessageArgs &args, QStringView pluralLocale)
{
    const auto forms = data.forms.subspan(entry.firstForm, entry.formCount);
    if (forms.empty()) {
        return {};
    }
    const FormSpec *form = &forms.back();
    if (entry.pluralArg >= 0) {
        const qint64 count = entry.pluralArg < args.size() ? args[entry.pluralArg].number() : 0;
        const PluralCategory wanted = pluralCategory(pluralLocale, count);
        const FormSpec *other = nullptr;
        form = nullptr;
        for (const auto &candidate : forms) {
            if (candidate.category == wanted) {
                form = &candidate;
            }
            if (candidate.category == PluralCategory::Other) {
                other = &candidate;
            }
        }
        // Without the wanted category, Other answers, then the last form, so form is never null
        // here: a Few count in an entry with One and Other reads the Other form.
        form = form ? form : other ? other : &forms.back();
    }
    QString text;
    for (const auto &piece : data.pieces.subspan(form->firstPiece, form->pieceCount)) {
        if (piece.arg < 0) {
            text += QStringView(piece.text.data(), qsizetype(piece.text.size()));
        } else if (piece.arg < args.size()) {
            text += args[piece.arg].text();
        }
    }
    return text;
}

} // namespace vantrel::i18n
