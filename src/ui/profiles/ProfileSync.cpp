/*
 * Runs subscription downloads, keeps the stored updating flag in step with them, and builds the
 * names and report lines shown for profiles. syncAllProfiles sends each stored profile through
 * syncOneForRun, which turns an exception from syncProfile into a line of text, so one failed
 * download does not stop the others. The controller is held by reference across the waits and must
 * outlive the run.
 */
#include "ui/profiles/ProfileSync.h"

#include "app/AppController.h"
#include "i18n/Localization.h"

#include <exception>
#include <optional>
#include <vector>

namespace vantrel::ui::profiles {

namespace {

void clearUpdatingFlag(app::AppController &controller, const QString &id)
{
    // The callback edits the profile as stored now, so changes made to its other fields during the
    // download survive.
    controller.root().configStates().profilesProvider().updateProfile(id, [](const model::Profile &stored) {
        model::Profile next = stored;
        next.isUpdating = false;
        return next;
    });
}

// One task of the sync-all run: the failure line, or none.
QCoro::Task<std::optional<QString>> syncOneForRun(app::AppController &controller, model::Profile profile)
{
    std::exception_ptr failure;
    try {
        auto syncing = syncProfile(controller, profile);
        co_await std::move(syncing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return std::nullopt;
    }
    co_return syncErrorLine(profile, i18n::Localization::instance().failureText(app::errorText(failure)));
}

} // namespace

QString shownName(const model::Profile &profile)
{
    return profile.label.value_or(profile.id);
}

QString exportFileName(const model::Profile &profile)
{
    const QString name = shownName(profile);
    // lastIndexOf gives -1 when there is no slash, and mid(0) then keeps the whole name. For
    // "a/b\c" the two indexes are 1 and 3, which leaves "c"; "a/" leaves nothing and falls back to
    // the id.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const QString last = name.mid(cut + 1);
    return last.isEmpty() ? profile.id : last;
}

QString syncErrorLine(const model::Profile &profile, const QString &error)
{
    return shownName(profile) + QStringLiteral(": ") + error + QStringLiteral(" \n");
}

QCoro::Task<void> syncProfile(app::AppController &controller, model::Profile profile)
{
    if (profile.url.isEmpty()) {
        co_return;
    }
    // Two copies part here: the one stored is marked as updating, the one handed to the download
    // carries a cleared flag.
    profile.isUpdating = false;
    model::Profile marked = profile;
    marked.isUpdating = true;
    controller.setProfile(marked);
    // Taken before the move below, because the failure path still needs the id.
    const QString id = profile.id;
    std::exception_ptr failure;
    try {
        auto updating = controller.updateProfile(std::move(profile));
        co_await std::move(updating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        clearUpdatingFlag(controller, id);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<QStringList> syncAllProfiles(app::AppController &controller)
{
    const QList<model::Profile> profiles = controller.globalState().config().profiles;
    // Every task starts before the first is awaited: the downloads run side
    // by side, and awaiting them in turn keeps the report in list order.
    std::vector<QCoro::Task<std::optional<QString>>> tasks;
    tasks.reserve(static_cast<std::size_t>(profiles.size()));
    for (const model::Profile &profile : profiles) {
        tasks.push_back(syncOneForRun(controller, profile));
    }
    QStringList lines;
    for (auto &task : tasks) {
        const std::optional<QString> line = co_await std::move(task);
        if (line) {
            lines.append(*line);
        }
    }
    co_return lines;
}

} // namespace vantrel::ui::profiles
