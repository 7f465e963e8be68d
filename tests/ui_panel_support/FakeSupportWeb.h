#pragma once

#include "async/VirtualClock.h"
#include "ui/panel/support/SupportWebBackend.h"
#include "ui/panel/support/SupportWebModule.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <set>

namespace vantrel::ui::panel::test {

// The engine as a log of what the client asked of it: every call is a line "<view> <operation>",
// views numbered from 1 in the order they were made. Failures and slow starts on request.
class RecordingWebBackend final : public SupportWebBackend {
public:
    QString engineVersion() const override
    {
        if (versionFailure) {
            throw SupportPlatformError(QStringLiteral("version-query"), QString());
        }
        return version;
    }

    std::unique_ptr<SupportWebView> createView(const QString &storageDirectory) override;

    void record(int view, const QString &operation) { log << QString::number(view) + u' ' + operation; }

    // What the last view's page reports, as the engine would.
    void emitLoading(SupportLoadingState state) const;
    void emitError(SupportWebErrorStatus status) const;
    void emitHistory(bool canGoBack) const;

    QString version = QStringLiteral(" 108.0.5359.220 ");
    bool versionFailure = false;
    // Operations ("initialize", "clearCookies", ...) that throw.
    std::set<QString> failing;
    // initialize() then waits this long on the clock.
    async::Duration startDelay {0};
    // runScript() ends this long on the clock after it was called.
    async::Duration scriptDelay {0};
    async::VirtualClock *clock = nullptr;
    QStringList log;
    int made = 0;
    SupportWebEvents *lastEvents = nullptr;
    QWidget *lastWidget = nullptr;
};

class RecordingWebView final : public SupportWebView {
public:
    RecordingWebView(RecordingWebBackend &backend, int number)
        : m_backend(backend)
        , m_number(number)
    {
    }
    ~RecordingWebView() override
    {
        if (m_backend.lastEvents == &m_events) {
            m_backend.lastEvents = nullptr;
            m_backend.lastWidget = nullptr;
        }
    }

    bool isInitialized() const override { return m_initialized; }
    QCoro::Task<void> initialize() override
    {
        step(QStringLiteral("initialize"));
        if (m_backend.startDelay.count() > 0 && m_backend.clock) {
            co_await m_backend.clock->sleep(m_backend.startDelay);
        }
        m_widget = std::make_unique<QWidget>();
        m_widget->setObjectName(QStringLiteral("fakeWebView"));
        m_backend.lastWidget = m_widget.get();
        m_initialized = true;
    }
    void setEvents(SupportWebEvents events) override
    {
        m_events = std::move(events);
        m_backend.lastEvents = &m_events;
    }
    void setPopupsInSameView() override { step(QStringLiteral("popupsInSameView")); }
    void setBackgroundColor(const QColor &colour) override { step(u"background " + colour.name()); }
    void load(const QString &url) override { step(u"load " + url); }
    void reload() override { step(QStringLiteral("reload")); }
    void goBack() override { step(QStringLiteral("goBack")); }
    QCoro::Task<void> runScript(QString) override
    {
        step(QStringLiteral("clearPageStorage"));
        if (m_backend.scriptDelay.count() > 0 && m_backend.clock) {
            co_await m_backend.clock->sleep(m_backend.scriptDelay);
        }
    }
    void clearCookies() override { step(QStringLiteral("clearCookies")); }
    void clearCache() override { step(QStringLiteral("clearCache")); }
    void suspend() override { step(QStringLiteral("suspend")); }
    void resume() override { step(QStringLiteral("resume")); }
    void dispose() override
    {
        step(QStringLiteral("dispose"));
        m_widget.reset();
    }
    QWidget *widget() override { return m_widget.get(); }

private:
    void step(const QString &operation)
    {
        m_backend.record(m_number, operation);
        if (m_backend.failing.count(operation.section(u' ', 0, 0))) {
            throw SupportPlatformError(operation, QString());
        }
    }

    RecordingWebBackend &m_backend;
    int m_number;
    bool m_initialized = false;
    SupportWebEvents m_events;
    std::unique_ptr<QWidget> m_widget;
};

inline std::unique_ptr<SupportWebView> RecordingWebBackend::createView(const QString &)
{
    ++made;
    return std::make_unique<RecordingWebView>(*this, made);
}

inline void RecordingWebBackend::emitLoading(SupportLoadingState state) const
{
    if (lastEvents && lastEvents->loadingState) {
        lastEvents->loadingState(state);
    }
}

inline void RecordingWebBackend::emitError(SupportWebErrorStatus status) const
{
    if (lastEvents && lastEvents->loadError) {
        lastEvents->loadError(status);
    }
}

inline void RecordingWebBackend::emitHistory(bool canGoBack) const
{
    if (lastEvents && lastEvents->historyChanged) {
        lastEvents->historyChanged(canGoBack);
    }
}

inline SupportWebBackendSource sourceOf(RecordingWebBackend &backend)
{
    return [&backend]() -> SupportWebBackend & { return backend; };
}

inline SupportWebBackendSource missingModule()
{
    return []() -> SupportWebBackend & { throw SupportPluginUnavailable(QStringLiteral("no module")); };
}

} // namespace vantrel::ui::panel::test
