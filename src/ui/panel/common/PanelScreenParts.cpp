/*
 * Gathers what a panel screen needs into one context: services taken from the client graph, plus
 * the parts owned here.
 */
#include "ui/panel/common/PanelScreenParts.h"

#include "app/ClientGraph.h"

#include <QDir>

namespace vantrel::ui::panel {

// m_fetcher is declared before m_imageCache, so it already exists when the cache is built with it
// and is destroyed after it.
PanelScreenParts::PanelScreenParts(app::ClientGraph &graph)
    : m_graph(graph)
    , m_imageCache(std::make_unique<vantrel::panel::PanelImageCache>(
          QDir(graph.paths().homeDirPath()).filePath(QStringLiteral("panel_images")), m_fetcher,
          graph.clock()))
{
}

PanelScreenContext PanelScreenParts::context(kit::SnackBarHost &snackBars)
{
    return PanelScreenContext {m_graph.panelConfig(), m_graph.user(), m_graph.shop(), m_graph.notices(),
        m_pendingRenew, m_pendingReset, m_graph.commerce(), m_graph.panelStorage(), *m_imageCache,
        m_urlOpener, m_graph.support(), m_graph.controller(), m_graph.root(), m_graph.clock(), snackBars};
}

} // namespace vantrel::ui::panel
