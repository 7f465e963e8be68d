#pragma once

#include "i18n/CatalogueData.h"

#include <QHash>
#include <QString>

#include <optional>

namespace vantrel::i18n {

// The message catalogue of one locale, built whole from its generated table.
class MessageLookup final {
public:
    explicit MessageLookup(const CatalogueData &data);

    const QString &localeName() const { return m_localeName; }
    qsizetype size() const { return m_messages.size(); }
    bool contains(QStringView name) const { return m_messages.contains(name); }
    // The finished text of `name`, or nullopt when the catalogue lacks it.
    std::optional<QString> text(QStringView name, const MessageArgs &args) const;
    // The number of arguments the entry takes, or -1 when the catalogue lacks it.
    int argumentCount(QStringView name) const;

private:
    const CatalogueData &m_data;
    QString m_localeName;
    // Keys view the generated tables, which live as long as the program.
    QHash<QStringView, const EntrySpec *> m_messages;
};

} // namespace vantrel::i18n
