#include "ui/settings/HotKeyView.h"

#include "async/UncaughtError.h"
#include "i18n/KeyLabels.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/BaseScaffold.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/settings/HotKeyRecorder.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::settings {

QString HotKeyView::actionMessage(model::HotAction action)
{
    const QString name = QString::fromStdString(model::enumName(action));
    const QString key = QStringLiteral("action_") + name;
    const QString text = i18n::Localization::instance().textForName(key);
    // The catalogue answers a name it lacks with the name asked for.
    return text.isEmpty() || text == key ? name : text;
}

QString HotKeyView::combinationText(const model::HotKeyAction &binding)
{
    if (!binding.key) {
        return i18n::appLocalizations().noHotKey();
    }
    QString text;
    if (!binding.modifiers.empty()) {
        QStringList labels;
        for (const model::KeyboardModifier modifier : binding.modifiers) {
            labels << i18n::label(i18n::PhysicalKey(model::physicalKeys(modifier).front()));
        }
        text = labels.join(u' ') + u'+';
    }
    return text + i18n::label(i18n::PhysicalKey(std::uint32_t(*binding.key)));
}

HotKeyView::HotKeyView(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("hotKeyView"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    viewstate::ConfigViewStates &views = m_controller.globalState().configViews();
    for (const model::HotAction action : model::enumValues<model::HotAction>()) {
        kit::ListItemProps props;
        // The combination is the value the user reads, so it stands out.
        props.subtitleRole = kit::TextRole::bodyMedium;
        props.subtitleColour = colour::Role::primary;
        props.onTap = [this, action] { async::detach(openRecorder(action)); };
        auto *row = new kit::ListItem(props);
        row->setObjectName(QStringLiteral("hotKey-") + QString::fromStdString(model::enumName(action)));
        auto binding = views.getHotKeyActionProvider(action);
        auto show = [row, binding, action] {
            row->setTitle(actionMessage(action));
            row->setSubtitle(combinationText(binding->value()));
        };
        binding->listen(row, [show](const model::HotKeyAction *, const model::HotKeyAction &) { show(); });
        connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, row, show);
        show();
        m_bindings.push_back(std::move(binding));
        column->addWidget(row);
        m_rows << row;
    }
    column->addStretch(1);
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(area);

    auto *page = new kit::BaseScaffold(QString(), area);
    i18n::bindText(
        page, [](const i18n::AppLocalizations &l) { return l.hotkeyManagement(); },
        [page](const QString &title) { page->scaffold()->setTitle(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

QCoro::Task<void> HotKeyView::openRecorder(model::HotAction action)
{
    const model::HotKeyAction binding
        = m_controller.globalState().configViews().getHotKeyActionProvider(action)->value();
    auto shown = kit::showCommonDialog(this, new HotKeyRecorder(m_controller, binding));
    co_await shown;
}

} // namespace vantrel::ui::settings
