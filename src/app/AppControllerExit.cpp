// The orderly exit, the preference file, the update check and its prompt,
// the in-memory log and its export, and the small window, tray, hotkey and
// navigation actions.
#include "app/AppController.h"

#include "app/CoreOwner.h"
#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"
#include "async/WithTimeout.h"
#include "i18n/AppLocalizations.h"
#include "platform/DiagnosticArchive.h"
#include "platform/http/Request.h"
#include "platform/system/SystemProxyController.h"

#include <QDebug>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

namespace vantrel::app {

using model::LogLevel;
using namespace std::chrono_literals;

namespace {

// Whatever hangs, the process ends this long after the window was hidden.
constexpr auto kExitWatchdog = 2000ms;
// The preference write and the system-proxy stop together.
constexpr auto kSaveAndClearLimit = 1000ms;
// The bounded steps of handleExit fit under the watchdog even when each runs to its limit: 1000 ms
// for the write and the proxy stop together, 500 ms for the core and 300 ms for the flush make
// 1800 ms, against 2000 ms. Raising one of them by more than 200 ms would let the watchdog end the
// process before the last step is through.
constexpr auto kStopSystemProxyLimit = 500ms;
constexpr auto kCoreShutdownLimit = 500ms;
constexpr auto kFlushLimit = 300ms;
constexpr auto kSavePreferencesDelay = 3000ms;
// A forced update shows its prompt again this long after the browser was opened.
constexpr auto kForcedPromptAgain = 300ms;
constexpr qint64 kUpdatePromptHours = 24;

// The step's failure as text, the empty text when it went through; a step
// that is still running when the limit passes counts as done.
QCoro::Task<QString> failureOf(async::Clock &clock, QCoro::Task<void> step, async::Duration limit)
{
    // The step comes in as a parameter, not as a capture: the lambda is a temporary that is gone
    // after this statement, while its coroutine may still be suspended and keeps its parameters in
    // its own frame.
    auto asText = [](QCoro::Task<void> inner) -> QCoro::Task<QString> {
        std::exception_ptr failure;
        try {
            co_await inner;
        } catch (...) {
            failure = std::current_exception();
        }
        co_return failure ? errorText(failure) : QString();
    }(std::move(step));
    // The fallback is the same empty text that a success gives. A step that hangs past a limit of
    // 500 ms therefore yields an empty text at 500 ms, and the caller cannot tell it from one that
    // went through.
    auto bounded = async::withTimeout(clock, std::move(asText), limit, [] { return QString(); });
    co_return co_await bounded;
}

// Adapts a task with a bool result to failureOf, which takes only tasks without one. The bool is
// dropped, so only an exception becomes an error text.
QCoro::Task<void> awaitBool(QCoro::Task<bool> task)
{
    co_await task;
}

// A missing key and a value of another type both give a null string, so callers can read optional
// fields of a server's record without checking them first.
QString textField(const model::Json &record, const char *key)
{
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) {
        return {};
    }
    return QString::fromStdString(found->get<std::string>());
}

// QSaveFile writes to a temporary file and puts it in place of the target only on commit. If
// opening, writing or committing fails, the exception leaves whatever stood at the path before
// untouched. A short write counts as a failure too, hence the comparison with the full size.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
}

} // namespace

// ---- exit

QCoro::Task<void> AppController::handleExit()
{
    // The token lives in the coroutine's own frame, so it can be asked after each wait without
    // touching the controller. Every co_await below is followed by this check before a member is
    // used again.
    const async::CancellationToken alive = m_lifetime.token();
    // A second request while the exit runs changes nothing: the first one ends the process.
    if (m_exiting) {
        co_return;
    }
    m_exiting = true;
    m_globalState.stopUpdateTasks();
    root().runTimeStates().runTimeProvider().set(std::nullopt);
    if (m_shell.hideWindow) {
        auto hiding = m_shell.hideWindow();
        co_await hiding;
        alive.throwIfCancelled();
    }
    async::Clock &clock = m_globalState.clock();
    // Armed only after the window is hidden, so time spent hiding does not count against it. It
    // covers all the steps below and is cancelled just before the regular end.
    m_exitWatchdog = clock.singleShot(kExitWatchdog, this, [this] { endProcess(); });

    // The preference write, the system-proxy stop and the core shutdown each have their own
    // limit and none waits on another's success: a failed write must not leave the core running
    // after the client is gone.
    auto saving = failureOf(clock, savePreferences(), kSaveAndClearLimit);
    auto *systemProxy = m_run.systemProxy;
    // QCoro tasks start when they are called, so the write is already running when the stop begins
    // and the two overlap. Without a system proxy a task that yields the empty text at once stands
    // in, which keeps the pairing below the same in both cases.
    auto clearing = systemProxy ? failureOf(clock, awaitBool(systemProxy->stop()), kStopSystemProxyLimit)
                                : []() -> QCoro::Task<QString> { co_return QString(); }();
    // Awaiting one after the other costs only the time of the slower one, as both are already
    // under way. Neither await throws for a failed step, because failureOf has turned the failure
    // into text.
    auto both = [](QCoro::Task<QString> first, QCoro::Task<QString> second) -> QCoro::Task<QStringList> {
        const QString firstError = co_await first;
        const QString secondError = co_await second;
        co_return QStringList {firstError, secondError};
    }(std::move(saving), std::move(clearing));
    // When this outer limit passes, the list is empty and the exit goes on to the core.
    auto saveAndClear
        = async::withTimeout(clock, std::move(both), kSaveAndClearLimit, [] { return QStringList(); });
    QStringList errors = co_await saveAndClear;
    alive.throwIfCancelled();

    // Nothing is handed to the core from here on: a settle under way stops at its next step.
    auto shuttingDown
        = failureOf(clock, awaitBool(m_globalState.coreOwner().endForExit()), kCoreShutdownLimit);
    const QString shutdownError = co_await shuttingDown;
    alive.throwIfCancelled();
    errors << shutdownError;
    // Steps that went through left empty texts behind, and those must go before the list is
    // tested. With a failed write the list is {"disk full", "", ""} here and {"disk full"}
    // afterwards; without this line it would never be empty after a normal shutdown and "exit"
    // would not be logged.
    errors.removeAll(QString());

    auto &print = m_globalState.services().print();
    if (errors.isEmpty()) {
        print.log(QStringLiteral("exit"));
    }
    for (const QString &error : errors) {
        print.log(QStringLiteral("exit error: ") + error);
    }
    // Comes after the result lines, which are the last ones this exit logs itself.
    auto flushing = flushDiagnosticLog();
    co_await flushing;
    alive.throwIfCancelled();
    m_exitWatchdog.cancel();
    endProcess();
}

void AppController::endProcess()
{
    // Both the watchdog and the end of handleExit arrive here. The exchange returns the old value,
    // so the first caller sees false and goes on, and a later one sees true and leaves;
    // exitProcess is thus called at most once.
    if (std::exchange(m_processEnded, true)) {
        return;
    }
    if (m_shell.exitProcess) {
        m_shell.exitProcess();
    }
}

QCoro::Task<void> AppController::flushDiagnosticLog()
{
    // The log service is handed over as a parameter because the lambda is a temporary and its
    // coroutine may outlive it. The text that failureOf returns is dropped below on purpose, so
    // callers see neither an error nor a wait much beyond kFlushLimit.
    auto flushing = failureOf(
        m_globalState.clock(),
        [](platform::DiagnosticLogService &log) -> QCoro::Task<void> {
            auto writing = log.flush();
            co_await writing;
        }(m_globalState.services().diagnosticLog()),
        kFlushLimit);
    // A flush that fails or hangs is no reason to keep the client from ending.
    co_await flushing;
}

QCoro::Task<void> AppController::handleBackOrExit()
{
    const async::CancellationToken alive = m_lifetime.token();
    // A block on going back comes before everything else: neither the exit nor the minimizing is
    // started while it is set.
    if (root().runTimeStates().backBlockProvider().value()) {
        co_return;
    }
    // With minimizeOnExit off, going back means the full exit. With it on, the process lives on,
    // so preferences and log are written out first and only then is the shell asked to go back.
    if (!root().configStates().appSettingProvider().value().minimizeOnExit) {
        auto exiting = handleExit();
        co_await exiting;
        alive.throwIfCancelled();
        co_return;
    }
    auto saving = savePreferences();
    co_await saving;
    alive.throwIfCancelled();
    auto flushing = flushDiagnosticLog();
    co_await flushing;
    alive.throwIfCancelled();
    if (m_shell.back) {
        auto hiding = m_shell.back();
        co_await hiding;
        alive.throwIfCancelled();
    }
}

// ---- preferences

QCoro::Task<void> AppController::savePreferences()
{
    m_globalState.services().print().log(QStringLiteral("save preferences"));
    auto saving = m_globalState.services().preferences().saveConfig(m_globalState.config());
    co_await saving;
}

void AppController::savePreferencesDebounce()
{
    // The configuration is read when the delay has run out, not when the call is made, so a burst
    // of changes under this tag ends in one write that holds the latest values.
    m_globalState.debouncer().call(
        model::FunctionTag::savePreferences, this, [this] { async::detach(savePreferences()); },
        kSavePreferencesDelay);
}

QCoro::Task<void> AppController::handleClear()
{
    const async::CancellationToken alive = m_lifetime.token();
    // The stored preferences go first. If clearing them throws, the live configuration is still
    // the old one and nothing has been reset.
    auto clearing = m_globalState.services().preferences().clearPreferences();
    co_await clearing;
    alive.throwIfCancelled();
    m_globalState.services().print().log(QStringLiteral("clear preferences"));
    // Replaced through the store, so every live container hears of the defaults at once and
    // none of them writes its old value back over them later.
    root().config().replace(model::Config {});
}

// ---- update check

QCoro::Task<void> AppController::autoCheckUpdate()
{
    const async::CancellationToken alive = m_lifetime.token();
    qDebug().noquote() << "[Update] autoCheckUpdate called";
    if (!root().configStates().appSettingProvider().value().autoCheckUpdate) {
        qDebug().noquote() << "[Update] autoCheckUpdate disabled in settings";
        co_return;
    }
    // A missing hook, a hook without an answer and an empty address all lead to the same quiet
    // return below, as does a shell that has no request object.
    const std::optional<QString> url = m_shell.updateUrl ? m_shell.updateUrl() : std::nullopt;
    qDebug().noquote() << QStringLiteral("[Update] UpdateUrl: ") + url.value_or(QString());
    if (!url || url->isEmpty() || !m_shell.request) {
        qDebug().noquote() << "[Update] No UpdateUrl configured, skipping";
        co_return;
    }
    qDebug().noquote() << QStringLiteral("[Update] Checking for updates from: ") + *url;
    auto checking = m_shell.request->checkForUpdate(url);
    platform::http::UpdateCheck check = co_await checking;
    alive.throwIfCancelled();
    const bool found = check.outcome == platform::http::UpdateCheck::Outcome::update;
    qDebug().noquote() << QStringLiteral("[Update] Check result: ")
            + (found ? QStringLiteral("Update found") : QStringLiteral("No update"));
    if (!found) {
        // An automatic check that failed is only written to the debug output; the user did not ask
        // for it and gets no message.
        if (check.outcome == platform::http::UpdateCheck::Outcome::failed) {
            qDebug().noquote() << QStringLiteral("[Update] ") + check.reason;
        }
        co_return;
    }
    // A forced update is tested first and skips the waiting period altogether: its prompt appears
    // at every automatic check, however recent the last one was.
    if (!platform::http::shouldForceUpdate(check.record) && wasUpdatePromptedRecently()) {
        qDebug().noquote() << "[Update] Skipping - already prompted within 24 hours";
        co_return;
    }
    qDebug().noquote() << QStringLiteral("[Update] New version: ") + textField(check.record, "version");
    // The time is stored before the prompt is shown, whatever the answer will be. The record must
    // also be read before the next statement moves it away. The prompt runs detached, so this
    // check ends without waiting for the user.
    m_globalState.setLastUpdatePromptTime(m_globalState.clock().currentDateTime());
    async::detach(checkUpdateResultHandle(std::move(check), false));
}

bool AppController::wasUpdatePromptedRecently() const
{
    const auto &last = m_globalState.lastUpdatePromptTime();
    if (!last) {
        return false;
    }
    // Whole hours, rounded down: 86,399 seconds give 23 and still count as recent, 86,400 give 24
    // and allow a new prompt.
    const qint64 hours = last->secsTo(m_globalState.clock().currentDateTime()) / 3600;
    qDebug().noquote() << QStringLiteral("[Update] Hours since last prompt: ") + QString::number(hours);
    return hours < kUpdatePromptHours;
}

// Shows the outcome of a check. The result is taken by value because autoCheckUpdate detaches this
// coroutine and returns while the dialog may still be open. isUser says whether someone asked for
// the check: only then is an outcome without an update reported at all.
QCoro::Task<void> AppController::checkUpdateResultHandle(platform::http::UpdateCheck check, bool isUser)
{
    const async::CancellationToken alive = m_lifetime.token();
    const auto texts = i18n::appLocalizations();
    if (check.outcome != platform::http::UpdateCheck::Outcome::update) {
        if (isUser) {
            // A check that could not be made must not claim that this is the latest version.
            const bool failed = check.outcome == platform::http::UpdateCheck::Outcome::failed;
            m_globalState.showMessage(texts.checkUpdate(),
                failed ? texts.networkDiagnosticsRequestFailed() : texts.checkUpdateError());
        }
        co_return;
    }
    // Refers into the parameter, which lives in the coroutine's frame, so it stays valid across
    // the waits below.
    const model::Json &record = check.record;
    const QString downloadUrl
        = platform::http::normalizeUpdateDownloadUrl(record.value("download_url", model::Json()));
    UpdatePrompt prompt;
    prompt.tagName = textField(record, "tag_name");
    prompt.body = textField(record, "body");
    prompt.isUser = isUser;
    prompt.isForced = platform::http::shouldForceUpdate(record);
    // An address that does not survive normalizing is empty here. The prompt is still shown, and
    // the dialog is told that there is nothing to download, along with the texts for that case.
    prompt.hasDownloadUrl = !downloadUrl.isEmpty();
    prompt.unavailableText = texts.updateDownloadUrlUnavailable();
    prompt.unavailableAction = texts.updateDownloadUnavailableAction();
    // An ordinary update passes through this loop once. Only a forced one comes round again, after
    // its download was requested, and it goes on until the user gives another answer or the
    // controller is no longer mounted.
    while (isMounted() && m_shell.showUpdateDialog) {
        auto showing = m_shell.showUpdateDialog(prompt);
        const std::optional<bool> answer = co_await showing;
        alive.throwIfCancelled();
        // Three answers are possible. No value ends the prompt and, if the check was automatic,
        // also turns autoCheckUpdate off, so later automatic checks return at their first test.
        // False just ends the prompt, and true opens the download. Do not fold the first two
        // together: a plain refusal must leave the setting alone.
        if (!answer) {
            if (!isUser) {
                root().configStates().appSettingProvider().updateState(
                    [](const model::AppSettingProps &settings) -> model::AppSettingProps {
                        model::AppSettingProps next = settings;
                        next.autoCheckUpdate = false;
                        return next;
                    });
            }
            co_return;
        }
        if (!*answer) {
            co_return;
        }
        // The bool result is not used: openUpdateDownloadUrl tells the user about a failure
        // itself, and a forced prompt returns either way.
        auto opening = openUpdateDownloadUrl(downloadUrl);
        co_await opening;
        alive.throwIfCancelled();
        if (!prompt.isForced) {
            co_return;
        }
        co_await m_globalState.clock().sleep(kForcedPromptAgain, alive);
        alive.throwIfCancelled();
    }
}

QCoro::Task<bool> AppController::openUpdateDownloadUrl(QString url)
{
    const auto texts = i18n::appLocalizations();
    // Normalized here once more, so the method holds for any text it is given and an unusable one
    // never reaches openUrl.
    const QString normalized = platform::http::normalizeUpdateDownloadUrl(model::Json(url.toStdString()));
    if (normalized.isEmpty()) {
        qDebug().noquote() << QStringLiteral("[Update] Invalid download url: ") + url;
        m_globalState.showNotifier(texts.updateDownloadUrlUnavailable());
        co_return false;
    }
    std::exception_ptr failure;
    bool opened = false;
    try {
        // A shell without openUrl leaves this false and is handled like a system that declined to
        // open the address. An exception takes the separate branch below, which puts its text in
        // the log as a warning; the user sees the same notice in each case.
        opened = m_shell.openUrl && m_shell.openUrl(normalized);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_globalState.services().print().log(
            QStringLiteral("Launch update download url failed: ") + errorText(failure), LogLevel::warning);
        m_globalState.showNotifier(texts.updateDownloadUrlUnavailable());
        co_return false;
    }
    if (!opened) {
        qDebug().noquote() << QStringLiteral("[Update] Failed to launch download url: ") + normalized;
        m_globalState.showNotifier(texts.updateDownloadUrlUnavailable());
        co_return false;
    }
    co_return true;
}

// ---- logs

void AppController::addLog(const model::Log &log)
{
    // The log list hands each entry to the diagnostic log itself (its sink).
    root().runTimeStates().logsProvider().addLog(log);
}

QString AppController::logFileName() const
{
    // The local date, so that the name matches the user's calendar: at 23:30 UTC, two hours east,
    // the file carries the next day.
    const QDate today = m_globalState.clock().currentDateTime().toLocalTime().date();
    return QStringLiteral("Dorvik_") + today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

QCoro::Task<bool> AppController::exportLogs()
{
    const async::CancellationToken alive = m_lifetime.token();
    const auto entries = root().runTimeStates().logsProvider().value();
    // The records are turned into text before the worker starts, so the worker handles only its
    // own strings and never the live log list.
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(entries->size()));
    for (std::size_t i = 0; i < entries->size(); ++i) {
        lines.append(model::printRecord((*entries)[i]));
    }
    // The same values and the same masking as the diagnostic export: a log that leaves the
    // machine never carries the account's secrets or the panel's addresses.
    const QStringList maskValues = platform::DiagnosticArchive::prepareMaskValues(
        m_shell.redactValues ? m_shell.redactValues() : QStringList());
    // Joining and masking a long log can take a while and would hold up the interface on this
    // thread. The lambda captures nothing; both lists go in as arguments.
    auto encoding = async::runOnWorker(
        [](const QStringList &texts, const QStringList &masks) {
            return platform::DiagnosticArchive::sanitize(texts.join(u'\n'), masks).toUtf8();
        },
        lines, maskValues);
    const QByteArray bytes = co_await encoding;
    alive.throwIfCancelled();
    if (!m_shell.chooseSavePath) {
        co_return false;
    }
    // The bytes are complete before the path is asked for, so entries logged while the dialog is
    // open are not in the file. A cancelled dialog gives no path and ends in false, whereas a
    // failed write surfaces as an exception from writeFile.
    auto choosing = m_shell.chooseSavePath(logFileName());
    const std::optional<QString> path = co_await choosing;
    alive.throwIfCancelled();
    if (!path) {
        co_return false;
    }
    auto writing = async::runOnWorker(writeFile, *path, bytes);
    co_await writing;
    alive.throwIfCancelled();
    co_return true;
}

// ---- window, tray, hotkeys and navigation

void AppController::updateTray(bool force)
{
    if (!m_shell.updateTray) {
        return;
    }
    // Without an accountExpired hook the account counts as not expired.
    m_shell.updateTray(force, m_shell.accountExpired && m_shell.accountExpired());
}

void AppController::updateAutoLaunch()
{
    root().configStates().appSettingProvider().updateState(
        [](const model::AppSettingProps &settings) -> model::AppSettingProps {
            model::AppSettingProps next = settings;
            next.autoLaunch = !settings.autoLaunch;
            return next;
        });
}

void AppController::updateBrightness()
{
    // The brightness is read inside the queued call, not here. Passing this as the timer's context
    // makes Qt drop the call if the controller is destroyed first; updateViewSize relies on the
    // same.
    if (!m_shell.platformBrightness) {
        return;
    }
    // After the frame under way, as the system reports the new value only once it has painted.
    QTimer::singleShot(0, this,
        [this] { root().runTimeStates().systemBrightnessProvider().set(m_shell.platformBrightness()); });
}

void AppController::updateViewSize(QSizeF size)
{
    // A layout pass reports its size while it runs; the change waits for the next frame.
    QTimer::singleShot(0, this, [this, size] { root().runTimeStates().viewSizeProvider().set(size); });
}

void AppController::updateVisible()
{
    if (!m_run.showWindow) {
        return;
    }
    // The condition tests whether there is an answer, not whether the window is visible. A hidden
    // window gives an optional holding false, which enters the branch and calls showWindow(true);
    // without an answer nothing is toggled.
    if (const std::optional<bool> visible = isWindowVisible()) {
        m_run.showWindow(!*visible);
    }
}

// No value means that the shell cannot tell, which callers must keep apart from a hidden window.
std::optional<bool> AppController::isWindowVisible() const
{
    if (!m_shell.isWindowVisible) {
        return std::nullopt;
    }
    const bool visible = m_shell.isWindowVisible();
    m_globalState.services().print().log(QStringLiteral("window visible check: ")
        + (visible ? QStringLiteral("true") : QStringLiteral("false")));
    return visible;
}

void AppController::updateOrAddHotKeyAction(const model::HotKeyAction &action)
{
    auto &container = root().configStates().hotKeyActionsProvider();
    // A copy: the changes below reach the container and its listeners only through the set at the
    // end.
    auto actions = container.value();
    const auto found = std::find_if(actions.begin(), actions.end(),
        [&action](const model::HotKeyAction &item) { return item.action == action.action; });
    // The action is the key, so each call leaves the list with an entry for it. Replacing in place
    // keeps the position of an existing entry; an unknown action goes to the end.
    if (found != actions.end()) {
        *found = action;
    } else {
        actions.append(action);
    }
    container.set(actions);
}

void AppController::toPage(model::PageLabel page)
{
    root().runTimeStates().currentPageLabelProvider().set(page);
}

void AppController::toProfiles()
{
    toPage(model::PageLabel::profiles);
}

} // namespace vantrel::app
