#pragma once

#include "ui/panel/common/PanelScreenContext.h"

#include <QWidget>

#include <QCoroTask>

namespace vantrel::ui::kit {
class CommonScaffold;
}

namespace vantrel::ui::panel {

class AccountButton;
class V2bInputField;

// Changes the signed-in account's password: the current one, the new one twice. The panel ends
// the session with the change, so on success the page closes and the user signs in again.
class ChangePasswordPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChangePasswordPage)

public:
    explicit ChangePasswordPage(PanelScreenContext context, QWidget *parent = nullptr);

    V2bInputField *currentField() const { return m_current; }
    V2bInputField *newField() const { return m_new; }
    V2bInputField *confirmField() const { return m_confirm; }
    AccountButton *submitButton() const { return m_submit; }
    bool submitting() const { return m_submitting; }

    // Checks the input and, when it passes, asks the panel for the change.
    QCoro::Task<void> handleSubmit();

private:
    V2bInputField *buildPasswordField(const QString &icon);
    void setSubmitting(bool submitting);

    PanelScreenContext m_context;
    V2bInputField *m_current;
    V2bInputField *m_new;
    V2bInputField *m_confirm;
    AccountButton *m_submit;
    kit::CommonScaffold *m_scaffold;
    bool m_submitting = false;
};

} // namespace vantrel::ui::panel
