/*
 * Indexes a generated table by message name and evaluates entries on request, passing names it
 * lacks to the fallback with the same arguments.
 */
#include "i18n/MessageLookup.h"

namespace vantrel::i18n {

MessageLookup::MessageLookup(const CatalogueData &data, const MessageLookup *fallback)
    : m_data(data)
    , m_fallback(fallback)
    , m_localeName(QStringView(data.localeName.data(), qsizetype(data.localeName.size())).toString())
{
    m_messages.reserve(qsizetype(data.entries.size()));
    for (const auto &entry : data.entries) {
        // Both the key and the pointer refer into data.entries, so the map copies no text and the
        // table must outlive this object.
        m_messages.insert(QStringView(entry.name.data(), qsizetype(entry.name.size())), &entry);
    }
}

std::optional<QString> MessageLookup::text(QStringView name, const MessageArgs &args) const
{
    const auto found = m_messages.constFind(name);
    if (found == m_messages.constEnd()) {
        return m_fallback ? m_fallback->text(name, args) : std::nullopt;
    }
    return evaluateEntry(m_data, **found, args, m_localeName);
}

int MessageLookup::argumentCount(QStringView name) const
{
    const auto found = m_messages.constFind(name);
    return found == m_messages.constEnd() ? -1 : (*found)->argCount;
}

} // namespace vantrel::i18n
