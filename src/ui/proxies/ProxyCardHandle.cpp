/*
 * Ties one card to the derived values it shows: watchProxyCard subscribes to them, and content()
 * reads their latest state into a plain record for the painter.
 */
#include "ui/proxies/ProxyCardHandle.h"

#include "viewstate/ProxyGroupViewStates.h"

#include <utility>

namespace vantrel::ui::proxies {

ProxyCardContent ProxyCardHandle::content(const model::Proxy &proxy, const std::optional<QString> &selected,
    const std::optional<QString> &pinned, bool computed) const
{
    ProxyCardContent shown;
    shown.name = proxy.name;
    // Only expanded cards watch a description; for the others desc is null and the proxy's type is
    // shown.
    shown.detail = desc ? desc->value() : proxy.type;
    shown.delay = delay->value();
    shown.selected = selected == proxy.name;
    // An empty optional equals no name, so nothing is marked without a pin, and groups that are
    // not computed ignore it.
    shown.pinned = computed && pinned == proxy.name;
    return shown;
}

std::shared_ptr<ProxyCardHandle> watchProxyCard(viewstate::ProxyGroupViewStates &views, QObject *context,
    const model::Proxy &proxy, const std::optional<QString> &testUrl, model::ProxyCardType cardType,
    DelayChanged onDelay, std::function<void()> onDesc)
{
    auto handle = std::make_shared<ProxyCardHandle>();
    handle->delay = views.getDelayProvider(proxy.name, testUrl);
    handle->delaySubscription = handle->delay->listen(context,
        [onDelay = std::move(onDelay)](
            const std::optional<qint64> *previous, const std::optional<qint64> &) { onDelay(previous); });
    // The other card types skip this subscription, so onDesc is not called for them.
    if (cardType == model::ProxyCardType::expand) {
        handle->desc = views.getProxyDescProvider(proxy);
        handle->descSubscription = handle->desc->listen(
            context, [onDesc = std::move(onDesc)](const QString *, const QString &) { onDesc(); });
    }
    return handle;
}

} // namespace vantrel::ui::proxies
