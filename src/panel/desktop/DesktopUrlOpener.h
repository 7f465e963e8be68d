#pragma once

#include "panel/records/PanelDisplay.h"

namespace vantrel::panel {

// Hands URLs to the desktop's handler (browser, mail program).
class DesktopUrlOpener final : public ExternalUrlOpener {
public:
    bool canOpen(const QUrl &url) override;
    bool open(const QUrl &url) override;
};

} // namespace vantrel::panel
