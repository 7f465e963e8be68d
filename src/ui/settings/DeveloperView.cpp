/*
 * Builds the developer page in its constructor and carries out what its rows ask for. The switch
 * goes both ways through the app settings: a tap writes the stored value, and a change of that
 * value gives the switch a new delegate. The action rows call back into the view, which passes the
 * work to the controller or to its shared state. Clearing the data is the one action that waits
 * for an answer, so it runs as a coroutine and must allow for the page going away meanwhile.
 */
#include "ui/settings/DeveloperView.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/BaseScaffold.h"
#include "ui/kit/page/CommonScaffold.h"
#include "util/Utils.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;

// The common info inset, scaled with the text.
constexpr double kInfoInset = 16;
constexpr double kCardRadius = 18;

// Makes a row with a tap handler and a bound title. It gets no parent here; the section that takes
// the row in places it.
kit::ListItem *actionRow(const char *name, i18n::TextOf title, std::function<void()> onTap)
{
    kit::ListItemProps props;
    props.onTap = std::move(onTap);
    auto *row = new kit::ListItem(props);
    row->setObjectName(QString::fromLatin1(name));
    i18n::bindText(row, std::move(title));
    return row;
}

} // namespace

DeveloperView::DeveloperView(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("developerView"));
    auto &setting = m_controller.root().configStates().appSettingProvider();
    auto onChanged = [&setting](bool value) {
        setting.updateState([value](const model::AppSettingProps &settings) {
            // The update starts from a copy of the current settings, so the other fields keep
            // their values.
            model::AppSettingProps next = settings;
            next.developerMode = value;
            return next;
        });
    };
    kit::ListItemProps switchProps;
    switchProps.delegate = kit::SwitchDelegate {setting.value().developerMode, onChanged};
    m_switch = new kit::ListItem(switchProps);
    m_switch->setObjectName(QStringLiteral("developerModeSwitch"));
    i18n::bindText(m_switch, [](const AppLocalizations &l) { return l.developerMode(); });
    setting.select(
        m_switch, [](const model::AppSettingProps &settings) { return settings.developerMode; },
        state::Listener<bool>([this, onChanged](const bool *, const bool &on) {
            // The new delegate is built from the stored value, so the switch also follows a change
            // made elsewhere. It needs onChanged again, because the delegate carries both the
            // state and the handler.
            m_switch->setDelegate(kit::SwitchDelegate {on, onChanged});
        }));
    auto *switchCard = new kit::CommonCard(model::CommonCardType::filled, m_switch);
    switchCard->setRadius(kCardRadius);

    m_messageTest = actionRow(
        "messageTest", [](const AppLocalizations &l) { return l.messageTest(); },
        [this] { kit::showNotifier(this, i18n::appLocalizations().messageTestTip()); });
    m_logsTest = actionRow(
        "logsTest", [](const AppLocalizations &l) { return l.logsTest(); }, [this] { writeTestLogs(); });
    // The tap handler cannot wait for the coroutine, so the task is detached and goes on by
    // itself.
    m_clearData = actionRow(
        "clearData", [](const AppLocalizations &l) { return l.clearData(); },
        [this] { async::detach(clearData()); });
    m_loadTest = actionRow(
        "loadTest", [](const AppLocalizations &l) { return l.loadTest(); }, [this] { flipLoading(); });
    auto *options = kit::generateSectionV2(
        {m_messageTest, m_logsTest, m_clearData, m_loadTest}, i18n::appLocalizations().options());

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(0);
    column->addWidget(switchCard);
    column->addSpacing(16);
    column->addWidget(options);
    column->addStretch(1);
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(area);
    // The inset follows the text scale, as every info page's does.
    auto applyInset = [this, column] {
        // The listener pointer is null until the assignment below, and a call before that counts
        // with a scale of 1. With a text scale of 1.25 the inset is 16 * 1.25 = 20 pixels.
        const double scale = m_insetListener != nullptr ? m_insetListener->theme().textScale : 1.0;
        const int inset = qRound(kInfoInset * scale);
        column->setContentsMargins(inset, inset, inset, inset);
    };
    m_insetListener = new kit::ThemeListener(content, applyInset);
    applyInset();

    auto *page = new kit::BaseScaffold(QString(), area);
    i18n::bindText(
        page, [](const AppLocalizations &l) { return l.developerMode(); },
        [page](const QString &title) { page->scaffold()->setTitle(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

void DeveloperView::writeTestLogs()
{
    // One uninterrupted run: the entries reach the diagnostic log and the
    // bounded history in order, with nothing in between.
    for (int i = 0; i < kTestLogCount; ++i) {
        model::Log entry;
        entry.logLevel = model::LogLevel::info;
        // The number in front makes the order visible: the first entry starts with [0], the last
        // with [999].
        entry.payload = u'[' + QString::number(i) + u']' + util::Utils::generateRandomString();
        entry.dateTime = model::Log::nowText();
        m_controller.addLog(entry);
    }
}

QCoro::Task<void> DeveloperView::clearData()
{
    // The page can be deleted while the question is open, so the coroutine watches it through a
    // guarded pointer and looks at no member before testing that pointer.
    QPointer<DeveloperView> self(this);
    kit::MessageOptions options;
    options.message = i18n::appLocalizations().confirmClearAllData();
    auto asking = kit::showMessage(this, options);
    const std::optional<bool> answer = co_await asking;
    // The answer has three states: yes, no and none at all. An empty optional also differs from
    // true, so nothing but a plain yes gets past this line.
    if (!self || answer != true) {
        co_return;
    }
    // The work captures the controller and not the view, so it does not lean on the page once it
    // has started.
    auto clearing = m_controller.safeRunVoid(
        [&controller = m_controller] { return controller.handleClear(); }, options.title);
    co_await clearing;
}

void DeveloperView::flipLoading()
{
    auto &loading = m_controller.root().runTimeStates().loadingProvider();
    // Each tap inverts the current flag, so a second tap takes back the first unless something
    // else has set it in between.
    loading.set(!loading.value());
}

} // namespace vantrel::ui::settings
