#pragma once

#include "model/Profile.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::profiles {

// The name a profile goes by on screen: its label, else its id.
QString shownName(const model::Profile &profile);

// The file name an export suggests: the last path part of the shown name,
// since a label may hold either kind of slash; the id when nothing is left.
QString exportFileName(const model::Profile &profile);

// One line of the sync-all failure report.
QString syncErrorLine(const model::Profile &profile, const QString &error);

// Downloads one subscription with its card showing progress. A failure
// clears the updating flag of the stored profile only, found by id, so a
// profile deleted or renamed meanwhile stays as the user left it; the
// failure is then passed on. A file profile is left alone.
QCoro::Task<void> syncProfile(app::AppController &controller, model::Profile profile);

// Downloads every subscription of the stored list at once and waits for
// all of them; the failure lines come back in list order.
QCoro::Task<QStringList> syncAllProfiles(app::AppController &controller);

} // namespace vantrel::ui::profiles
