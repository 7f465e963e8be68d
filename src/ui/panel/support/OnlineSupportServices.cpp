/*
 * Keeps one services object per session control in a process-wide table, so a chat's web session
 * can outlive the page that shows it. Lookup creates a missing entry with the default backend and
 * storage folder, while installing replaces an existing one. The table owns its entries until they
 * are released.
 */
#include "ui/panel/support/OnlineSupportServices.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>

namespace vantrel::ui::panel {

namespace {

using Registry = QHash<const vantrel::panel::OnlineSupportSessionControl *, OnlineSupportServices *>;

Registry &registry()
{
    // Never destroyed: at process exit the application object and the control are gone, and a
    // web view must not be torn down after them.
    static auto *entries = new Registry();
    return *entries;
}

QString defaultStorageDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("support-chat"));
}

} // namespace

// The backend is copied for later session creation before the probe takes the original by move, so
// m_backend must be declared ahead of m_probe.
OnlineSupportServices::OnlineSupportServices(vantrel::panel::OnlineSupportSessionControl &control,
    SupportWebBackendSource backend, QString storageDirectory)
    : m_control(control)
    , m_backend(backend)
    , m_storageDirectory(std::move(storageDirectory))
    , m_probe(std::move(backend))
{
}

OnlineSupportServices::~OnlineSupportServices() = default;

OnlineSupportServices &OnlineSupportServices::of(vantrel::panel::OnlineSupportSessionControl &control)
{
    if (OnlineSupportServices *found = registry().value(&control)) {
        return *found;
    }
    return install(control, supportWebModuleSource(), defaultStorageDirectory());
}

OnlineSupportServices &OnlineSupportServices::install(vantrel::panel::OnlineSupportSessionControl &control,
    SupportWebBackendSource backend, QString storageDirectory)
{
    // Inserting over an existing key would leak the old object; releasing it first also
    // invalidates references handed out earlier.
    release(control);
    auto *services = new OnlineSupportServices(control, std::move(backend), std::move(storageDirectory));
    registry().insert(&control, services);
    return *services;
}

void OnlineSupportServices::release(vantrel::panel::OnlineSupportSessionControl &control)
{
    // An unknown control yields null from take, making the delete a no-op.
    delete registry().take(&control);
}

OnlineSupportWebViewSession &OnlineSupportServices::session()
{
    // Built on first use; later calls return the same session.
    if (!m_session) {
        m_session = std::make_unique<OnlineSupportWebViewSession>(m_control, m_backend, m_storageDirectory);
    }
    return *m_session;
}

} // namespace vantrel::ui::panel
