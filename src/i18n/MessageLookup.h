#pragma once

#include "i18n/CatalogueData.h"

#include <QHash>
#include <QString>

#include <optional>

namespace vantrel::i18n {

// The message catalogue of one locale, built whole from its generated table.
class MessageLookup final {
public:
    // `fallback` answers, in its own language and by its own plural rule, for every
    // name this catalogue lacks; a locale whose catalogue is short or not yet written
    // then shows English rather than raw names or another locale's built-in texts.
    explicit MessageLookup(const CatalogueData &data, const MessageLookup *fallback = nullptr);

    const QString &localeName() const { return m_localeName; }
    // Size and membership count this catalogue's own entries only.
    qsizetype size() const { return m_messages.size(); }
    bool contains(QStringView name) const { return m_messages.contains(name); }
    // The finished text of `name`, from this catalogue or else its fallback; nullopt
    // when neither holds the name.
    std::optional<QString> text(QStringView name, const MessageArgs &args) const;
    // The number of arguments the entry takes, or -1 when the catalogue lacks it.
    int argumentCount(QStringView name) const;

private:
    const CatalogueData &m_data;
    const MessageLookup *m_fallback;
    QString m_localeName;
    // Keys view the generated tables, which live as long as the program.
    QHash<QStringView, const EntrySpec *> m_messages;
};

} // namespace vantrel::i18n
