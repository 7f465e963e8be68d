#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "ui/kit/controls/ControlStyles.h"

#include <QPointer>
#include <QQueue>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVariantAnimation;

namespace vantrel::ui::kit {

class ButtonBase;
class ThemeListener;

struct SnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

// Colours a caller gives a bar in place of the theme's; each one left out
// keeps the theme's.
struct SnackBarColours {
    std::optional<QColor> background;
    std::optional<QColor> text;
    std::optional<QColor> action;
};

enum class SnackBarTone { standard, error };

// The colours of a tone: the theme's for the standard one; white on red for
// an error or a refusal, the same in light and dark.
SnackBarColours snackBarColours(SnackBarTone tone);

// One transient notice at the bottom of the window: a message and at most
// one action.
class SnackBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnackBar)

public:
    SnackBar(const QString &message, std::optional<SnackBarAction> action, QWidget *parent = nullptr,
        SnackBarColours colours = {});

    QString message() const { return m_message; }
    QAbstractButton *actionButton() const;
    SnackBarStyle style() const;

    QSize sizeHint() const override;

signals:
    void actionPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_message;
    SnackBarColours m_colours;
    ButtonBase *m_action = nullptr;
    ThemeListener *m_listener;
};

// Shows the window's snack bars one at a time, each for its duration on the
// given clock; a bar asked for while another shows waits its turn. Pressing
// the action runs it and closes the bar at once.
class SnackBarHost final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnackBarHost)

public:
    static constexpr async::Duration defaultDuration {4000};

    explicit SnackBarHost(QWidget *window, async::Clock &clock);

    void show(const QString &message, std::optional<SnackBarAction> action = std::nullopt,
        async::Duration duration = defaultDuration, SnackBarColours colours = {});
    // Closes the bar on show now; the next one waiting follows.
    void dismiss();

    SnackBar *current() const { return m_current; }
    qsizetype waiting() const { return m_queue.size(); }

signals:
    void shown(const QString &message);
    void hidden(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Request {
        QString message;
        std::optional<SnackBarAction> action;
        async::Duration duration;
        SnackBarColours colours;
    };

    void showNext();
    void place();

    QWidget *m_window;
    async::Clock &m_clock;
    QQueue<Request> m_queue;
    QPointer<SnackBar> m_current;
    async::TimerHandle m_timer;
};

} // namespace vantrel::ui::kit
