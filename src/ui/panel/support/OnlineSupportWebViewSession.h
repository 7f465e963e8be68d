#pragma once

#include "platform/SerialChain.h"
#include "ui/panel/support/SupportWebModule.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace vantrel::async::detail {
template <typename T> class SharedOutcome;
}

namespace vantrel::panel {
class OnlineSupportSessionControl;
}

namespace vantrel::ui::panel {

// The one web view of the support chat for the whole process: created on the first chat, kept
// between openings of the chat so the conversation survives, suspended while nobody looks, and
// wiped on sign-out. Every operation on the view runs through one queue, in call order, so a
// load, a reload, a suspension and a sign-out never overlap.
class OnlineSupportWebViewSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnlineSupportWebViewSession)

public:
    // Registers its reset with `control`; a sign-out that came before runs now.
    OnlineSupportWebViewSession(vantrel::panel::OnlineSupportSessionControl &control,
        SupportWebBackendSource backend, QString storageDirectory, QObject *parent = nullptr);
    ~OnlineSupportWebViewSession() override;

    bool isControllerReady() const;
    bool isReadyFor(const QString &url) const;

    // Fails with the engine's failure (module missing, start-up or loading).
    QCoro::Task<void> ensureLoaded(QString url);
    QCoro::Task<void> reload();
    QCoro::Task<bool> goBackIfPossible();
    QCoro::Task<void> suspendWindows();
    QCoro::Task<void> resumeWindows();
    QCoro::Task<void> resetForLogout();
    // The sign-out hook: joins a reset that is already running; never fails.
    QCoro::Task<void> scheduleReset();

    SupportWebView *controller() const { return m_view.get(); }
    SupportLoadingState loadingState() const { return m_loadingState; }
    std::optional<SupportWebErrorStatus> lastWebErrorStatus() const { return m_lastError; }
    bool canGoBack() const { return m_canGoBack; }
    bool isSuspended() const { return m_suspended; }
    bool browsingDataClearPending() const { return m_pendingClear; }

signals:
    void changed();

private:
    template <typename Operation> auto enqueue(Operation operation) -> decltype(operation());

    QCoro::Task<void> ensureLoadedInternal(QString url);
    QCoro::Task<void> resetForLogoutNow();
    void bindStreams();
    void suspendNow();
    void resumeNow();
    QCoro::Task<void> replaceController();
    void resetViewFields();
    // False when any step failed; the later steps still run.
    QCoro::Task<bool> clearBrowsingData(SupportWebView &view, bool clearDocumentStorage);
    void disposeController(std::unique_ptr<SupportWebView> view);

    vantrel::panel::OnlineSupportSessionControl &m_control;
    SupportWebBackendSource m_backend;
    QString m_storageDirectory;
    platform::SerialChain m_queue;

    std::unique_ptr<SupportWebView> m_view;
    bool m_initialized = false;
    bool m_streamsBound = false;
    bool m_configured = false;
    std::optional<QString> m_loadedUrl;
    SupportLoadingState m_loadingState = SupportLoadingState::none;
    std::optional<SupportWebErrorStatus> m_lastError;
    bool m_canGoBack = false;
    bool m_suspended = false;
    bool m_pendingClear = false;
    std::shared_ptr<async::detail::SharedOutcome<bool>> m_resetInProgress;
};

// The name of a failure's type, for log lines.
QString onlineSupportErrorTypeName(const std::exception_ptr &error);

} // namespace vantrel::ui::panel
