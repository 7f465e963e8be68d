#pragma once

#include "async/Clock.h"
#include "platform/AppPath.h"
#include "platform/CommonPrint.h"
#include "platform/DesktopPrefsStore.h"
#include "platform/DiagnosticLogService.h"
#include "platform/Preferences.h"
#include "protect/DataProtector.h"

#include <memory>

namespace vantrel::app {

// The composition root: the one place that creates the process's services
// and hands each the others it needs. Libraries never reach for a global;
// tests build their own services the same way, on their own folders and
// clocks. The global state of later start-up steps grows here.
class AppServices final {
public:
    // `paths` decides every file location, the protection key included, so a
    // test or a second profile of the program never mixes folders.
    AppServices(async::Clock &clock, platform::AppPath paths);
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    async::Clock &clock() { return m_clock; }
    platform::AppPath &paths() { return m_paths; }
    platform::DiagnosticLogService &diagnosticLog() { return m_diagnosticLog; }
    protect::DataProtector &protector() { return *m_protector; }
    platform::DesktopPrefsStore &prefsStore() { return m_prefsStore; }
    platform::Preferences &preferences() { return m_preferences; }
    platform::CommonPrint &print() { return m_print; }

private:
    async::Clock &m_clock;
    platform::AppPath m_paths;
    platform::DiagnosticLogService m_diagnosticLog;
    std::unique_ptr<protect::DataProtector> m_protector;
    platform::DesktopPrefsStore m_prefsStore;
    platform::Preferences m_preferences;
    platform::CommonPrint m_print;
};

} // namespace vantrel::app
