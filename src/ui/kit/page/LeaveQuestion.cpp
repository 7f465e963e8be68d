#include "ui/kit/page/LeaveQuestion.h"

#include "i18n/AppLocalizations.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"

#include <QPointer>
#include <QWidget>

namespace vantrel::ui::kit {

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

} // namespace vantrel::ui::kit
