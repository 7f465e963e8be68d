#pragma once

#include "ui/kit/controls/OutlinedTextField.h"

#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {

class Button;
class CommonDialog;

struct InputDialogProps {
    QString title;
    QString value;
    QString suffixText;
    QString labelText;
    QString hintText;
    std::optional<QString> resetValue;
    Validator validator;
    ValidationMode autovalidateMode = ValidationMode::onInteraction;
};

// Edits one text: Submit closes with the text as typed (when it passes the
// check), Reset (shown while the text differs from the reset value) closes
// with the reset value at once.
class InputDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InputDialog)

public:
    static constexpr int kMaxLines = 5;

    explicit InputDialog(InputDialogProps props, QWidget *parent = nullptr);

    OutlinedTextField *field() const { return m_field; }
    Button *resetButton() const { return m_reset; }
    Button *submitButton() const { return m_submit; }
    CommonDialog *dialog() const { return m_dialog; }

    void submit();

private:
    void updateActions();

    InputDialogProps m_props;
    OutlinedTextField *m_field;
    Form *m_form;
    Button *m_reset = nullptr;
    Button *m_submit;
    CommonDialog *m_dialog;
};

} // namespace vantrel::ui::kit
