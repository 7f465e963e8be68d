#pragma once

#include "ui/panel/support/OnlineSupportEmbedProbe.h"
#include "ui/panel/support/OnlineSupportWebViewSession.h"

#include <memory>

namespace vantrel::panel {
class OnlineSupportSessionControl;
}

namespace vantrel::ui::panel {

// The chat's process-wide parts beside the sign-out bridge: the engine, its probe, the session
// (made by the first chat) and whether a chat sheet is being shown.
class OnlineSupportServices final {
public:
    OnlineSupportServices(vantrel::panel::OnlineSupportSessionControl &control,
        SupportWebBackendSource backend, QString storageDirectory);
    ~OnlineSupportServices();
    OnlineSupportServices(const OnlineSupportServices &) = delete;
    OnlineSupportServices &operator=(const OnlineSupportServices &) = delete;

    // The parts that belong to `control`: the engine's module next to the executable and
    // storage in the client's data directory, unless install() came first.
    static OnlineSupportServices &of(vantrel::panel::OnlineSupportSessionControl &control);
    // Replaces the parts of `control` (tests choose the engine and the storage).
    static OnlineSupportServices &install(vantrel::panel::OnlineSupportSessionControl &control,
        SupportWebBackendSource backend, QString storageDirectory);
    // Ends the parts of `control`, its web view included; before the control itself ends.
    static void release(vantrel::panel::OnlineSupportSessionControl &control);

    OnlineSupportEmbedProbe &probe() { return m_probe; }
    // Made on first use.
    OnlineSupportWebViewSession &session();
    bool hasSession() const { return m_session != nullptr; }

    bool opening = false;

private:
    vantrel::panel::OnlineSupportSessionControl &m_control;
    SupportWebBackendSource m_backend;
    QString m_storageDirectory;
    OnlineSupportEmbedProbe m_probe;
    std::unique_ptr<OnlineSupportWebViewSession> m_session;
};

} // namespace vantrel::ui::panel
