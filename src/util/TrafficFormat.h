#pragma once

#include <QString>

namespace vantrel::util {

// A byte figure as it is shown: "1.5" and "KB". The one traffic formatter of
// the client: records, the text catalogue and the panel all show amounts alike.
struct TrafficShow {
    QString value;
    QString unit;

    bool operator==(const TrafficShow &) const = default;
    QString show() const { return value + unit; }
};

// Steps of 1024 up to TB; the unit is chosen before rounding, so 1048575 bytes
// reads "1024" KB rather than "1" MB.
TrafficShow traffic(double bytes);

// One decimal, ties rounded up (1.25 → "1.3"), trailing zeros and a bare point dropped.
QString fixed(double value);

} // namespace vantrel::util
