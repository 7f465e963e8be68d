#pragma once

#include "panel/desktop/DesktopUrlOpener.h"
#include "panel/desktop/PanelImageCache.h"
#include "panel/net/NetworkImageFetcher.h"
#include "panel/state/ShopNotifier.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <memory>

namespace vantrel::app {
class ClientGraph;
}

namespace vantrel::ui::panel {

// The panel screens' share of the program that the graph does not make: the image cache with
// its downloader, the system's link handler and the two pending plan ids. Made once beside the
// graph, before the first panel screen, and kept until the last one is gone.
class PanelScreenParts final {
public:
    // Images are cached under the program's home folder.
    explicit PanelScreenParts(app::ClientGraph &graph);
    PanelScreenParts(const PanelScreenParts &) = delete;
    PanelScreenParts &operator=(const PanelScreenParts &) = delete;

    // The graph must have completed its load (the panel client exists from then on).
    PanelScreenContext context(kit::SnackBarHost &snackBars);

    vantrel::panel::PanelImageCache &imageCache() { return *m_imageCache; }
    vantrel::panel::PendingRenewPlanIdNotifier &pendingRenewPlanId() { return m_pendingRenew; }
    vantrel::panel::PendingResetPlanIdNotifier &pendingResetPlanId() { return m_pendingReset; }

private:
    app::ClientGraph &m_graph;
    vantrel::panel::NetworkImageFetcher m_fetcher;
    std::unique_ptr<vantrel::panel::PanelImageCache> m_imageCache;
    vantrel::panel::DesktopUrlOpener m_urlOpener;
    vantrel::panel::PendingRenewPlanIdNotifier m_pendingRenew;
    vantrel::panel::PendingResetPlanIdNotifier m_pendingReset;
};

} // namespace vantrel::ui::panel
