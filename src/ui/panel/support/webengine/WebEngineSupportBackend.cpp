#include "ui/panel/support/webengine/WebEngineSupportBackend.h"

#include "async/detail/SharedOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

QT_BEGIN_NAMESPACE
// Qt's own hand-over of the context every other one shares with: exported by Qt's GUI library
// under these names, declared only in its private headers.
// NOLINTBEGIN(readability-identifier-naming)
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
// NOLINTEND(readability-identifier-naming)
QT_END_NAMESPACE

namespace vantrel::ui::panel {

namespace {

// How long a script may take before the caller goes on without its end: a page that hangs
// must not hold up a sign-out for ever.
constexpr int kScriptLimitMs = 3000;

// Chromium's network error numbers that the chat page reads as network trouble.
SupportWebErrorStatus connectionStatus(int code)
{
    switch (code) {
    case -3:
        return SupportWebErrorStatus::operationCanceled;
    case -7:
    case -118:
        return SupportWebErrorStatus::timeout;
    case -100:
    case -101:
        return SupportWebErrorStatus::connectionReset;
    case -103:
        return SupportWebErrorStatus::connectionAborted;
    case -102:
    case -104:
        return SupportWebErrorStatus::cannotConnect;
    case -105:
    case -137:
        return SupportWebErrorStatus::hostNameNotResolved;
    case -106:
        return SupportWebErrorStatus::disconnected;
    case -109:
        return SupportWebErrorStatus::serverUnreachable;
    default:
        return SupportWebErrorStatus::unexpectedError;
    }
}

SupportWebErrorStatus statusOf(const QWebEngineLoadingInfo &info)
{
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return SupportWebErrorStatus::hostNameNotResolved;
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        return connectionStatus(info.errorCode());
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return SupportWebErrorStatus::certificateError;
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return SupportWebErrorStatus::httpError;
    case QWebEngineLoadingInfo::NoErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain:
    case QWebEngineLoadingInfo::FtpErrorDomain:
        break;
    }
    return SupportWebErrorStatus::unexpectedError;
}

// The engine draws its pages in GL contexts shared with one global context, and the window shows
// them through contexts that share it too. The client does not make it at start, where the GL
// driver it loads would cost every start its time and memory for a chat most users never open:
// the module makes it before the engine's first page, before any window has a GL context.
void shareContextsWithTheEngine()
{
    if (qt_gl_global_share_context() != nullptr) {
        return;
    }
    // Where the platform has no GL the context stays invalid and the engine draws in software;
    // without any global context it crashes.
    auto *context = new QOpenGLContext();
    context->setFormat(QSurfaceFormat::defaultFormat());
    (void)context->create();
    qt_gl_set_global_share_context(context);
    // Ends after the engine, whose own end the application runs later-registered first.
    qAddPostRoutine([] {
        delete qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
    });
}

// A view whose pop-up windows open in itself once asked to.
class ChatWebView final : public QWebEngineView {
public:
    ChatWebView(QWebEngineProfile *profile)
        : m_page(new QWebEnginePage(profile, this))
    {
        setPage(m_page);
    }
    bool popupsInSameView = false;

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType) override
    {
        return popupsInSameView ? this : nullptr;
    }

private:
    QWebEnginePage *m_page;
};

class WebEngineSupportView final : public SupportWebView {
public:
    explicit WebEngineSupportView(QWebEngineProfile *profile)
        : m_profile(profile)
    {
    }
    ~WebEngineSupportView() override { dispose(); }

    bool isInitialized() const override { return m_view != nullptr; }

    QCoro::Task<void> initialize() override
    {
        if (!m_profile) {
            throw SupportPlatformError(QStringLiteral("profile-missing"), QString());
        }
        m_view = new ChatWebView(m_profile);
        QObject::connect(m_view->page(), &QWebEnginePage::loadingChanged, m_view.data(),
            [this](const QWebEngineLoadingInfo &info) { onLoading(info); });
        QObject::connect(m_view->page(), &QWebEnginePage::urlChanged, m_view.data(), [this](const QUrl &url) {
            if (m_events.urlChanged) {
                m_events.urlChanged(url.toString());
            }
            reportHistory();
        });
        co_return;
    }

    void setEvents(SupportWebEvents events) override { m_events = std::move(events); }
    void setPopupsInSameView() override { view().popupsInSameView = true; }
    void setBackgroundColor(const QColor &colour) override { view().page()->setBackgroundColor(colour); }
    void load(const QString &url) override { view().load(QUrl(url)); }
    void reload() override { view().reload(); }
    void goBack() override { view().back(); }
    QCoro::Task<void> runScript(QString script) override
    {
        QWebEnginePage *page = view().page();
        auto ran = std::make_shared<async::detail::SharedOutcome<bool>>();
        // The page answers on a later turn of the loop, never inside its own callback: the one
        // who waits may dispose the view at once. A page that goes away answers with nothing.
        page->runJavaScript(script, 0, [ran](const QVariant &) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [ran] { ran->resolve(true); }, Qt::QueuedConnection);
        });
        QTimer::singleShot(kScriptLimitMs, QCoreApplication::instance(), [ran] { ran->resolve(false); });
        auto answered = ran->wait();
        co_await answered;
    }
    void clearCookies() override { profile().cookieStore()->deleteAllCookies(); }
    void clearCache() override { profile().clearHttpCache(); }

    void suspend() override
    {
        // The engine freezes only pages that are hidden.
        view().page()->setVisible(false);
        view().page()->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    }
    void resume() override
    {
        view().page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        view().page()->setVisible(true);
    }
    void dispose() override
    {
        m_events = {};
        delete m_view.data();
    }
    QWidget *widget() override { return m_view.data(); }

private:
    ChatWebView &view()
    {
        if (!m_view) {
            throw SupportPlatformError(QStringLiteral("not-initialized"), QString());
        }
        return *m_view;
    }
    QWebEngineProfile &profile()
    {
        if (!m_profile) {
            throw SupportPlatformError(QStringLiteral("profile-missing"), QString());
        }
        return *m_profile;
    }

    void onLoading(const QWebEngineLoadingInfo &info)
    {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            if (m_events.loadingState) {
                m_events.loadingState(SupportLoadingState::loading);
            }
            return;
        }
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && m_events.loadError) {
            m_events.loadError(statusOf(info));
        }
        if (m_events.loadingState) {
            m_events.loadingState(SupportLoadingState::navigationCompleted);
        }
        reportHistory();
    }

    void reportHistory()
    {
        if (m_view && m_events.historyChanged) {
            m_events.historyChanged(m_view->history()->canGoBack());
        }
    }

    QPointer<QWebEngineProfile> m_profile;
    QPointer<ChatWebView> m_view;
    SupportWebEvents m_events;
};

} // namespace

WebEngineSupportBackend::~WebEngineSupportBackend() = default;

QString WebEngineSupportBackend::engineVersion() const
{
    return QString::fromLatin1(qWebEngineChromiumVersion()).trimmed();
}

std::unique_ptr<SupportWebView> WebEngineSupportBackend::createView(const QString &storageDirectory)
{
    return std::make_unique<WebEngineSupportView>(profile(storageDirectory));
}

QWebEngineProfile *WebEngineSupportBackend::profile(const QString &storageDirectory)
{
    if (!m_profile) {
        shareContextsWithTheEngine();
        // Parented to the application: views may live until the process ends, and the profile
        // must outlive their pages.
        m_profile = new QWebEngineProfile(QStringLiteral("support-chat"), QCoreApplication::instance());
        QDir().mkpath(storageDirectory);
        m_profile->setPersistentStoragePath(QDir(storageDirectory).filePath(QStringLiteral("storage")));
        m_profile->setCachePath(QDir(storageDirectory).filePath(QStringLiteral("cache")));
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    return m_profile;
}

} // namespace vantrel::ui::panel
