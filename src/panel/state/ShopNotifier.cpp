/*
 * Loads the shop's plans into a state that listeners can watch, and holds a pending plan id in a
 * second one of the same build. Each notifier writes through a container laid over its whole
 * store. A load publishes the loading state first, then either the new plans or an error text.
 */
#include "panel/state/ShopNotifier.h"

#include "panel/state/CommerceRepository.h"
#include "panel/state/UserNotifier.h"

#include <utility>

namespace vantrel::panel {
namespace {

// The lens maps the root to itself, so each set replaces the stored value in one piece.
template <typename T> std::shared_ptr<state::State<T, T>> wholeStore(state::Store<T> &store)
{
    return std::make_shared<state::State<T, T>>(store,
        state::Lens<T, T> {[](const T &root) -> const T & { return root; },
            [](T &root, T value) { root = std::move(value); }});
}

} // namespace

ShopNotifier::ShopNotifier(CommerceRepository &commerce)
    : m_commerce(commerce)
    , m_container(wholeStore(m_store))
{
}

state::Subscription ShopNotifier::listen(
    QObject *context, state::Listener<ShopState> function, state::Delivery delivery)
{
    return m_container->listen(context, std::move(function), delivery);
}

QCoro::Task<void> ShopNotifier::fetchPlans()
{
    // The constant key puts all calls into one flight.
    co_await m_loading.run(0, [this] { return loadPlans(); });
}

QCoro::Task<bool> ShopNotifier::loadPlans()
{
    const async::CancellationToken alive = m_lifetime.token();
    m_container->set(ShopState {true, state().plans, std::nullopt});
    std::exception_ptr failure;
    QList<Plan> plans;
    try {
        auto fetching = m_commerce.fetchPlans();
        plans = co_await fetching;
        alive.throwIfCancelled();
    } catch (...) {
        // Checked first, so that once the notifier has ended the exception leaves here and the
        // members below are not touched.
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    if (failure) {
        m_container->set(ShopState {false, state().plans, UserNotifier::errorText(failure)});
    } else {
        m_container->set(ShopState {false, std::move(plans), std::nullopt});
    }
    co_return failure == nullptr;
}

PendingPlanIdNotifier::PendingPlanIdNotifier()
    : m_container(wholeStore(m_store))
{
}

state::Subscription PendingPlanIdNotifier::listen(
    QObject *context, state::Listener<std::optional<qint64>> function, state::Delivery delivery)
{
    return m_container->listen(context, std::move(function), delivery);
}

} // namespace vantrel::panel
