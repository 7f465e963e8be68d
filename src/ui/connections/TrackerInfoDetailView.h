#pragma once

#include "model/CommonRecords.h"

#include <QList>
#include <QScrollArea>

class QLabel;

namespace vantrel::ui::kit {
class CommonChip;
}

namespace vantrel::ui::connections {

// A connection's fields as label and value lines, the values plain text the
// user can select and copy, the chains last as chips that do nothing.
class TrackerInfoDetailView final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrackerInfoDetailView)

public:
    explicit TrackerInfoDetailView(model::TrackerInfo info, QWidget *parent = nullptr);

    // The labels and values as shown, in order, the chain line last.
    QList<QLabel *> labels() const { return m_labels; }
    QList<QLabel *> values() const { return m_values; }
    QList<kit::CommonChip *> chainChips() const { return m_chips; }

private:
    void restyle();

    model::TrackerInfo m_info;
    QList<QLabel *> m_labels;
    QList<QLabel *> m_values;
    QList<kit::CommonChip *> m_chips;
};

} // namespace vantrel::ui::connections
