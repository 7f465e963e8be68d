/*
 * Builds the function that gives the host race a new HTTP client on each call, plain without a
 * proxy URL and tied to that proxy otherwise. It holds the clock by reference, so the clock must
 * outlive it.
 */
#include "panel/routing/RaceClientFactory.h"

#include "panel/net/PanelProxyHttpClientFactory.h"
#include "panel/records/PanelProxyEndpoint.h"
#include "platform/http/HttpClient.h"

namespace vantrel::panel {

DomainRacingService::ClientFactory makeRaceClientFactory(async::Clock &clock)
{
    return [&clock](const std::optional<QString> &proxyUrl) -> std::unique_ptr<platform::http::HttpClient> {
        if (!proxyUrl) {
            return platform::http::createRawHttpClient(clock);
        }
        const auto endpoint = PanelProxyEndpoint::parse(proxyUrl);
        if (!endpoint) {
            return nullptr;
        }
        platform::http::ClientOptions options;
        options.route = platform::http::Route::direct;
        // An endpoint that parsed can still be refused here; that too ends as null, not as an
        // exception.
        try {
            options.proxy = PanelProxyHttpClientFactory::networkProxyFor(*endpoint);
        } catch (const PanelProxyHttpClientFactory::EndpointError &) {
            return nullptr;
        }
        return std::make_unique<platform::http::HttpClient>(clock, std::move(options));
    };
}

} // namespace vantrel::panel
