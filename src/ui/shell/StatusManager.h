#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "ui/kit/overlay/DialogPresenters.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <map>
#include <optional>

namespace vantrel::app {
class GlobalState;
}

namespace vantrel::ui::kit {
class Button;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::shell {

class LoadingIndicator;

// One transient notice.
struct CommonMessage {
    QString id;
    QString text;
    async::Duration duration {3000};
    std::optional<kit::NoticeAction> actionState;
};

// The card of the notice on screen: its text in at most three lines and, when
// the notice has one, an outlined button for its action. A sideways swipe
// dismisses it.
class NoticeCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeCard)

public:
    static constexpr double kMaxWidth = 500;
    static constexpr double kMinHeight = 54;
    static constexpr int kMaxLines = 3;
    static constexpr int kFadeMs = 300;

    NoticeCard(const CommonMessage &message, QWidget *parent);

    const QString &messageId() const { return m_id; }
    const QString &text() const { return m_text; }
    kit::Button *actionButton() const { return m_button; }
    // The size for a message area of this width.
    QSize sizeFor(int areaWidth) const;

signals:
    void actionPressed();
    void swiped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF textBox() const;
    void placeButton();
    QStringList shownLines(double width) const;

    QString m_id;
    QString m_text;
    kit::Button *m_button = nullptr;
    kit::ThemeListener *m_listener;
    double m_opacity = 0;
    std::optional<double> m_pressX;
    double m_drag = 0;
};

// Shows transient notices over every screen, one at a time, each for 3 s on
// the client's clock, in the order they were sent; a swipe or the notice's
// action ends one at once and the next follows. Under the notices sits the
// busy card of the narrow layout. Any part below it reaches it through the
// kit's notice presenter; code without a widget through the global state.
class StatusManager final : public QWidget, public kit::NoticeReceiver {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusManager)

public:
    // Below the overlay top offset plus 8, inset 12 from each side.
    static constexpr int kAreaTop = 96 + 8;
    static constexpr int kAreaInset = 12;

    StatusManager(
        async::Clock &clock, app::GlobalState &globalState, QWidget *child, QWidget *parent = nullptr);
    ~StatusManager() override;

    void message(const QString &text, std::optional<kit::NoticeAction> action) override;

    // The notices on screen (at most one) and those waiting.
    const QList<CommonMessage> &messages() const { return m_messages; }
    std::size_t pendingCount() const { return m_pending.size(); }
    NoticeCard *card() const { return m_card; }
    LoadingIndicator *loadingIndicator() const { return m_loading; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void processQueue();
    void removeMessage(const QString &id);
    void cancelMessage(const QString &id);
    void showLast();
    void placeArea();

    async::Clock &m_clock;
    app::GlobalState &m_globalState;
    QWidget *m_child;
    QList<CommonMessage> m_messages;
    std::deque<CommonMessage> m_pending;
    std::map<QString, async::TimerHandle> m_timers;
    bool m_showing = false;
    QPointer<NoticeCard> m_card;
    LoadingIndicator *m_loading;
};

} // namespace vantrel::ui::shell
