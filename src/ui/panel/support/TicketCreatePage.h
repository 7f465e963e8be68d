#pragma once

#include "ui/panel/common/PanelScreenContext.h"

#include <QWidget>

#include <QCoroTask>

namespace vantrel::ui::kit {
class Button;
class CircularProgress;
class SegmentedBar;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

class TicketTextArea;

// The form of a new ticket: subject, urgency and details, checked when submitted. The page
// closes with true once the panel has accepted the ticket.
class TicketCreatePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TicketCreatePage)

public:
    explicit TicketCreatePage(PanelScreenContext context, QWidget *parent = nullptr);
    ~TicketCreatePage() override;

    QCoro::Task<void> submit();

    qint64 level() const { return m_level; }
    bool submitting() const { return m_submitting; }
    TicketTextArea *subjectField() const { return m_subject; }
    TicketTextArea *detailsField() const { return m_details; }
    kit::SegmentedBar *urgencyBar() const { return m_urgency; }
    kit::Button *submitButton() const { return m_submit; }

private:
    void setSubmitting(bool submitting);
    bool validate();

    PanelScreenContext m_context;
    qint64 m_level = 1;
    bool m_submitting = false;
    TicketTextArea *m_subject;
    TicketTextArea *m_details;
    kit::SegmentedBar *m_urgency;
    kit::Button *m_submit;
    kit::CircularProgress *m_spinner;
};

} // namespace vantrel::ui::panel
