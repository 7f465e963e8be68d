#pragma once

#include <QColor>
#include <QString>
#include <QtPlugin>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

namespace vantrel::ui::panel {

enum class SupportLoadingState { none, loading, navigationCompleted };

// Why a navigation failed, as the chat page tells network trouble from a broken page.
enum class SupportWebErrorStatus {
    unknown,
    certificateError,
    serverUnreachable,
    timeout,
    connectionAborted,
    connectionReset,
    disconnected,
    cannotConnect,
    hostNameNotResolved,
    operationCanceled,
    redirectFailed,
    unexpectedError,
    httpError,
};

QString supportWebErrorStatusName(SupportWebErrorStatus status);

// A failure of the web engine itself (start-up, a refused operation): a short code and, when the
// engine gave one, a message.
class SupportPlatformError final : public std::runtime_error {
public:
    SupportPlatformError(QString code, QString message)
        : std::runtime_error((message.isEmpty() ? code : message).toStdString())
        , m_code(std::move(code))
        , m_message(std::move(message))
    {
    }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

// The engine's module could not be loaded into the process.
class SupportPluginUnavailable final : public std::runtime_error {
public:
    explicit SupportPluginUnavailable(const QString &why)
        : std::runtime_error(why.toStdString())
    {
    }
};

// What the view reports as it works; one set at a time, replaced or cleared by the owner.
struct SupportWebEvents {
    std::function<void(SupportLoadingState)> loadingState;
    std::function<void(SupportWebErrorStatus)> loadError;
    std::function<void(const QString &)> urlChanged;
    std::function<void(bool canGoBack)> historyChanged;
};

// One embedded web view. Every operation returns once the engine has accepted it and throws
// SupportPlatformError when it refuses; only initialize and runScript wait for the engine.
class SupportWebView {
public:
    virtual ~SupportWebView() = default;

    virtual bool isInitialized() const = 0;
    virtual QCoro::Task<void> initialize() = 0;
    virtual void setEvents(SupportWebEvents events) = 0;
    // Pop-up windows open in this view instead of a new window.
    virtual void setPopupsInSameView() = 0;
    virtual void setBackgroundColor(const QColor &colour) = 0;
    virtual void load(const QString &url) = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    // Ends once the page has run the script (or, on a page that does not answer, after a short
    // limit), so that what the script changed is done before the view goes away.
    virtual QCoro::Task<void> runScript(QString script) = 0;
    virtual void clearCookies() = 0;
    virtual void clearCache() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void dispose() = 0;
    // The view's surface; the view owns it, a page only borrows it while it is shown.
    virtual QWidget *widget() = 0;
};

// The web engine as the client sees it: its version and a factory of views whose browsing data
// lives under one directory.
class SupportWebBackend {
public:
    virtual ~SupportWebBackend() = default;

    // Blank when the engine is not installed.
    virtual QString engineVersion() const = 0;
    virtual std::unique_ptr<SupportWebView> createView(const QString &storageDirectory) = 0;
};

} // namespace vantrel::ui::panel

#define VANTREL_SUPPORT_WEB_BACKEND_IID "org.vantrel.SupportWebBackend/1"
Q_DECLARE_INTERFACE(vantrel::ui::panel::SupportWebBackend, VANTREL_SUPPORT_WEB_BACKEND_IID)
