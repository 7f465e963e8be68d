#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>

namespace vantrel::runtime {

// A decoder's own refusal of malformed text (Base64, UTF-8, JSON, YAML). It stays apart from the
// errors of the formats built on these decoders, because callers report it unchanged.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Standard Base64 exactly as written: the standard alphabet, a length that is a multiple of four
// and at most two "=" at the end. Anything else gives nothing.
std::optional<QByteArray> decodeBase64(QByteArrayView text);
// The same, throwing FormatError with `what` named in the message.
QByteArray decodeBase64OrThrow(QByteArrayView text, const char *what);
// Also takes the URL-safe alphabet ("-", "_") and missing trailing "=". Blanks around the text
// are ignored.
std::optional<QByteArray> decodeBase64Loose(QStringView text);

// UTF-8 that must be well formed.
std::optional<QString> decodeUtf8(QByteArrayView bytes);

// Percent-decoding of a URL component into UTF-8 text; with `plusIsSpace` as in form-encoded
// queries. Malformed escapes or UTF-8 give nothing.
std::optional<QString> percentDecode(QStringView text, bool plusIsSpace = false);

// The parameters of a raw (still encoded) query, form-decoded. A later parameter of the same name
// wins and a parameter without a name is dropped. Malformed escapes give nothing.
std::optional<QHash<QString, QString>> parseQuery(QStringView rawQuery);

QString toLowerHex(QByteArrayView bytes);

} // namespace vantrel::runtime
