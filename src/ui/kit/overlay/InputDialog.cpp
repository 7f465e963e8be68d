#include "ui/kit/overlay/InputDialog.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"

#include <QVBoxLayout>

namespace vantrel::ui::kit {

InputDialog::InputDialog(InputDialogProps props, QWidget *parent)
    : QWidget(parent)
    , m_props(std::move(props))
    , m_field(new OutlinedTextField(m_props.labelText))
    , m_form(new Form(m_props.autovalidateMode, this))
    , m_submit(new Button(ButtonKind::text, QString()))
{
    // A long address shows whole, wrapped over up to five lines; Enter still submits.
    m_field->setLineRange(1, kMaxLines);
    m_field->setText(m_props.value);
    m_field->setHint(m_props.hintText);
    m_field->setSuffixText(m_props.suffixText);
    if (m_props.validator) {
        m_field->setValidator(m_props.validator);
    }
    m_form->addField(m_field);
    m_form->setOnSubmit([this] { submit(); });
    i18n::bindText(m_submit, [](const i18n::AppLocalizations &l) { return l.submit(); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });

    QList<QWidget *> actions;
    if (m_props.resetValue) {
        m_reset = new Button(ButtonKind::text, QString());
        i18n::bindText(m_reset, [](const i18n::AppLocalizations &l) { return l.reset(); });
        // Closes with the reset value as it is; the field is not filled
        // first.
        connect(m_reset, &QAbstractButton::clicked, this,
            [this] { Navigator::closeRouteOf(this, std::any(*m_props.resetValue)); });
        actions.append(m_reset);
    }
    actions.append(m_submit);
    connect(m_field, &OutlinedTextField::textEdited, this, [this] { updateActions(); });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_field);
    m_dialog = new CommonDialog(m_props.title, content, actions, std::nullopt, this);
    m_dialog->setActionSpacing(4);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    updateActions();
}

void InputDialog::updateActions()
{
    if (m_reset != nullptr) {
        m_reset->setVisible(m_field->text() != *m_props.resetValue);
    }
}

void InputDialog::submit()
{
    if (!m_form->validate()) {
        return;
    }
    // The text goes back exactly as typed, spaces included.
    Navigator::closeRouteOf(this, std::any(m_field->text()));
}

} // namespace vantrel::ui::kit
