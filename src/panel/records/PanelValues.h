#pragma once

#include "model/FieldTable.h"

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// Loose conversions of panel answers. Panels of different kinds and versions
// send the same member as an integer, a real number, a numeric text or a
// boolean, so every reader of a panel answer goes through these.
namespace vantrel::panel {

using Json = model::Json;

// The value with every object and list copied. The document type only has
// text keys, so no key needs converting; the copy keeps callers that hand
// the result on independent of the answer they read it from.
Json normalizePanelJsonValue(const Json &value);
// The value when it is an object, else none.
std::optional<Json> asPanelStringKeyedMap(const Json &value);
// The objects of a list, other items dropped; an empty list for anything else.
std::vector<Json> asPanelStringKeyedMapList(const Json &value);

// none stays none; an integer as is; a real number truncated toward zero; a
// trimmed text read as an integer (sign, 0x for hexadecimal); else none.
std::optional<qint64> panelToNullableInt(const Json &value);
// none, non-texts other than numbers and texts that do not read give the
// fallback; with `allowThousandsSeparator` a text is read again without ",".
double panelToNum(const Json &value, bool allowThousandsSeparator = false, double fallback = 0);
double panelToDouble(const Json &value);
qint64 panelToInt(const Json &value, bool allowThousandsSeparator = false);

namespace values {

// A trimmed text as an integer: optional sign, decimal or 0x hexadecimal.
std::optional<qint64> parseInteger(QStringView text);
// A trimmed text as an integer or a decimal number; never NaN or infinite.
std::optional<double> parseNumber(QStringView text);
// A real number truncated toward zero; none when it does not fit.
std::optional<qint64> truncateToInteger(double value);
// A JSON number as an integer, real numbers truncated; none for non-numbers.
std::optional<qint64> numberAsInteger(const Json &value);
// A JSON text as a QString (the caller has checked the kind).
QString text(const Json &value);
// none for null, else the value's text form: texts as they are, numbers in
// decimal, booleans as "true"/"false".
std::optional<QString> textForm(const Json &value);
// A strict JSON text, trimmed; another kind is a read error.
QString trimmedText(const Json &value);
// Flags that the panel writes as 1 or 0.
Json flagAsInteger(const bool &value);
// A copy of the object in which each first key that is absent or null takes
// the value of its alternate, so a field table reads one key per member.
Json withAlternateKeys(const Json &json, std::initializer_list<std::pair<const char *, const char *>> keys);

} // namespace values

} // namespace vantrel::panel
