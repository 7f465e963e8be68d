/*
 * Turns taps on a proxy card into a stored choice or a delay test, leaving the work itself to the
 * controller.
 */
#include "ui/proxies/ProxyChoice.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"

namespace vantrel::ui::proxies {

void chooseProxy(app::AppController &controller, const QString &groupName, model::GroupType groupType,
    const QString &proxyName)
{
    const bool computed = model::isComputedSelected(groupType);
    if (groupType != model::GroupType::Selector && !computed) {
        controller.globalState().showNotifier(i18n::appLocalizations().notSelectedTip());
        return;
    }
    QString target = proxyName;
    // Only a computed group un-pins: with "A" pinned there, a tap on A sends an empty name and a
    // tap on B sends "B". A Selector group sends the tapped name even when it is already chosen.
    if (computed && controller.currentSelectedMap().value(groupName) == target) {
        target.clear(); // hands the group back to the core's own choice
    }
    controller.updateCurrentSelectedMap(groupName, target);
    controller.changeProxyDebounce(groupName, target);
}

void testProxyDelay(
    app::AppController &controller, const model::Proxy &proxy, const std::optional<QString> &testUrl)
{
    // The test is started and not awaited, so the tap returns before the result is in.
    async::detach(controller.proxyDelayTester().proxyDelayTest(proxy, testUrl));
}

} // namespace vantrel::ui::proxies
