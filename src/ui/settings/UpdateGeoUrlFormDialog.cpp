#include "ui/settings/UpdateGeoUrlFormDialog.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"

#include <QVBoxLayout>

#include <any>

namespace vantrel::ui::settings {

UpdateGeoUrlFormDialog::UpdateGeoUrlFormDialog(
    const QString &title, const QString &url, const std::optional<QString> &defaultValue, QWidget *parent)
    : QWidget(parent)
    , m_defaultValue(defaultValue)
    , m_field(new kit::OutlinedTextField)
    , m_submit(new kit::Button(kit::ButtonKind::text, QString()))
{
    setObjectName(QStringLiteral("updateGeoUrlFormDialog"));
    // A long address shows whole over up to five lines; Enter starts a line
    // and only Submit closes the dialog.
    m_field->setLineRange(1, 5);
    m_field->setEnterStartsNewLine(true);
    m_field->setText(url);
    QList<QWidget *> actions;
    // Decided once, from the address the dialog opens with: typing does not
    // bring the button or take it away.
    if (m_defaultValue && url != *m_defaultValue) {
        m_reset = new kit::Button(kit::ButtonKind::text, QString());
        i18n::bindText(m_reset, [](const i18n::AppLocalizations &l) { return l.reset(); });
        connect(m_reset, &QAbstractButton::clicked, this, [this] { handleReset(); });
        actions.append(m_reset);
    }
    i18n::bindText(m_submit, [](const i18n::AppLocalizations &l) { return l.submit(); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { handleUpdate(); });
    actions.append(m_submit);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_field);
    m_dialog = new kit::CommonDialog(title, content, actions, std::nullopt, this);
    m_dialog->setActionSpacing(4);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    setFocusProxy(m_field);
}

void UpdateGeoUrlFormDialog::handleUpdate()
{
    const QString text = m_field->text();
    if (text.isEmpty()) {
        return;
    }
    kit::Navigator::closeRouteOf(this, std::any(text));
}

void UpdateGeoUrlFormDialog::handleReset()
{
    if (m_defaultValue) {
        kit::Navigator::closeRouteOf(this, std::any(*m_defaultValue));
    }
}

} // namespace vantrel::ui::settings
