/*
 * Sets a label's font and text colour from the current theme and again whenever its listener
 * reports a change.
 */
#include "ui/settings/ThemeText.h"

#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QLabel>

#include <memory>

namespace vantrel::ui::settings {

void followTextStyle(QLabel *label, kit::TextRole role, std::optional<colour::Role> colour)
{
    // The callback needs the listener, which is created after it, so both share this slot. It is
    // null until the assignment below, and the fallback theme covers a call before then.
    auto listener = std::make_shared<kit::ThemeListener *>(nullptr);
    auto apply = [label, listener, role, colour] {
        const kit::Theme &theme = *listener != nullptr ? (*listener)->theme() : kit::fallbackTheme();
        label->setFont(theme.text[role].font());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.color(colour.value_or(colour::Role::onSurface)));
        label->setPalette(palette);
    };
    *listener = new kit::ThemeListener(label, apply);
    apply();
}

} // namespace vantrel::ui::settings
