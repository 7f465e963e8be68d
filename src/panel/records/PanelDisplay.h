#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

namespace vantrel::i18n {
class AppLocalizations;
}

// What the panel screens show: errors, dates, money, traffic and order
// fields, and the opening of panel links in the system's browser.
namespace vantrel::panel {

using i18n::AppLocalizations;

// The text shown for any panel error: the localised text of a known error
// key, else the raw message, else the fallback ("Unknown" when none given).
QString formatPanelError(const AppLocalizations &texts, const std::exception *error,
    const std::optional<QString> &fallback = std::nullopt);
QString formatPanelError(const AppLocalizations &texts, const std::exception_ptr &error,
    const std::optional<QString> &fallback = std::nullopt);

// Pattern letters: yyyy year, MM month, dd day, HH hour, mm minute, ss second.
QString formatPanelDate(const QDateTime &dateTime, const QString &pattern = QStringLiteral("yyyy-MM-dd"));
// "No Expiration" for none, else the local date of that second.
QString formatPanelTimestampDate(const AppLocalizations &texts, const std::optional<qint64> &epochSeconds);
QString formatPanelCents(qint64 cents, const QString &symbol = QStringLiteral("¥"));
QString formatPanelCurrency(
    double amount, int fractionDigits = 2, const QString &symbol = QStringLiteral("¥"));
QString formatPanelCentsValue(qint64 cents);
QString formatPanelCurrencyValue(double amount);
// B below 1024, then KB, MB, GB with two decimals.
QString formatPanelTraffic(qint64 bytes);

// The localised name of a price period key; other keys unchanged.
QString panelOrderPeriodText(
    const AppLocalizations &texts, const std::optional<QString> &period, const QString &fallback = QString());
QString panelOrderStatusText(const AppLocalizations &texts, qint64 status);
// New purchase, renewal or upgrade; "" for anything else.
QString panelOrderTypeText(const AppLocalizations &texts, const std::optional<qint64> &type);

// A panel link as a URL: none for blank texts and in-page anchors ("#…");
// a text with a scheme as it is; otherwise, when asked, "https://" + text
// if that has a host.
std::optional<QUrl> normalizePanelExternalUri(const QString &text, bool addHttpsSchemeIfMissing);

// The system's handler for URLs (browser, mail program). Behind an
// interface so that nothing in a test launches a real browser.
class ExternalUrlOpener {
public:
    virtual ~ExternalUrlOpener() = default;
    virtual bool canOpen(const QUrl &url) = 0;
    virtual bool open(const QUrl &url) = 0;
};

// Opens a link from panel data. Only http, https and mailto are handed to
// the system: panel data is outside input, and a file: or custom-scheme
// link would start a local program. Refusals are logged; any failure gives
// false.
bool openPanelExternalUrl(
    ExternalUrlOpener &opener, const QString &text, bool addHttpsSchemeIfMissing = false);

} // namespace vantrel::panel
