#pragma once

#include "platform/desktop/LaunchEntry.h"

namespace vantrel::platform {

// A desktop-entry file in the autostart folder (normally
// ~/.config/autostart); "Hidden=true" or "X-GNOME-Autostart-enabled=false"
// is the user's switch turned off.
class XdgAutostartEntry final : public LaunchEntry {
public:
    XdgAutostartEntry(QString autostartDir, QString name = QStringLiteral("Dorvik"));

    LaunchState read() const override;
    void write(const QString &executable) override;
    void remove() override;
    QString quoted(const QString &executable) const override;

    QString filePath() const;

private:
    QString m_dir;
    QString m_name;
};

// The platform's autostart folder.
QString defaultAutostartDir();

} // namespace vantrel::platform
