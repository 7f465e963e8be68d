#pragma once

#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {
class Button;
class CommonDialog;
class OutlinedTextField;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

// Edits the download address of one geo database. Submit closes with the
// text exactly as typed (an empty field keeps the dialog open); Reset,
// offered when the dialog opens with an address other than the default,
// closes with the default at once.
class UpdateGeoUrlFormDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateGeoUrlFormDialog)

public:
    UpdateGeoUrlFormDialog(const QString &title, const QString &url,
        const std::optional<QString> &defaultValue, QWidget *parent = nullptr);

    kit::OutlinedTextField *field() const { return m_field; }
    kit::Button *resetButton() const { return m_reset; }
    kit::Button *submitButton() const { return m_submit; }
    kit::CommonDialog *dialog() const { return m_dialog; }

private:
    void handleUpdate();
    void handleReset();

    std::optional<QString> m_defaultValue;
    kit::OutlinedTextField *m_field;
    kit::Button *m_reset = nullptr;
    kit::Button *m_submit;
    kit::CommonDialog *m_dialog;
};

} // namespace vantrel::ui::settings
