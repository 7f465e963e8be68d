/*
 * Ties the containers of the run-time state to one AppState store. Most get a lens on a single
 * field, the families get a factory that builds a container for an argument, and the three layout
 * values form a chain from the view size: size to width, width to mode, mode to the mobile flag.
 */
#include "state/RunTimeStates.h"

namespace vantrel::state {

using model::AppState;

// Members are built in the order the header declares them, whatever the order here, so each
// derived value must stay declared after its source. The factories keep a reference to the store,
// which must therefore outlive this object.
RunTimeStates::RunTimeStates(Store<AppState> &store, async::Clock &clock)
    : m_init(store, fieldLens(&AppState::isInit))
    , m_backBlock(store, fieldLens(&AppState::backBlock))
    , m_currentPageLabel(store, fieldLens(&AppState::pageLabel))
    , m_sortNum(store, fieldLens(&AppState::sortNum))
    , m_viewSize(store, fieldLens(&AppState::viewSize))
    , m_sideWidth(store, fieldLens(&AppState::sideWidth))
    , m_groups(store, fieldLens(&AppState::groups))
    , m_checkIpNum(store, fieldLens(&AppState::checkIpNum))
    , m_systemBrightness(store, fieldLens(&AppState::brightness))
    , m_runTime(store, fieldLens(&AppState::runTime))
    , m_providers(store, fieldLens(&AppState::providers))
    , m_localIp(store, fieldLens(&AppState::localIp))
    , m_requests(store, fieldLens(&AppState::requests))
    , m_version(store, fieldLens(&AppState::version))
    , m_logs(store, fieldLens(&AppState::logs))
    , m_traffics(store, fieldLens(&AppState::traffics))
    , m_totalTraffic(store, fieldLens(&AppState::totalTraffic))
    , m_realTunEnable(store, fieldLens(&AppState::realTunEnable))
    , m_loading(store, clock)
    , m_coreStatus(store, fieldLens(&AppState::coreStatus))
    , m_query([&store](const model::QueryTag &tag) { return std::make_shared<Query>(store, tag); })
    , m_selectedItem([&store](const QString &key) { return std::make_shared<SelectedItem>(store, key); })
    , m_selectedItems([&store](const QString &key) { return std::make_shared<SelectedItems>(store, key); })
    , m_viewWidth(derive([](const QSizeF &size) -> double { return size.width(); }, m_viewSize))
    , m_viewMode(derive(&AppState::viewModeOf, m_viewWidth))
    , m_isMobileView(
          derive([](model::ViewMode mode) -> bool { return mode == model::ViewMode::mobile; }, m_viewMode))
    , m_delayDataSource(store, clock)
{
}

} // namespace vantrel::state
