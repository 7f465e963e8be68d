#pragma once

#include "ui/kit/navigation/Route.h"
#include "ui/kit/overlay/OverlayRoute.h"

#include <QCoroTask>
#include <QString>

#include <any>
#include <functional>
#include <optional>

class QWidget;

namespace vantrel::ui::kit {

// The modal route of every dialog: the dialog fades in while growing from
// 80 %, and fades out, over a scrim of 38 % black (blurred behind when
// asked). A press on the scrim dismisses it.
class CommonDialogRoute final : public OverlayRoute {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonDialogRoute)

public:
    static constexpr motion::Duration kEnter {150};
    static constexpr motion::Duration kExit {75};

    CommonDialogRoute(QWidget *dialog, bool blur);

    QRect placeContent(const QRect &area) const override;
    void paintContent(QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const override;
};

// Shows a dialog on the navigator that holds `context` (or that `context`
// is); completes with the value the dialog closes with, nothing when it is
// dismissed. Without a caller or a navigator the dialog is deleted unseen
// and the result is nothing, with a warning logged: the rule every
// presenter keeps (see Navigator). `showCommonDialogAs<T>` treats a value
// of another type than T as a programming error (see `resultAs`).
QCoro::Task<std::optional<std::any>> showCommonDialog(QWidget *context, QWidget *dialog, bool filter = true);

template <typename T>
QCoro::Task<std::optional<T>> showCommonDialogAs(QWidget *context, QWidget *dialog, bool filter = true)
{
    auto shown = showCommonDialog(context, dialog, filter);
    std::optional<std::any> value = co_await shown;
    co_return resultAs<T>(std::move(value));
}

// An input dialog: always over the blurred page.
QCoro::Task<std::optional<std::any>> showCommonInputDialog(QWidget *context, QWidget *dialog);

template <typename T> QCoro::Task<std::optional<T>> showCommonInputDialogAs(QWidget *context, QWidget *dialog)
{
    auto shown = showCommonInputDialog(context, dialog);
    std::optional<std::any> value = co_await shown;
    co_return resultAs<T>(std::move(value));
}

struct MessageOptions {
    QString message;
    // Empty texts take the localised "tip", "confirm" and "cancel".
    QString title;
    QString confirmText;
    QString cancelText;
    bool cancelable = true;
    // A warning the user must not miss: drawn in red at weight 700.
    bool warning = false;
    // It only tells something: whatever it is answered, the caller goes on alike. A leave closes
    // it unanswered, as it closes every message with only one answer.
    bool informs = false;
};

// A message with a confirm button (and a cancel button unless it cannot be
// cancelled): true when confirmed, false when cancelled, nothing when
// dismissed.
QCoro::Task<std::optional<bool>> showMessage(QWidget *context, MessageOptions options);

// The dialog showMessage shows, for a look at it without a navigator.
QWidget *buildMessageDialog(const MessageOptions &options);

// A button on a transient notice: its label and what it does.
struct NoticeAction {
    QString label;
    std::function<void()> onPressed;
};

// Whatever shows transient notices over a part of the window; the notice
// presenter finds the nearest one above the caller.
class NoticeReceiver {
public:
    virtual ~NoticeReceiver() = default;
    virtual void message(const QString &text, std::optional<NoticeAction> action) = 0;

protected:
    NoticeReceiver() = default;
    NoticeReceiver(const NoticeReceiver &) = default;
    NoticeReceiver &operator=(const NoticeReceiver &) = default;
};

// Hands the text to the nearest notice receiver above `context`; an empty
// text, or no receiver, shows nothing.
void showNotifier(QWidget *context, const QString &text, std::optional<NoticeAction> action = std::nullopt);

} // namespace vantrel::ui::kit
