// The start-up clean-up of what no profile owns, and the imports it waits for.
#include "app/CoreOwner.h"

#include "app/CoreOwnerParts.h"
#include "async/RunOnWorker.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vantrel::app {

namespace {

// Direct entries of the profiles folder (never anything under a "providers" path) and of the
// providers root: the candidates of the clean-up.
QStringList listStoreEntries(QString profilesDir, QString providersRoot)
{
    QStringList entries;
    const auto filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    if (QFileInfo::exists(profilesDir)) {
        for (const QFileInfo &entry : QDir(profilesDir).entryInfoList(filters)) {
            if (!entry.absoluteFilePath().contains(QLatin1String("providers"))) {
                entries.append(entry.absoluteFilePath());
            }
        }
    }
    if (QFileInfo::exists(providersRoot)) {
        for (const QFileInfo &entry : QDir(providersRoot).entryInfoList(filters)) {
            entries.append(entry.absoluteFilePath());
        }
    }
    return entries;
}

} // namespace

// ---- import holds

CoreOwner::ImportHold::ImportHold(CoreOwner &owner)
    : m_alive(owner.m_alive)
    , m_owner(&owner)
{
    ++owner.m_imports;
}

CoreOwner::ImportHold::~ImportHold()
{
    const auto alive = m_alive.lock();
    if (!alive || !*alive) {
        return;
    }
    if (--m_owner->m_imports == 0 && m_owner->m_cleanUpAsked) {
        m_owner->settleLater();
    }
}

// ---- the clean-up

void CoreOwner::cleanUpStore()
{
    m_cleanUpAsked = true;
}

QCoro::Task<void> CoreOwner::cleanUp()
{
    m_cleanUpAsked = false;
    const auto alive = m_alive;
    const std::uint64_t generation = m_coreGeneration;
    // A file written after the clean-up began belongs to something under way.
    if (!m_cleanUpBegan) {
        m_cleanUpBegan = QDateTime::currentDateTimeUtc();
    }
    const QDateTime began = *m_cleanUpBegan;
    const auto &paths = m_state.services().paths();
    auto listing = async::runOnWorker(listStoreEntries, paths.profilesPath(), paths.getProvidersRootPath());
    const QStringList entries = co_await listing;
    if (!*alive) {
        co_return;
    }
    for (const QString &entry : entries) {
        if (m_imports > 0 || !sameCore(generation) || !m_waiters.empty()) {
            // Between imports, never beside one, and never ahead of a road asked meanwhile: the
            // rest waits for the next settle.
            m_cleanUpAsked = true;
            co_return;
        }
        // Decided now, from the profiles that exist now.
        const model::Config &config = m_state.config();
        const QString id = QFileInfo(entry).completeBaseName();
        const bool owned = std::any_of(config.profiles.begin(), config.profiles.end(),
                               [&](const model::Profile &profile) { return profile.id == id; })
            || config.currentProfileId == id;
        const QFileInfo info(entry);
        if (owned || !info.exists() || info.lastModified().toUTC() >= began) {
            continue;
        }
        auto deleting = m_state.coreController().deleteFile(entry);
        const QString answer = co_await deleting;
        if (!*alive) {
            co_return;
        }
        if (!answer.isEmpty() && !sameCore(generation)) {
            // The core went during the deletion: the next core's settle carries on from here.
            m_cleanUpAsked = true;
            co_return;
        }
        if (!answer.isEmpty()) {
            m_state.services().print().log(
                QStringLiteral("Profile clean-up stopped: ") + answer, model::LogLevel::warning);
            co_return;
        }
    }
}

} // namespace vantrel::app
