#include "ui/shell/UnaskedParts.h"

// The route's header holds its host only as a declared class.
#include <QWidget>

namespace vantrel::ui::shell {

QList<kit::UnaskedPart> unaskedParts()
{
    return {
        {QStringLiteral("searchField"),
            QStringLiteral(
                "a page's search filters what it shows; typed again in a moment, it makes nothing")},
        {QStringLiteral("changePasswordPage"),
            QStringLiteral("passwords are typed again in a moment, are never offered for copying, and an "
                           "accepted change closes the page itself")},
    };
}

} // namespace vantrel::ui::shell
