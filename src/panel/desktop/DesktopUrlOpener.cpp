/*
 * Judges a URL by its form alone and leaves the opening itself to QDesktopServices.
 */
#include "panel/desktop/DesktopUrlOpener.h"

#include <QDesktopServices>

namespace vantrel::panel {

bool DesktopUrlOpener::canOpen(const QUrl &url)
{
    return url.isValid() && !url.scheme().isEmpty();
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace vantrel::panel
