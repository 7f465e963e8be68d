#pragma once

#include "platform/look/PlatformLook.h"

#include <QDBusVariant>

namespace vantrel::platform {

// The desktop's settings portal on the session bus: read in full when made
// (only when a portal already runs, and never for long), then each setting it
// announces as changed.
class PortalLookSource final : public PlatformLookSource {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalLookSource)

public:
    PortalLookSource();
    ~PortalLookSource() override = default;

protected:
    SystemLook read() override;

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void readAll();

    PortalValues m_values;
};

} // namespace vantrel::platform
