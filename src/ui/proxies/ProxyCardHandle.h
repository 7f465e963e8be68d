#pragma once

#include "model/CommonRecords.h"
#include "model/Enums.h"
#include "state/Listeners.h"
#include "ui/proxies/ProxyCardPainter.h"
#include "viewstate/ConfigViewStates.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::viewstate {
class ProxyGroupViewStates;
} // namespace vantrel::viewstate

namespace vantrel::ui::proxies {

// The derived values one painted card watches while it is in view; letting
// go of the handle ends them. The grid and the list keep one per card in
// view only, so a delay result wakes nothing but the card that shows it.
struct ProxyCardHandle {
    viewstate::DerivedHandle<std::optional<qint64>> delay;
    viewstate::DerivedHandle<QString> desc;
    state::ScopedSubscription delaySubscription;
    state::ScopedSubscription descSubscription;

    // What the card shows now.
    ProxyCardContent content(const model::Proxy &proxy, const std::optional<QString> &selected,
        const std::optional<QString> &pinned, bool computed) const;
};

using DelayChanged = std::function<void(const std::optional<qint64> *previous)>;

// Watches a card's delay (and, for the expanded card, its description line)
// under `context`; the callbacks run on each change.
std::shared_ptr<ProxyCardHandle> watchProxyCard(viewstate::ProxyGroupViewStates &views, QObject *context,
    const model::Proxy &proxy, const std::optional<QString> &testUrl, model::ProxyCardType cardType,
    DelayChanged onDelay, std::function<void()> onDesc);

} // namespace vantrel::ui::proxies
