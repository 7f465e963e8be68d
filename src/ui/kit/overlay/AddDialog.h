#pragma once

#include "ui/kit/controls/OutlinedTextField.h"

#include <QWidget>

#include <optional>
#include <utility>

namespace vantrel::ui::kit {

class Button;
class CommonDialog;

// One field of the add dialog: its label, its first text and its check.
struct Field {
    QString label;
    QString value;
    Validator validator;
};

// Enters a value, or a key and a value, for the list and map editors.
// Closes with the value text (QString), or with the pair (key, value) when
// there is a key field. An empty field is refused with "<label> cannot be
// empty".
class AddDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddDialog)

public:
    static constexpr int kMaxLines = 3;

    using KeyValue = std::pair<QString, QString>;

    AddDialog(
        const QString &title, std::optional<Field> keyField, Field valueField, QWidget *parent = nullptr);

    OutlinedTextField *keyEdit() const { return m_key; }
    OutlinedTextField *valueEdit() const { return m_value; }
    Button *confirmButton() const { return m_confirm; }

    void submit();

private:
    OutlinedTextField *m_key = nullptr;
    OutlinedTextField *m_value;
    Form *m_form;
    Button *m_confirm;
};

} // namespace vantrel::ui::kit
