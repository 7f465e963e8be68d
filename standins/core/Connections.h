#pragma once

#include "CoreLink.h"
#include "Profile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vantrel::standin {

struct Traffic {
    std::uint64_t up = 0;
    std::uint64_t down = 0;
};

// Live connections of the proxy listeners and the byte counts behind the
// traffic figures. Shared with the sessions, which may outlive the core's
// other parts while the process winds down.
class Connections final {
public:
    using Key = std::uint64_t;

    Key add(Json metadata, const Route &route, std::function<void()> close);
    void remove(Key key);
    void setRemote(Key key, const std::string &address);
    void count(Key key, std::uint64_t up, std::uint64_t down);

    bool close(const std::string &id);
    void closeAll();

    Json toJson(Key key) const;
    Json list() const;
    std::size_t size() const { return m_entries.size(); }

    // Since the previous sample, and since the start or the last reset;
    // `proxiedOnly` leaves out connections that went out direct by rule.
    Traffic sample(bool proxiedOnly);
    Traffic total(bool proxiedOnly) const;
    void resetTotals();

private:
    struct Entry {
        std::string id;
        std::string start;
        Json metadata;
        Route route;
        std::uint64_t upload = 0;
        std::uint64_t download = 0;
        std::function<void()> close;
    };

    std::map<Key, Entry> m_entries;
    Key m_next = 1;
    Traffic m_all;
    Traffic m_proxied;
    Traffic m_sampledAll;
    Traffic m_sampledProxied;
};

} // namespace vantrel::standin
