#pragma once

#include <QKeyCombination>
#include <QLocale>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vantrel::util {

// A locale as the locale setting names it, before any canonicalisation.
struct LocaleSpec {
    QString languageCode;
    QString scriptCode;
    QString countryCode;

    bool operator==(const LocaleSpec &) const = default;
    QLocale toLocale() const;
};

class DecodeError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Small stateless helpers shared across the client.
namespace Utils {

// Microseconds since the epoch followed by eight random letters a-z.
QString id();
// A random version-4 UUID in lower-case text form.
QString uuidV4();
// "zh_Hant_TW" style settings; nothing for an empty or malformed setting.
std::optional<LocaleSpec> getLocaleForString(const std::optional<QString> &text);
// File name named by a content-disposition value; "filename*" wins over
// "filename". Throws DecodeError on a malformed percent-escape.
std::optional<QString> getFileNameForDisposition(const std::optional<QString> &value);
// "Home" -> "Home(1)", "Home(9)" -> "Home(10)". Throws std::out_of_range when
// the trailing number does not fit an integer.
QString getOverwriteLabel(const QString &label);
// Clock text of a duration: "01:02:03", or "100:00" from 100 hours on.
QString getTimeText(std::optional<qint64> milliseconds);
QString getDateStringLast2(qint64 value);
// 20 to 200 characters mixing ASCII letters/digits and common CJK ideographs.
QString generateRandomString();
// File name of an exported log: "Dorvik_YYYY-MM-DD.log" (local date).
QString logFile();
// The shortcut that closes the window.
QKeyCombination controlSingleActivator();

// Awaits an asynchronous call and hands its result through unchanged; kept as
// the single place where every core request can be observed.
template <class Awaitable> auto handleWatch(Awaitable &&call)
{
    return std::forward<Awaitable>(call);
}

} // namespace Utils

} // namespace vantrel::util
