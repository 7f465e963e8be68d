#pragma once

#include "model/CommonRecords.h"
#include "model/Enums.h"

#include <QString>

#include <optional>

namespace vantrel::app {
class AppController;
} // namespace vantrel::app

namespace vantrel::ui::proxies {

// A tap on a proxy card: stores the choice in the current profile at once
// and sends it to the core after the debounce. A group the core chooses for
// takes a tap on its pinned proxy as "un-pin"; a group that cannot be chosen
// in only shows why.
void chooseProxy(app::AppController &controller, const QString &groupName, model::GroupType groupType,
    const QString &proxyName);

// The tap on a card's delay indicator: tests the proxy that the card's proxy
// really leads to.
void testProxyDelay(
    app::AppController &controller, const model::Proxy &proxy, const std::optional<QString> &testUrl);

} // namespace vantrel::ui::proxies
