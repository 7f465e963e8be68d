#pragma once

#include "Connections.h"
#include "CoreLink.h"
#include "Profile.h"
#include "ProxyServer.h"
#include "ProxySession.h"
#include "Reply.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::standin {

// The core's state and its answer to every request method the client sends.
class Core final : private SessionHost {
public:
    Core(boost::asio::io_context &io, CoreLink &link);
    ~Core() override;
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    void handle(const std::string &method, const std::string &id, const Json &data);

private:
    // Core.cpp: life cycle, listeners, traffic and connections.
    void initClash(const Json &data, const Reply &reply);
    void getIsInit(const Json &data, const Reply &reply);
    void forceGc(const Json &data, const Reply &reply);
    void getMemory(const Json &data, const Reply &reply);
    void startLog(const Json &data, const Reply &reply);
    void stopLog(const Json &data, const Reply &reply);
    void startListener(const Json &data, const Reply &reply);
    void stopListener(const Json &data, const Reply &reply);
    void getTraffic(const Json &data, const Reply &reply);
    void getTotalTraffic(const Json &data, const Reply &reply);
    void resetTraffic(const Json &data, const Reply &reply);
    void getConnections(const Json &data, const Reply &reply);
    void closeConnections(const Json &data, const Reply &reply);
    void closeConnection(const Json &data, const Reply &reply);
    void deleteFile(const Json &data, const Reply &reply);

    // CoreConfig.cpp: configurations, proxies, providers and delay tests.
    void validateConfig(const Json &data, const Reply &reply);
    void getConfig(const Json &data, const Reply &reply);
    void setupConfig(const Json &data, const Reply &reply);
    void updateConfig(const Json &data, const Reply &reply);
    void getProxies(const Json &data, const Reply &reply);
    void changeProxy(const Json &data, const Reply &reply);
    void asyncTestDelay(const Json &data, const Reply &reply);
    void getExternalProviders(const Json &data, const Reply &reply);
    void getExternalProvider(const Json &data, const Reply &reply);
    void updateExternalProvider(const Json &data, const Reply &reply);
    void sideLoadExternalProvider(const Json &data, const Reply &reply);
    void updateGeoData(const Json &data, const Reply &reply);

    boost::asio::awaitable<void> testDelay(std::string name, std::string url, int timeoutMs, Reply reply);
    Json providerJson(const ProviderInfo &provider) const;
    // The loaded configuration, or an empty one before the first.
    const Profile &loaded() const;
    // Re-opens the listeners after a change of ports while they run; the error when a
    // port cannot be opened (the listeners are then all closed).
    std::string reopenListeners();
    // Puts back the configuration a failed change replaced, with its listeners.
    void restoreListeners(std::optional<Profile> previous, bool wasListening);
    // A path a request names, when it lies inside the home directory; else BadRequest.
    std::string inHome(const std::string &text, bool followLast = true) const;

    // SessionHost
    Route routeFor(const std::string &host, std::uint16_t port) override;
    void opened(Connections::Key key) override;
    void log(std::string_view level, const std::string &text) override;

    boost::asio::io_context &m_io;
    CoreLink &m_link;
    std::string m_homeDir;
    bool m_logging = false;
    bool m_listening = false;
    std::optional<Profile> m_profile;
    std::map<std::string, std::string> m_selected;
    std::string m_testUrl;
    std::shared_ptr<Connections> m_connections;
    ProxyServer m_server;
};

} // namespace vantrel::standin
