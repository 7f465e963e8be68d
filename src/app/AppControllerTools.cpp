// The about page's actions: the user's own update check and the masked
// diagnostic export, and the values that export masks.
#include "app/AppController.h"

#include "async/RunOnWorker.h"
#include "i18n/AppLocalizations.h"
#include "panel/routing/ConfigState.h"
#include "panel/state/UserState.h"
#include "platform/DiagnosticLogService.h"
#include "platform/http/Request.h"
#include "runtime/builder/LandingProxy.h"

#include <QSaveFile>

#include <stdexcept>
#include <utility>

namespace vantrel::app {

namespace {

// QSaveFile writes to a temporary file and replaces the target only in commit(). The checks
// short-circuit, so a failed open or a short write never reaches commit(), and a file already at
// the path keeps its old content. Each failure becomes an exception carrying the file's error
// text.
void writeArchiveFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
}

} // namespace

QCoro::Task<void> AppController::checkUpdate()
{
    // The controller can be destroyed while a co_await is suspended. The QPointer then turns null,
    // so it is tested after the wait and before any member is used again.
    const QPointer<AppController> self(this);
    const auto texts = i18n::appLocalizations();
    const std::optional<QString> url = m_shell.updateUrl ? m_shell.updateUrl() : std::nullopt;
    platform::http::Request *request = m_shell.request;
    // The lambda captures the request pointer and the URL by value instead of this, so its body
    // reads no controller member once the wait has begun.
    auto checking = safeRun(
        [request, url]() -> QCoro::Task<platform::http::UpdateCheck> {
            // A null request returns a failed check instead of throwing, so its own text reaches
            // checkUpdateResultHandle rather than the generic one used when the optional is empty.
            if (request == nullptr) {
                co_return platform::http::UpdateCheck::failed(QStringLiteral("no request service"));
            }
            auto asking = request->checkForUpdate(url);
            platform::http::UpdateCheck answer = co_await asking;
            co_return answer;
        },
        texts.checkUpdate(), true);
    std::optional<platform::http::UpdateCheck> check = co_await checking;
    if (!self) {
        co_return;
    }
    // A check that threw has been reported; it still ends in the failed-request message rather
    // than in silence.
    auto handling = checkUpdateResultHandle(
        check ? std::move(*check) : platform::http::UpdateCheck::failed(QStringLiteral("the check failed")),
        true);
    co_await handling;
}

QCoro::Task<bool> AppController::exportDiagnosticLogs()
{
    const QPointer<AppController> self(this);
    const auto texts = i18n::appLocalizations();
    const auto entries = root().runTimeStates().logsProvider().value();
    // The entries are copied into a separate list before the first co_await, so the archive is
    // built from the log as it stood when the export began.
    QList<model::Log> lines;
    lines.reserve(static_cast<qsizetype>(entries->size()));
    for (std::size_t i = 0; i < entries->size(); ++i) {
        lines.append((*entries)[i]);
    }
    QStringList redact = m_shell.redactValues ? m_shell.redactValues() : QStringList();
    platform::DiagnosticLogService &log = m_globalState.services().diagnosticLog();
    auto building = safeRun(
        [&log, redact = std::move(redact), lines = std::move(lines)]() -> QCoro::Task<QByteArray> {
            auto archiving = log.buildExportArchive(QStringLiteral(VANTREL_VERSION), redact, lines);
            platform::ExportResult result = co_await archiving;
            // The service reports failure in a field. Throwing turns it into the same path as an
            // exception, which leaves bytes empty below and ends the export before a save path is
            // asked for.
            if (!result.error.isEmpty()) {
                throw std::runtime_error(result.error.toStdString());
            }
            co_return result.archive;
        },
        texts.exportDiagnosticLogs(), true);
    std::optional<QByteArray> bytes = co_await building;
    // self must be tested first, because m_shell belongs to the controller.
    if (!self || !bytes || !m_shell.chooseSavePath) {
        co_return false;
    }
    auto choosing = m_shell.chooseSavePath(platform::DiagnosticLogService::exportFileName());
    const std::optional<QString> path = co_await choosing;
    // No path means nothing was chosen: the export ends with false, and nothing is written.
    if (!self || !path) {
        co_return false;
    }
    // A file that could not be written is a failure the user hears of, never a success.
    auto writing = safeRunVoid(
        [path = *path, bytes = std::move(*bytes)]() -> QCoro::Task<void> {
            auto saving = async::runOnWorker(writeArchiveFile, path, bytes);
            co_await saving;
        },
        texts.exportDiagnosticLogs());
    const bool written = co_await writing;
    co_return written;
}

// Gathers values in a fixed order and keeps duplicates: a host listed in both config and
// cachedConfig appears twice.
QStringList collectRedactValues(const panel::UserState &user, const panel::ConfigState &config,
    const QList<model::Profile> &profiles, const runtime::LandingProxyStore &landing)
{
    QStringList values;
    // Absent and blank values are dropped and the rest trimmed: " abc " is stored as "abc", while
    // "   " adds nothing, so the list never holds an empty string.
    const auto add = [&values](const std::optional<QString> &value) {
        if (!value) {
            return;
        }
        const QString trimmed = value->trimmed();
        if (!trimmed.isEmpty()) {
            values.append(trimmed);
        }
    };
    const auto addAll = [&add](const QStringList &list) {
        for (const QString &value : list) {
            add(value);
        }
    };
    add(user.authData);
    add(user.token);
    if (user.subscribe) {
        add(user.subscribe->subscribeUrl);
    }
    add(config.activeApiUrl);
    if (config.config) {
        add(config.config->primaryHost());
    }
    // The cached config is read as well as the current one, since either may be absent and their
    // hosts may differ.
    if (config.cachedConfig) {
        add(config.cachedConfig->primaryHost());
    }
    if (config.config) {
        addAll(config.config->hosts);
    }
    if (config.cachedConfig) {
        addAll(config.cachedConfig->hosts);
    }
    if (config.config) {
        addAll(config.config->dnsTxtDomains);
    }
    // A profile's URL carries its subscription token, and a landing proxy's credentials are the
    // user's own: neither may leave the machine in an export.
    for (const model::Profile &profile : profiles) {
        add(profile.url);
    }
    for (const runtime::LandingProxyItem &item : landing.items) {
        add(item.username);
        add(item.password);
    }
    return values;
}

} // namespace vantrel::app
