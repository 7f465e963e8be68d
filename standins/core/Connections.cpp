/*
 * Keeps a table of open connections under increasing integer keys and adds up their bytes, both
 * per connection and in two running sums: everything, and proxied routes alone. An entry lives
 * from add() to remove(); the closing calls run the callback stored with it and leave the erasing
 * to the session.
 */
#include "Connections.h"

#include <random>
#include <vector>

namespace vantrel::standin {

namespace {

std::string newId()
{
    // Only needs to be unique among the live connections; a random UUID
    // shape is what the client shows and filters by.
    static std::mt19937_64 random {std::random_device {}()};
    static const char *hex = "0123456789abcdef";
    std::string id(36, '-');
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i != 8 && i != 13 && i != 18 && i != 23) {
            id[i] = hex[random() & 15u];
        }
    }
    // Position 14, just after the second dash, carries the version digit of a random UUID.
    id[14] = '4';
    return id;
}

} // namespace

Connections::Key Connections::add(Json metadata, const Route &route, std::function<void()> close)
{
    const Key key = m_next++;
    m_entries.emplace(key, Entry {newId(), isoNow(), std::move(metadata), route, 0, 0, std::move(close)});
    return key;
}

void Connections::remove(Key key)
{
    m_entries.erase(key);
}

void Connections::setRemote(Key key, const std::string &address)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return;
    }
    auto &metadata = found->second.metadata;
    metadata["remoteDestination"] = address;
    // The metadata must already hold destinationIP as a string, possibly empty; on null, get_ref
    // would throw.
    if (metadata["destinationIP"].get_ref<const std::string &>().empty()) {
        metadata["destinationIP"] = address;
    }
}

// Bytes reported after the entry is gone are dropped, from the sums too.
void Connections::count(Key key, std::uint64_t up, std::uint64_t down)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return;
    }
    found->second.upload += up;
    found->second.download += down;
    m_all.up += up;
    m_all.down += down;
    if (found->second.route.proxied) {
        m_proxied.up += up;
        m_proxied.down += down;
    }
}

bool Connections::close(const std::string &id)
{
    for (auto &[key, entry] : m_entries) {
        if (entry.id == id) {
            // Closing ends the session, which removes the entry itself.
            const auto closer = entry.close;
            // The callback was copied out because erasing the entry destroys the original while it
            // runs. Returning at once also avoids stepping an invalid iterator.
            closer();
            return true;
        }
    }
    return false;
}

void Connections::closeAll()
{
    // Callbacks are gathered first, since running one may erase from the map being walked.
    std::vector<std::function<void()>> closers;
    for (const auto &[key, entry] : m_entries) {
        closers.push_back(entry.close);
    }
    for (const auto &closer : closers) {
        closer();
    }
}

Json Connections::toJson(Key key) const
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        return nullptr;
    }
    const Entry &entry = found->second;
    Json json;
    json["id"] = entry.id;
    json["metadata"] = entry.metadata;
    json["upload"] = entry.upload;
    json["download"] = entry.download;
    json["start"] = entry.start;
    json["chains"] = entry.route.chains;
    json["rule"] = entry.route.rule;
    json["rulePayload"] = entry.route.payload;
    return json;
}

Json Connections::list() const
{
    Json items = Json::array();
    for (const auto &[key, entry] : m_entries) {
        items.push_back(toJson(key));
    }
    return items;
}

Traffic Connections::sample(bool proxiedOnly)
{
    const Traffic now = proxiedOnly ? m_proxied : m_all;
    // Each sum has its own baseline: with 500 up at the last sample and 800 now, the result is 300
    // and the baseline becomes 800.
    Traffic &last = proxiedOnly ? m_sampledProxied : m_sampledAll;
    const Traffic delta {now.up - last.up, now.down - last.down};
    last = now;
    return delta;
}

Traffic Connections::total(bool proxiedOnly) const
{
    return proxiedOnly ? m_proxied : m_all;
}

void Connections::resetTotals()
{
    // Sums and baselines go to zero together; a baseline left above its sum would make the next
    // unsigned difference wrap.
    m_all = m_proxied = m_sampledAll = m_sampledProxied = Traffic {};
}

} // namespace vantrel::standin
