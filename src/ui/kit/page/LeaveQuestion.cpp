#include "ui/kit/page/LeaveQuestion.h"

#include "i18n/AppLocalizations.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace vantrel::ui::kit {

namespace {

// The kit's question about what was typed, where the road may stay.
MessageOptions stayOrDiscard()
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    MessageOptions options;
    options.message = texts.typedNotSaved();
    options.confirmText = texts.discard();
    options.cancelText = texts.stay();
    return options;
}

} // namespace

QCoro::Task<bool> askSaveOrLetGo(QWidget *context, QString message, QString title)
{
    QPointer<QWidget> asker(context);
    for (;;) {
        // Nowhere left to ask (the caller or its navigator is going): nothing can be saved.
        if (Navigator::forPresenter(asker, "askSaveOrLetGo") == nullptr) {
            co_return false;
        }
        const i18n::AppLocalizations &texts = i18n::appLocalizations();
        MessageOptions options;
        options.message = message;
        options.title = title;
        options.confirmText = texts.save();
        options.cancelText = texts.exit();
        auto asking = showMessage(asker, options);
        const std::optional<bool> answer = co_await asking;
        if (answer.has_value()) {
            co_return *answer;
        }
    }
}

QCoro::Task<bool> offerCopy(QWidget *context, QString message, QString typed)
{
    QPointer<QWidget> asker(context);
    for (;;) {
        if (Navigator::forPresenter(asker, "offerCopy") == nullptr) {
            co_return false;
        }
        const i18n::AppLocalizations &texts = i18n::appLocalizations();
        MessageOptions options;
        options.message = typed.trimmed().isEmpty() ? message : message + QStringLiteral("\n\n") + typed;
        if (typed.trimmed().isEmpty()) {
            // Nothing to copy: only what was chosen goes, and the one answer says so.
            options.confirmText = texts.discard();
            options.cancelable = false;
        } else {
            options.confirmText = texts.copy();
            options.cancelText = texts.discard();
        }
        auto asking = showMessage(asker, options);
        const std::optional<bool> answer = co_await asking;
        if (!answer.has_value()) {
            continue;
        }
        const bool copy = *answer && !typed.trimmed().isEmpty();
        if (copy) {
            QGuiApplication::clipboard()->setText(typed);
        }
        co_return copy;
    }
}

QCoro::Task<bool> askToLetTypedGo(QWidget *context, bool ending, QString typed)
{
    QPointer<QWidget> asker(context);
    if (ending) {
        auto offering = offerCopy(asker, i18n::appLocalizations().typedMustClose(), typed);
        co_await offering;
        co_return true;
    }
    if (Navigator::forPresenter(asker, "askToLetTypedGo") == nullptr) {
        co_return false;
    }
    auto asking = showMessage(asker, stayOrDiscard());
    const std::optional<bool> answer = co_await asking;
    co_return answer.value_or(false);
}

QCoro::Task<KeepAnswer> askSaveDiscardOrStay(QWidget *context, QString message, QString saveText)
{
    QPointer<QWidget> asker(context);
    if (Navigator::forPresenter(asker, "askSaveDiscardOrStay") == nullptr) {
        co_return KeepAnswer::stay;
    }
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    MessageOptions options;
    options.message = message;
    auto *dialog = static_cast<CommonDialog *>(buildMessageDialog(options));
    const auto answer = [](const QString &text, KeepAnswer value) {
        auto *button = new Button(ButtonKind::text, text);
        QObject::connect(button, &QAbstractButton::clicked, button,
            [button, value] { Navigator::closeRouteOf(button, std::any(value)); });
        return button;
    };
    // The message's own two answers go at once: a later deletion leaves them in the row until the
    // loop that asked returns.
    const QList<QWidget *> twoAnswers = dialog->actions();
    dialog->setActions({answer(texts.stay(), KeepAnswer::stay), answer(texts.discard(), KeepAnswer::discard),
        answer(saveText, KeepAnswer::save)});
    qDeleteAll(twoAnswers);
    auto asking = showCommonDialogAs<KeepAnswer>(asker, dialog);
    const std::optional<KeepAnswer> given = co_await asking;
    co_return given.value_or(KeepAnswer::stay);
}

namespace {

// Stay or Discard; a road that turns into one that cannot stop closes this question, unanswered,
// and it is put again as the road now is.
QCoro::Task<EditsAnswer> askAboutEdits(QWidget *context, std::shared_ptr<LeaveRoad> road, QString typed)
{
    QPointer<QWidget> asker(context);
    if (!road->isEnding()) {
        Navigator *navigator = Navigator::forPresenter(asker, "askAboutEdits");
        if (navigator == nullptr) {
            co_return EditsAnswer::stay;
        }
        auto asking = showMessage(asker, stayOrDiscard());
        // The question is the top route of the asker's navigator from here on: only it is closed
        // when the road turns.
        QPointer<Route> question(navigator->top());
        QObject watch;
        QObject::connect(road.get(), &LeaveRoad::ended, &watch, [question] {
            if (question != nullptr && question->navigator() != nullptr) {
                question->navigator()->popRoute(question);
            }
        });
        const std::optional<bool> answer = co_await asking;
        if (answer.value_or(false)) {
            co_return EditsAnswer::discard;
        }
        if (!road->isEnding() || asker.isNull()) {
            co_return EditsAnswer::stay;
        }
    }
    auto offering = offerCopy(asker, i18n::appLocalizations().typedMustClose(), typed);
    co_await offering;
    co_return EditsAnswer::discard;
}

} // namespace

void installEditsQuestion()
{
    Navigator::setEditsQuestion(askAboutEdits);
}

} // namespace vantrel::ui::kit
