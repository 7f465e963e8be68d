#pragma once

#include "async/Lifetime.h"
#include "async/SingleFlight.h"
#include "panel/records/PanelRecords.h"
#include "state/State.h"
#include "state/Store.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QObject;

namespace vantrel::panel {

class CommerceRepository;

struct ShopState {
    bool isLoading = false;
    QList<Plan> plans;
    std::optional<QString> error;

    bool operator==(const ShopState &) const = default;
};

// The shop's plan list. A failed load keeps the plans of the last success on screen.
class ShopNotifier final {
public:
    explicit ShopNotifier(CommerceRepository &commerce);
    ShopNotifier(const ShopNotifier &) = delete;
    ShopNotifier &operator=(const ShopNotifier &) = delete;

    const ShopState &state() const { return m_store.get(); }
    state::Subscription listen(QObject *context, state::Listener<ShopState> function,
        state::Delivery delivery = state::Delivery::OnChange);

    // Never fails: a failure ends as the state's error text. A call while a load runs joins
    // that load, so an earlier answer can neither end a later load's spinner nor win over it.
    QCoro::Task<void> fetchPlans();

private:
    QCoro::Task<bool> loadPlans();

    CommerceRepository &m_commerce;
    state::Store<ShopState> m_store;
    std::shared_ptr<state::State<ShopState, ShopState>> m_container;
    async::SingleFlight<int, bool> m_loading;
    // Last: it ends first, so plans that arrive later leave this notifier alone.
    async::Lifetime m_lifetime;
};

// A plan id carried from the subscription card to the shop, which opens the purchase sheet for it
// and clears it. One for renewing, one for resetting the traffic.
class PendingPlanIdNotifier final {
public:
    PendingPlanIdNotifier();
    PendingPlanIdNotifier(const PendingPlanIdNotifier &) = delete;
    PendingPlanIdNotifier &operator=(const PendingPlanIdNotifier &) = delete;

    std::optional<qint64> state() const { return m_store.get(); }
    void set(std::optional<qint64> planId) { m_container->set(planId); }
    state::Subscription listen(QObject *context, state::Listener<std::optional<qint64>> function,
        state::Delivery delivery = state::Delivery::OnChange);

private:
    state::Store<std::optional<qint64>> m_store;
    std::shared_ptr<state::State<std::optional<qint64>, std::optional<qint64>>> m_container;
};

using PendingRenewPlanIdNotifier = PendingPlanIdNotifier;
using PendingResetPlanIdNotifier = PendingPlanIdNotifier;

} // namespace vantrel::panel
