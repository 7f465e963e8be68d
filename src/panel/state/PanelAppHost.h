#pragma once

#include "model/Profile.h"

#include <QString>

#include <QCoroTask>

namespace vantrel::panel {

// What the account state and the managed profile need of the application controller, which sits
// above the panel client: the profile road and the proxy switch. The owner passes an adapter over
// the controller in use.
class PanelAppHost {
public:
    virtual ~PanelAppHost() = default;

    // Starts or stops the proxy.
    virtual QCoro::Task<void> updateStatus(bool isStart) = 0;
    // Downloads a new profile from the URL and adds it. Fails when the profile could not be added.
    virtual QCoro::Task<void> addProfileFormURL(QString url, bool preventNavigation) = 0;
    // Downloads and stores the profile. Fails when the download fails.
    virtual QCoro::Task<void> updateProfile(model::Profile profile) = 0;
    virtual QCoro::Task<void> deleteProfile(QString id) = 0;
    // Replaces the stored profile with the same id, or adds it.
    virtual void setProfile(const model::Profile &profile) = 0;
    virtual void applyProfileDebounce(bool silence) = 0;
    // The profile's file is on disk.
    virtual bool profileFileExists(const QString &id) const = 0;
};

} // namespace vantrel::panel
