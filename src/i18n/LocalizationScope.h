#pragma once

#include "i18n/AppLocalizations.h"
#include "i18n/LocaleId.h"

#include <QList>
#include <QObject>

#include <optional>

namespace vantrel::i18n {

// The interface's localisation scope: placed as a child of the root widget, it
// resolves the wanted locale against the supported ones, loads it, and hands the
// accessor to everything below it (AppLocalizations::of).
class LocalizationScope final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalizationScope)

public:
    // `systemLocales` are the system's preferred locales, most wanted first.
    LocalizationScope(QObject *root, QList<LocaleId> systemLocales);

    // The locale setting; nullopt follows the system.
    void setRequestedLocale(const std::optional<LocaleId> &locale);
    void setSystemLocales(const QList<LocaleId> &locales);

    const AppLocalizations &localizations() const { return m_localizations; }
    const LocaleId &resolvedLocale() const { return m_resolved; }

    // One of the supported locales for the wanted one, else for the first system
    // locale that has one, else the first supported (English).
    static LocaleId resolve(const std::optional<LocaleId> &requested, const QList<LocaleId> &systemLocales);

private:
    void reload();

    std::optional<LocaleId> m_requested;
    QList<LocaleId> m_systemLocales;
    LocaleId m_resolved;
    AppLocalizations m_localizations;
    bool m_loaded = false;
};

} // namespace vantrel::i18n
