// The panel's API hosts, looked up before a settle that may hand them over.
#include "app/CoreOwner.h"

#include "app/CoreOwnerParts.h"

namespace vantrel::app {

namespace {

// How long a start or an apply waits for the panel's hosts before it settles with the last ones
// found: a cold lookup must not hold the proxy's start.
constexpr async::Duration kHostsLimit {1500};

} // namespace

QCoro::Task<void> CoreOwner::resolveHosts()
{
    const PanelLink &panel = m_state.panel();
    if (m_closed || !panel.apiHosts || (panel.offlineMode && panel.offlineMode())) {
        co_return;
    }
    // The lookup keeps what it finds even when it comes after the limit: a late answer that
    // differs is carried by a settle of its own.
    auto lookup = [](CoreOwner *owner, std::weak_ptr<bool> alive, QCoro::Task<QStringList> asking,
                      std::uint64_t asked) -> QCoro::Task<bool> {
        std::optional<QStringList> found;
        try {
            found = co_await asking;
        } catch (...) {
            // The last hosts found stay.
        }
        const auto held = alive.lock();
        if (!held || !*held || !found || asked < owner->m_hostsKept) {
            // An older lookup that ends after a newer one knows less than it.
            co_return true;
        }
        owner->m_hostsKept = asked;
        if (*found == owner->m_apiHosts) {
            co_return true;
        }
        owner->m_apiHosts = std::move(*found);
        if (owner->m_hostsLate) {
            owner->settleLater();
        }
        co_return true;
    };
    const auto alive = m_alive;
    m_hostsLate = false;
    auto bounded = async::withTimeout(m_state.clock(),
        lookup(this, m_alive, panel.apiHosts(), ++m_hostsAsked), kHostsLimit, [] { return false; });
    const bool inTime = co_await bounded;
    if (*alive && !inTime) {
        m_hostsLate = true;
    }
}

} // namespace vantrel::app
