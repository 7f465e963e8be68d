/*
 * Shows the log history as a list that can be searched, narrowed by keywords, followed and
 * exported. m_latest holds the newest history heard and m_state what is on screen;
 * scheduleUpdate() carries the one into the other, and only while the page is visible. After
 * construction, changes to m_state are made on a copy and handed to setListState(), which
 * refreshes the rows where needed and then the follow logic.
 */
#include "ui/logs/LogsView.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/common/AppLifecycle.h"
#include "ui/common/LiveListFollow.h"
#include "ui/common/PageVisibility.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/SwitcherBox.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/states/NullStatus.h"
#include "ui/logs/LogItem.h"
#include "ui/logs/LogList.h"

#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel::ui::logs {

LogsView::LogsView(
    app::AppController &controller, async::Clock &clock, common::AppLifecycle *lifecycle, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("page-logs"));
    if (lifecycle == nullptr) {
        // The fallback is a child of the view, so it lives as long as the view does.
        lifecycle = new common::AppLifecycle(common::AppLifecycle::Source::application, this);
    }
    auto &logs = controller.root().runTimeStates().logsProvider();
    m_latest = logs.value()->list();
    m_state.logs = *m_latest;

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    m_list = new LogList;
    m_list->setObjectName(QStringLiteral("logList"));
    kit::applyBaseScrollBehavior(m_list);
    m_empty = new kit::NullStatus(QString(), kit::EmptyIllustration::log);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.nullTip(texts.logs()); },
        [this](const QString &text) { m_empty->setLabel(text); });

    // Both callbacks pass false, as following changes no row: the first turns it off, the second
    // flips it.
    m_follow = new common::LiveListFollow(
        m_list,
        [this] {
            model::LogsState next = m_state;
            next.autoScrollToEnd = false;
            setListState(std::move(next), false);
        },
        [this] {
            model::LogsState next = m_state;
            next.autoScrollToEnd = !next.autoScrollToEnd;
            setListState(std::move(next), false);
        });

    auto *exportButton = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("save_as"), {});
    exportButton->setObjectName(QStringLiteral("exportLogs"));
    i18n::bindText(
        exportButton, [](const i18n::AppLocalizations &texts) { return texts.exportLogs(); },
        [exportButton](const QString &text) { exportButton->setAccessibleName(text); });
    connect(exportButton, &QAbstractButton::clicked, this, [this] { async::detach(handleExport()); });

    kit::ScaffoldProps props;
    props.body = body;
    props.actions = {exportButton};
    props.floatingActionButton = m_follow->button();
    props.searchState
        = viewstate::AppBarSearchState {model::Operation<void(const QString &)>([this](const QString &query) {
                                            model::LogsState next = m_state;
                                            next.query = query;
                                            setListState(std::move(next));
                                        }),
            true, std::nullopt};
    props.onKeywordsUpdate = [this](const QStringList &keywords) {
        model::LogsState next = m_state;
        next.keywords = keywords;
        setListState(std::move(next));
    };
    m_scaffold = new kit::CommonScaffold(std::move(props), clock, this);
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.logs(); },
        [this](const QString &title) { m_scaffold->setTitle(title); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_scaffold);

    connect(m_list, &LogList::keywordClicked, this,
        [this](const QString &keyword) { m_scaffold->addKeyword(keyword); });
    // Called directly: the constructor put the first logs straight into m_state, so no
    // setListState() call has shown them.
    showRows();

    m_visibility = new common::PageVisibility(this, model::PageLabel::logs,
        controller.root().runTimeStates().currentPageLabelProvider(), *lifecycle);
    // While the page is hidden only m_latest moves on, so becoming visible has to catch up.
    connect(m_visibility, &common::PageVisibility::visibleChanged, this, [this](bool visible) {
        if (visible) {
            scheduleUpdate();
        }
    });
    logs.listen(this, [this](const auto *, const auto &history) {
        auto next = history->list();
        // The pointers are compared first because that is cheap; a new list with equal contents
        // counts as no change either.
        if (next == m_latest || *next == *m_latest) {
            return;
        }
        m_latest = std::move(next);
        if (m_visibility->isVisible()) {
            m_controller.globalState().throttler().call(
                model::FunctionTag::logs, this, [this] { scheduleUpdate(); }, kThrottle);
        }
    });
}

bool LogsView::showsEmpty() const
{
    return m_stack->currentWidget() == m_empty;
}

// The work runs on the next event loop turn and tests its conditions there, since the page may be
// hidden or another update may have run by then. The copy of m_state is taken there as well, so a
// query typed in between is kept.
void LogsView::scheduleUpdate()
{
    QTimer::singleShot(0, this, [this] {
        if (!m_visibility->isVisible() || *m_latest == m_state.logs) {
            return;
        }
        model::LogsState next = m_state;
        next.logs = *m_latest;
        setListState(std::move(next));
        emit refreshed();
    });
}

void LogsView::setListState(model::LogsState next, bool rowsChanged)
{
    // An unchanged state stops here, which spares the model a comparison of its rows and the
    // follow logic a call.
    if (next == m_state) {
        return;
    }
    m_state = std::move(next);
    if (rowsChanged) {
        showRows();
    }
    // Comes after showRows(), so the follow logic meets the list with its new rows.
    m_follow->update(m_state.autoScrollToEnd, rowsChanged);
}

void LogsView::showRows()
{
    m_list->logModel()->setLogs(m_state.list());
    // Emptiness is read from the model after setLogs(), not from m_state.logs. The cast gives both
    // branches one type, QWidget.
    m_stack->setCurrentWidget(m_list->logModel()->rowCount() == 0 ? static_cast<QWidget *>(m_empty) : m_list);
}

QCoro::Task<void> LogsView::handleExport()
{
    const QPointer<LogsView> self(this);
    app::AppController &controller = m_controller;
    // The lambda captures the controller and not the view, so the export call does not depend on
    // the page staying alive.
    auto exporting = controller.safeRun(
        [&controller] { return controller.exportLogs(); }, i18n::appLocalizations().exportLogs(), true);
    std::optional<bool> written;
    written = co_await exporting;
    // No value and false are treated alike: the success message needs a value of true, and a page
    // that still exists.
    if (self == nullptr || !written.value_or(false)) {
        co_return;
    }
    const auto &texts = i18n::appLocalizations();
    controller.globalState().showMessage(texts.tip(), texts.exportSuccess());
}

} // namespace vantrel::ui::logs
