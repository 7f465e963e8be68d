// Stand-in for the provider panel: a loopback HTTP server that answers the
// panel API of either panel kind from a SQLite database in a data folder,
// serves the account's subscription, the discovery documents and a local
// payment page.
#include "HttpServer.h"
#include "Panel.h"
#include "Seed.h"

#include <boost/asio/signal_set.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>

int main(int argc, char **argv)
{
    using namespace vantrel::panel;
    Options options;
    if (const auto problem = parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "%s\n%s\n", problem->c_str(), usage().c_str());
        return 2;
    }
    try {
        // A folder made here holds password hashes, so only its owner may read
        // it; a folder given that already exists keeps its rights.
        if (std::filesystem::create_directories(options.dataDir)) {
            std::filesystem::permissions(
                options.dataDir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        }
        Database db((std::filesystem::path(options.dataDir) / "panel.sqlite3").string());
        createSchema(db);

        boost::asio::io_context io(1);
        std::unique_ptr<Panel> panel;
        HttpServer server(io, options.host, options.port,
            [&panel](const Request &request) { return panel->handle(request); });
        panel = std::make_unique<Panel>(db, options, server.port());
        for (const auto &line : seedIfEmpty(db, options, panel->now())) {
            say(line);
        }
        say(std::string("panel kind ") + (panel->xboard() ? "xboard" : "v2board") + ", data in "
            + options.dataDir);
        say("app configuration: " + panel->origin() + "/app-config.json (encrypted: /app-config.enc)");
        say("API base: " + panel->apiBase());
        // Whoever started the panel waits for this line to learn the port.
        say("listening on " + panel->origin());

        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&](const boost::system::error_code &, int) {
            server.stop();
            io.stop();
        });
        server.start();
        io.run();
        say("stopped");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "[PanelStandin] cannot run: %s\n", error.what());
        return 1;
    }
    return 0;
}
