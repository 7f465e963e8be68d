#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "ui/kit/TooltipText.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace vantrel::ui::kit {

// Shows a short text above a widget: after the pointer has rested on it for
// a moment, or on a long press (touch screens have no hover). A hover
// tooltip goes when the pointer leaves; a long-press one a while after the
// release. Timed on the given clock.
class Tooltip final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tooltip)

public:
    static constexpr async::Duration hoverDelay {500};
    static constexpr async::Duration longPressDelay {500};
    static constexpr async::Duration longPressShowTime {1500};

    Tooltip(QWidget *anchor, const QString &message, async::Clock &clock);
    // The bubble belongs to the window and goes with its anchor.
    ~Tooltip() override;

    // The tooltip of a widget, made on first use.
    static Tooltip *attach(QWidget *anchor, const QString &message, async::Clock &clock);

    void setMessage(const QString &message);
    QString message() const { return m_message; }
    bool isShown() const { return m_bubble != nullptr; }
    TooltipBubble *bubble() const { return m_bubble; }

    void showNow();
    void hideNow();

signals:
    void shown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_anchor;
    QString m_message;
    // The anchor's spoken description is this tooltip's message.
    bool m_describes = false;
    async::Clock &m_clock;
    async::TimerHandle m_timer;
    bool m_longPressed = false;
    QPointer<TooltipBubble> m_bubble;
};

} // namespace vantrel::ui::kit
