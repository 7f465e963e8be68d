#include "ui/kit/overlay/AddDialog.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"

#include <QVBoxLayout>

namespace vantrel::ui::kit {

namespace {

// The caller's check first; an empty text is refused only when that check
// found nothing.
Validator withEmptyCheck(Validator own, std::function<QString()> emptyName)
{
    return [own = std::move(own), emptyName = std::move(emptyName)](
               const QString &text) -> std::optional<QString> {
        if (own) {
            if (std::optional<QString> error = own(text)) {
                return error;
            }
        }
        if (text.isEmpty()) {
            return i18n::appLocalizations().emptyTip(emptyName());
        }
        return std::nullopt;
    };
}

} // namespace

AddDialog::AddDialog(const QString &title, std::optional<Field> keyField, Field valueField, QWidget *parent)
    : QWidget(parent)
    , m_value(new OutlinedTextField(valueField.label))
    , m_form(new Form(ValidationMode::onInteraction, this))
    , m_confirm(new Button(ButtonKind::text, QString()))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(16);
    if (keyField) {
        m_key = new OutlinedTextField(keyField->label);
        m_key->setLineRange(1, kMaxLines);
        m_key->setText(keyField->value);
        m_key->setValidator(
            withEmptyCheck(keyField->validator, [] { return i18n::appLocalizations().key(); }));
        m_form->addField(m_key);
        column->addWidget(m_key);
    }
    m_value->setLineRange(1, kMaxLines);
    m_value->setText(valueField.value);
    m_value->setValidator(
        withEmptyCheck(valueField.validator, [] { return i18n::appLocalizations().value(); }));
    m_form->addField(m_value);
    column->addWidget(m_value);
    m_form->setOnSubmit([this] { submit(); });

    i18n::bindText(m_confirm, [](const i18n::AppLocalizations &l) { return l.confirm(); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { submit(); });
    auto *dialog = new CommonDialog(title, content, {m_confirm}, std::nullopt, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
}

void AddDialog::submit()
{
    if (!m_form->validate()) {
        return;
    }
    if (m_key != nullptr) {
        Navigator::closeRouteOf(this, std::any(KeyValue {m_key->text(), m_value->text()}));
        return;
    }
    Navigator::closeRouteOf(this, std::any(m_value->text()));
}

} // namespace vantrel::ui::kit
