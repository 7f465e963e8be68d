#pragma once

#include <QString>
#include <QValidator>

#include <optional>

namespace vantrel::i18n {
class AppLocalizations;
}

namespace vantrel::panel {

// The panel's rule for every password field: at least 8 characters (UTF-16 code units). The error
// text, or none when the value is acceptable; an empty value gives `emptyMessage`, else the
// localised request to enter a password.
std::optional<QString> validatePanelPasswordInput(const i18n::AppLocalizations &texts,
    const std::optional<QString> &value, const std::optional<QString> &emptyMessage = std::nullopt);

// The text without any whitespace, which no panel password may contain.
QString withoutPasswordWhitespace(const QString &text);

// The input filter of the password fields: whatever is typed or pasted loses its whitespace.
class PanelPasswordWhitespaceFormatter final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override;
};

} // namespace vantrel::panel
