#pragma once

#include "ui/panel/support/SupportWebBackend.h"

#include <QObject>
#include <QPointer>

class QWebEngineProfile;

namespace vantrel::ui::panel {

// The chat's web engine: views on one named profile whose cookies, storage and cache live in the
// client's data directory.
class WebEngineSupportBackend final : public QObject, public SupportWebBackend {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VANTREL_SUPPORT_WEB_BACKEND_IID)
    Q_INTERFACES(vantrel::ui::panel::SupportWebBackend)
    Q_DISABLE_COPY_MOVE(WebEngineSupportBackend)

public:
    WebEngineSupportBackend() = default;
    ~WebEngineSupportBackend() override;

    QString engineVersion() const override;
    std::unique_ptr<SupportWebView> createView(const QString &storageDirectory) override;

private:
    QWebEngineProfile *profile(const QString &storageDirectory);

    QPointer<QWebEngineProfile> m_profile;
};

} // namespace vantrel::ui::panel
