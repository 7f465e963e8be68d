#pragma once

#include "async/Clock.h"
#include "i18n/LocalizedText.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace vantrel::ui::kit {
class IconButton;
class SnackBarHost;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

// The key of a page's ordinary load.
inline const QString defaultPanelRequest = QStringLiteral("defaultPanelRequest");

struct PanelRunOptions {
    // Show the spinner in place of the page even when it has data.
    bool forceBlocking = false;
    QString key = defaultPanelRequest;
};

// The loading and refreshing of one panel page, owned by the page (made as its child, so it
// goes with it). Requests run one at a time: one asked for while another runs is dropped, not
// queued. A blocking load (no data yet, or forced) replaces the body with a spinner; a
// background one keeps the body and runs a thin bar over its top edge. A failure becomes a
// snack bar message and the page keeps what it had.
class PanelRefreshHelper final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelRefreshHelper)

public:
    static constexpr async::Duration kMessageDuration {4000};

    PanelRefreshHelper(QWidget *page, kit::SnackBarHost &snackBars);

    // True from the start, so a fresh page spins until its first request ends.
    bool blockingLoading() const { return m_blockingLoading; }
    bool backgroundRefreshing() const { return m_backgroundRefreshing; }
    bool requestInFlight() const { return !m_inFlight.isEmpty(); }

    // The request's value; none when it was dropped or failed. The value of a request that
    // ends after the page has gone is still returned, but nothing else happens.
    template <typename T>
    QCoro::Task<std::optional<T>> run(
        bool hasData, std::function<QCoro::Task<T>()> request, PanelRunOptions options = {})
    {
        if (requestInFlight()) {
            co_return std::nullopt;
        }
        const bool blocking = options.forceBlocking || !hasData;
        QPointer<PanelRefreshHelper> self(this);
        begin(options.key, blocking);
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            result = co_await request();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return result;
        }
        if (failure) {
            try {
                reportFailure(failure);
            } catch (...) {
                finish(options.key, blocking);
                throw;
            }
        }
        finish(options.key, blocking);
        co_return result;
    }

    // The refresh button of the page's app bar: disabled while a request runs.
    kit::IconButton *refreshAction(std::function<void()> onRefresh, QWidget *parent = nullptr);
    // The page's body as shown: the spinner during a blocking load, else the body inside a
    // pull-to-refresh area with the bar over its top during a background one.
    QWidget *refreshBody(
        QWidget *body, std::function<QCoro::Task<void>()> onRefresh, QWidget *parent = nullptr);
    // The body of a page without items: the icon and message, below `fraction` of the height.
    // The message is shown and spoken in the language of now.
    static QWidget *emptyState(
        const QString &iconName, i18n::TextOf text, double fraction, QWidget *parent = nullptr);

signals:
    void stateChanged();

private:
    void begin(const QString &key, bool blocking);
    void finish(const QString &key, bool blocking);
    void recompute();
    void reportFailure(const std::exception_ptr &failure);

    kit::SnackBarHost &m_snackBars;
    bool m_blockingLoading = true;
    bool m_backgroundRefreshing = false;
    int m_blockingCount = 0;
    int m_backgroundCount = 0;
    QSet<QString> m_inFlight;
};

} // namespace vantrel::ui::panel
