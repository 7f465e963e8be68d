/*
 * Turns panel values, errors and links into what the user sees or opens. Errors are matched by
 * type first, then by a key in their message, and shown raw only when neither is known. Periods
 * use the same table lookup as the error keys, while amounts and traffic share one fixed-point
 * formatter that ignores the locale. Links are normalized first and then pass a scheme check
 * before the opener gets them.
 */
#include "panel/records/PanelDisplay.h"

#include "i18n/AppLocalizations.h"
#include "panel/records/PanelErrors.h"
#include "panel/records/UriReference.h"

#include <QLocale>
#include <QLoggingCategory>

namespace vantrel::panel {

namespace {

Q_LOGGING_CATEGORY(lcPanelLinks, "vantrel.panel.links")

QString stripPrefix(QString text, QLatin1String prefix)
{
    // The prefix is removed once, together with the blanks after it; a text without it is returned
    // unchanged.
    if (text.startsWith(prefix)) {
        text = text.sliced(prefix.size());
        qsizetype blank = 0;
        while (blank < text.size() && text[blank].isSpace()) {
            ++blank;
        }
        text = text.sliced(blank);
    }
    return text;
}

QString rawErrorMessage(const std::exception &error)
{
    QString raw;
    if (const auto *api = dynamic_cast<const ApiException *>(&error)) {
        raw = api->message();
    } else {
        raw = QString::fromUtf8(error.what());
    }
    // The order matters: "ApiException: Exception: no plan" loses both prefixes and becomes "no
    // plan", while the reverse nesting would keep the inner one.
    raw = stripPrefix(raw, QLatin1String("ApiException:"));
    raw = stripPrefix(raw, QLatin1String("Exception:"));
    return raw.trimmed();
}

using PlainText = QString (AppLocalizations::*)() const;

// Pairs a key with a member function instead of a finished text, so the tables hold no language;
// lookUp calls the function on the localization it is given.
struct KeyedText {
    const char *key;
    PlainText text;
};

// The error keys without an argument; the two with one are handled apart.
constexpr KeyedText kPlainErrorKeys[] = {
    {"panelOfflineMode", &AppLocalizations::panelOfflineMode},
    {"panelApiUnavailable", &AppLocalizations::panelApiUnavailable},
    {"panelConfigNotReady", &AppLocalizations::panelConfigNotReady},
    {"panelSubscribeUrlMissing", &AppLocalizations::panelSubscribeUrlMissing},
    {"panelSubscribeProfileMissingOffline", &AppLocalizations::panelSubscribeProfileMissingOffline},
    {"panelSubscribeImportFailed", &AppLocalizations::panelSubscribeImportFailed},
    {"giftCardExchangeDisabled", &AppLocalizations::giftCardExchangeDisabled},
};

constexpr KeyedText kPeriodKeys[] = {
    {"month_price", &AppLocalizations::monthPrice},
    {"quarter_price", &AppLocalizations::quarterPrice},
    {"half_year_price", &AppLocalizations::halfYearPrice},
    {"year_price", &AppLocalizations::yearPrice},
    {"two_year_price", &AppLocalizations::twoYearPrice},
    {"three_year_price", &AppLocalizations::threeYearPrice},
    {"onetime_price", &AppLocalizations::onetimePrice},
    {"reset_price", &AppLocalizations::resetPrice},
    {"deposit", &AppLocalizations::commissionTransfer},
};

// Keys match exactly, including case. Nothing is returned for an unknown key, so each caller picks
// its own substitute.
template <std::size_t N>
std::optional<QString> lookUp(const AppLocalizations &texts, const KeyedText (&table)[N], const QString &key)
{
    for (const KeyedText &entry : table) {
        if (key == QLatin1String(entry.key)) {
            return (texts.*entry.text)();
        }
    }
    return std::nullopt;
}

std::optional<QString> knownErrorText(const AppLocalizations &texts, const QString &message)
{
    const PanelErrorPayload payload = parsePanelErrorPayload(message);
    if (payload.key == QLatin1String("panelCachedConfigStale")) {
        // A missing argument leaves a gap in this text, while the update failure below fills in
        // the localized "unknown".
        return texts.panelCachedConfigStale(payload.argument.value_or(QString()));
    }
    if (payload.key == QLatin1String("panelSubscribeProfileUpdateFailed")) {
        return texts.panelSubscribeProfileUpdateFailed(payload.argument.value_or(texts.unknown()));
    }
    return lookUp(texts, kPlainErrorKeys, payload.key);
}

QString fixed(double value, int digits)
{
    return QString::number(value, 'f', digits);
}

} // namespace

QString formatPanelError(
    const AppLocalizations &texts, const std::exception *error, const std::optional<QString> &fallback)
{
    const QString fallbackText = fallback.value_or(texts.unknown());
    if (!error) {
        return fallbackText;
    }
    // These two are recognized by type before the message is read, so their text does not depend
    // on what they carry.
    if (dynamic_cast<const OfflineModeException *>(error)) {
        return texts.panelOfflineMode();
    }
    if (dynamic_cast<const PanelApiUnavailableException *>(error)) {
        return texts.panelApiUnavailable();
    }
    const QString raw = rawErrorMessage(*error);
    if (const auto known = knownErrorText(texts, raw)) {
        return *known;
    }
    // The fallback is used only when the message is empty after its prefixes are removed; a
    // message without a known key is shown as it is.
    return raw.isEmpty() ? fallbackText : raw;
}

QString formatPanelError(
    const AppLocalizations &texts, const std::exception_ptr &error, const std::optional<QString> &fallback)
{
    // Rethrowing a null exception_ptr is undefined, so it takes the route for a missing error.
    if (!error) {
        return formatPanelError(texts, static_cast<const std::exception *>(nullptr), fallback);
    }
    // An exception_ptr can only be examined by rethrowing it. Something thrown that is not a
    // std::exception has no message, so it gets the fallback.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return formatPanelError(texts, &e, fallback);
    } catch (...) {
        return fallback.value_or(texts.unknown());
    }
}

QString formatPanelDate(const QDateTime &dateTime, const QString &pattern)
{
    // Fixed digits and month numbers whatever the user's locale.
    return QLocale::c().toString(dateTime, pattern);
}

QString formatPanelTimestampDate(const AppLocalizations &texts, const std::optional<qint64> &epochSeconds)
{
    // Only a missing value means no expiry; 0 is formatted as a date, the start of the epoch. The
    // day shown depends on the local time zone.
    if (!epochSeconds) {
        return texts.noExpiration();
    }
    return formatPanelDate(QDateTime::fromSecsSinceEpoch(*epochSeconds, Qt::LocalTime));
}

QString formatPanelCents(qint64 cents, const QString &symbol)
{
    return symbol + formatPanelCentsValue(cents);
}

QString formatPanelCurrency(double amount, int fractionDigits, const QString &symbol)
{
    return symbol + fixed(amount, fractionDigits);
}

QString formatPanelCentsValue(qint64 cents)
{
    // The cast avoids integer division: 1250 gives "12.50" and 1205 gives "12.05", where whole
    // numbers would lose the cents.
    return fixed(double(cents) / 100, 2);
}

QString formatPanelCurrencyValue(double amount)
{
    return fixed(amount, 2);
}

QString formatPanelTraffic(qint64 bytes)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    // The unit is chosen before rounding: 1536 gives "1.50 KB", and 1048575, one byte short of a
    // megabyte, gives "1024.00 KB". Negative counts land in this first branch and stay in bytes.
    if (bytes < kb) {
        return QString::number(bytes) + QLatin1String(" B");
    }
    if (bytes < mb) {
        return fixed(double(bytes) / kb, 2) + QLatin1String(" KB");
    }
    if (bytes < gb) {
        return fixed(double(bytes) / mb, 2) + QLatin1String(" MB");
    }
    // GB is the largest unit, so two terabytes read "2048.00 GB".
    return fixed(double(bytes) / gb, 2) + QLatin1String(" GB");
}

QString panelOrderPeriodText(
    const AppLocalizations &texts, const std::optional<QString> &period, const QString &fallback)
{
    if (!period) {
        return fallback;
    }
    // An unknown period is shown as its own key; the fallback stands only for a missing one.
    return lookUp(texts, kPeriodKeys, *period).value_or(*period);
}

QString panelOrderStatusText(const AppLocalizations &texts, qint64 status)
{
    switch (status) {
    case 0:
        return texts.orderStatus0();
    case 1:
        return texts.orderStatus1();
    case 2:
        return texts.orderStatus2();
    case 3:
        return texts.orderStatus3();
    case 4:
        return texts.orderStatus4();
    default:
        return texts.unknown();
    }
}

QString panelOrderTypeText(const AppLocalizations &texts, const std::optional<qint64> &type)
{
    // A missing type counts as 0, which has no case, so it gives an empty text like an unknown
    // type does.
    switch (type.value_or(0)) {
    case 1:
        return texts.orderType1();
    case 2:
        return texts.orderType2();
    case 3:
        return texts.orderType3();
    default:
        return {};
    }
}

std::optional<QUrl> normalizePanelExternalUri(const QString &text, bool addHttpsSchemeIfMissing)
{
    const QString trimmed = text.trimmed();
    // A text starting with "#" only points inside a page and has no target to open.
    if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
        return std::nullopt;
    }
    const auto asUrl = [](const QString &candidate) -> std::optional<QUrl> {
        QUrl url(candidate, QUrl::TolerantMode);
        return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
    };
    // A link with its own scheme is kept whatever that scheme is; callers that open it must
    // filter, as openPanelExternalUrl does.
    if (const auto uri = UriReference::parse(trimmed); uri && !uri->scheme.isEmpty()) {
        return asUrl(trimmed);
    }
    if (addHttpsSchemeIfMissing) {
        const QString withScheme = QStringLiteral("https://") + trimmed;
        if (const auto uri = UriReference::parse(withScheme); uri && !uri->host.isEmpty()) {
            return asUrl(withScheme);
        }
    }
    return std::nullopt;
}

bool openPanelExternalUrl(ExternalUrlOpener &opener, const QString &text, bool addHttpsSchemeIfMissing)
{
    // The opener's calls are inside the try as well, so its exceptions also end in false.
    try {
        const auto url = normalizePanelExternalUri(text, addHttpsSchemeIfMissing);
        if (!url) {
            return false;
        }
        const QString scheme = url->scheme().toLower();
        // This check must come before the opener is asked, or panel data could start the handler
        // of a file or custom scheme.
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")
            && scheme != QLatin1String("mailto")) {
            // The scheme only: the rest of a panel link may carry a token.
            qCWarning(lcPanelLinks).noquote() << "Refused to open a panel link with the scheme" << scheme;
            return false;
        }
        if (!opener.canOpen(*url)) {
            return false;
        }
        return opener.open(*url);
    } catch (const std::exception &e) {
        qCWarning(lcPanelLinks).noquote() << "Opening a panel link failed:" << QString::fromUtf8(e.what());
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace vantrel::panel
