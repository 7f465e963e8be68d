/*
 * Checks a password's length to give a form its error text, and strips blanks from a field while
 * it is edited.
 */
#include "panel/state/PasswordPolicy.h"

#include "i18n/AppLocalizations.h"

namespace vantrel::panel {

std::optional<QString> validatePanelPasswordInput(const i18n::AppLocalizations &texts,
    const std::optional<QString> &value, const std::optional<QString> &emptyMessage)
{
    // A missing value and an empty one are treated alike.
    const QString text = value.value_or(QString());
    if (text.isEmpty()) {
        return emptyMessage ? *emptyMessage : texts.inputPassword();
    }
    if (text.size() < 8) {
        return texts.passwordLengthTip();
    }
    return std::nullopt;
}

QString withoutPasswordWhitespace(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar character : text) {
        if (!character.isSpace()) {
            kept.append(character);
        }
    }
    return kept;
}

// With "ab cd" and the cursor at 5, one blank lies before it, so the text becomes "abcd" and the
// cursor 4. The blanks are counted before the input is overwritten.
QValidator::State PanelPasswordWhitespaceFormatter::validate(QString &input, int &position) const
{
    // The cursor stays after the same typed character once the blanks before it are gone.
    const int removedBefore
        = int(input.left(position).size() - withoutPasswordWhitespace(input.left(position)).size());
    input = withoutPasswordWhitespace(input);
    position -= removedBefore;
    return Acceptable;
}

} // namespace vantrel::panel
