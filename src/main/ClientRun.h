#pragma once

#include "app/ClientGraph.h"
#include "app/StartupTimeline.h"
#include "i18n/LocaleId.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::ui::shell {
class Application;
}

namespace vantrel::client {

struct ClientRunOptions {
    // Save the window once the client has started, then end it.
    QString screenshotPath {};
    // Where the panel's remote configuration is looked up; empty: the built-in list.
    panel::ConfigService::SourceReader configSources {};
    // How the client ends the process; empty: the event loop's exit, or std::exit before it runs.
    std::function<void(int code)> exitProcess {};
    // The program entry's milestones, made before the application object; none: not timed.
    app::StartupTimeline *timeline = nullptr;
};

// The text of a start-up failure `why` (a message name, alone or before ": " and a detail): for
// the user, in the language chosen or else in `system`, the language the system shows; otherwise,
// for standard error, in English.
QString startFailureText(
    const QString &why, bool forTheUser, const i18n::LocaleId &system = i18n::LocaleId::systemDisplay());

// One running client: the single-instance lock, the program's graph and the window over it. The
// program's entry makes one; an end-to-end test makes one inside its own process to drive the
// live widgets.
class ClientRun final {
public:
    explicit ClientRun(ClientRunOptions options = {});
    ~ClientRun();
    ClientRun(const ClientRun &) = delete;
    ClientRun &operator=(const ClientRun &) = delete;

    // Takes the data folder and the lock. An exit code when this process is done: a running
    // client took over (0) or the folder or lock cannot be used (1).
    std::optional<int> claim();
    // Loads the configuration and shows the window; the controller starts after its first frame.
    void start();

    app::ClientGraph &graph();
    // Null until the configuration has loaded.
    ui::shell::Application *shell();

    struct Parts;

private:
    std::unique_ptr<Parts> m_parts;
};

} // namespace vantrel::client
