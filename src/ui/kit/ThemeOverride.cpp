#include "ui/kit/ThemeOverride.h"

#include <QWidget>

namespace vantrel::ui::kit {

ThemeOverride::ThemeOverride(QWidget *root, Theme theme)
    : QObject(root)
    , m_theme(std::move(theme))
{
    setObjectName(QStringLiteral("themeOverride"));
}

void ThemeOverride::setTheme(Theme theme)
{
    if (theme == m_theme) {
        return;
    }
    m_theme = std::move(theme);
    emit themeChanged();
}

ThemeOverride *ThemeOverride::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto *found = w->findChild<ThemeOverride *>(QString(), Qt::FindDirectChildrenOnly)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace vantrel::ui::kit
