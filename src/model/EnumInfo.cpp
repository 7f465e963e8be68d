/*
 * Builds the lookup tables of one enumeration by splitting its comma-separated member list and
 * answers searches in them. All tables share one index, which is also the enumerator's value, so
 * this works only for enumerations without explicit initialisers.
 */
#include "model/EnumInfo.h"

namespace vantrel::model {

namespace {

// Keeps empty pieces: ",x" gives "" and "x", and "a," gives "a" and "".
std::vector<std::string> splitList(std::string_view list, bool trim)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        std::string_view piece
            = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
        if (trim) {
            while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\n')) {
                piece.remove_prefix(1);
            }
            while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\n')) {
                piece.remove_suffix(1);
            }
        }
        out.emplace_back(piece);
        if (comma == std::string_view::npos) {
            break;
        }
        // After a trailing comma start equals the length, which substr and find accept, so the
        // last piece is empty.
        start = comma + 1;
    }
    return out;
}

} // namespace

// m_names must stay declared before m_texts, which may copy it. Stored texts are not trimmed, and
// there must be one per member, because the loop indexes both lists together. enumName is kept as
// a view and has to outlive the object.
EnumInfo::EnumInfo(std::string_view enumName, std::string_view members, const char *storedTexts)
    : m_enumName(enumName)
    , m_names(splitList(members, true))
    , m_texts(storedTexts ? splitList(storedTexts, false) : m_names)
{
    const QString prefix = QString::fromLatin1(enumName.data(), qsizetype(enumName.size())) + u'.';
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        m_printForms.push_back(prefix + QString::fromStdString(m_names[i]));
        m_qtTexts.push_back(QString::fromStdString(m_texts[i]));
    }
}

// Exact and case-sensitive; the first of two equal texts wins.
std::optional<std::size_t> EnumInfo::indexOfText(std::string_view text) const
{
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        if (m_texts[i] == text) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> EnumInfo::indexOfName(std::string_view name) const
{
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

std::string EnumInfo::supportedTexts() const
{
    std::string out;
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += m_texts[i];
    }
    return out;
}

} // namespace vantrel::model
