#pragma once

#include "model/CommonRecords.h"
#include "util/MicroDateTime.h"

#include <QList>
#include <QString>

namespace vantrel::ui::connections {

// The row's second line: age, process (when there is one) and traffic,
// "3 minutes ago · a.exe(1000) · 1.5KB ↑ 2KB ↓".
QString trackerSourceLine(const model::TrackerInfo &info, const util::MicroDateTime &now);

// The values of the details, as the row shows them.
QString trackerProcessText(const model::TrackerInfo &info);
QString trackerRuleText(const model::TrackerInfo &info);
QString trackerSourceAddress(const model::TrackerInfo &info);
QString trackerDestinationAddress(const model::TrackerInfo &info);

struct DetailLine {
    QString label;
    QString value;
    bool operator==(const DetailLine &) const = default;
};

// The details' label and value lines in their order, those without a value
// to show left out; the chain line, always last, is not among them.
QList<DetailLine> trackerDetailLines(const model::TrackerInfo &info);

} // namespace vantrel::ui::connections
