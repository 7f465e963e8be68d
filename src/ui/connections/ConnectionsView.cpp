/*
 * Keeps the list of connections fresh while the page can be seen. A change of visibility starts or
 * stops a chain of coroutines: poll awaits updateConnections, then arms a single-shot timer that
 * runs the next poll. The generation number ties a chain to the start that began it, so raising it
 * ends an older chain at its next check. New answers and edits of the search state both replace
 * the immutable m_state and hand the new one to the body's model.
 */
#include "ui/connections/ConnectionsView.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "corelink/ConnectionList.h"
#include "i18n/LocalizedText.h"
#include "ui/common/AppLifecycle.h"
#include "ui/common/PageVisibility.h"
#include "ui/connections/TrackerInfoList.h"
#include "ui/connections/TrackerInfoModel.h"
#include "ui/connections/TrackerListBody.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/page/CommonScaffold.h"

namespace vantrel::ui::connections {

ConnectionsView::ConnectionsView(
    app::AppController &controller, async::Clock &clock, common::AppLifecycle *lifecycle, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_clock(clock)
    , m_state(std::make_shared<const model::TrackerInfosState>())
{
    setObjectName(QStringLiteral("page-connections"));
    if (lifecycle == nullptr) {
        lifecycle = new common::AppLifecycle(common::AppLifecycle::Source::application, this);
    }
    m_body = new TrackerListBody(clock, TrackerListBody::Options {false, true});

    auto *closeAllButton
        = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("delete_sweep"), {});
    closeAllButton->setObjectName(QStringLiteral("closeAll"));
    connect(closeAllButton, &QAbstractButton::clicked, this, &ConnectionsView::closeAll);

    kit::ScaffoldProps props;
    props.body = m_body;
    props.actions = {closeAllButton};
    TrackerInfoList *list = m_body->list();
    m_scaffold = buildTrackerScaffold(this, std::move(props), clock, list,
        {[](const i18n::AppLocalizations &texts) { return texts.connections(); }, [this] { return *m_state; },
            [this](model::TrackerInfosState next) { setListState(std::move(next)); }});
    connect(list, &TrackerInfoList::closeClicked, this, &ConnectionsView::closeConnection);

    m_visibility = new common::PageVisibility(this, model::PageLabel::connections,
        controller.root().runTimeStates().currentPageLabelProvider(), *lifecycle);
    // Connecting after the construction misses no report of becoming visible, because that one
    // comes on a later turn of the event loop.
    connect(m_visibility, &common::PageVisibility::visibleChanged, this, [this](bool visible) {
        if (visible) {
            startPolling();
        } else {
            stopPolling();
        }
    });
}

ConnectionsView::~ConnectionsView()
{
    stopPolling();
}

void ConnectionsView::setListState(model::TrackerInfosState next)
{
    // An equal state ends here, so the model is not asked to show the same rows again.
    if (next == *m_state) {
        return;
    }
    m_state = std::make_shared<const model::TrackerInfosState>(std::move(next));
    m_body->model()->show(m_state);
}

void ConnectionsView::startPolling()
{
    m_pollTimer = {};
    // With m_generation at 4 the new chain carries 5. A poll of the old chain that still waits for
    // its answer holds 4 and returns without arming a timer, so two chains never go on side by
    // side.
    const quint64 generation = ++m_generation;
    // The visibility reports after the frame that shows the page.
    async::detach(poll(generation));
}

void ConnectionsView::stopPolling()
{
    // A request already on its way is not cancelled; the raised number only keeps its poll from
    // arming the next timer.
    ++m_generation;
    m_pollTimer = {};
}

QCoro::Task<void> ConnectionsView::poll(quint64 generation)
{
    // Lives in the coroutine's frame, so it can still be read when the page was destroyed during
    // the await. It has to be tested before any member.
    const QPointer<ConnectionsView> self(this);
    if (!m_visibility->isVisible() || generation != m_generation) {
        co_return;
    }
    auto updating = updateConnections();
    co_await updating;
    if (self == nullptr || !m_visibility->isVisible() || generation != m_generation) {
        co_return;
    }
    // The next request a second after this answer, whatever it was: a core that did not
    // answer or answered nonsense is asked again.
    m_pollTimer
        = m_clock.singleShot(kPollInterval, this, [this, generation] { async::detach(poll(generation)); });
}

QCoro::Task<void> ConnectionsView::updateConnections()
{
    const QPointer<ConnectionsView> self(this);
    m_inFlight = true;
    std::optional<QList<model::TrackerInfo>> answer;
    bool failed = false;
    // An exception becomes a flag instead of leaving the coroutine, so poll still gets to arm its
    // next timer.
    try {
        auto reading = corelink::tryGetConnections(m_controller.globalState().coreService());
        answer = co_await reading;
    } catch (...) {
        failed = true;
    }
    if (self == nullptr) {
        co_return;
    }
    m_inFlight = false;
    // No answer, or one that cannot be read: the last list stays.
    if (!failed && answer && m_visibility->isVisible()) {
        std::vector<model::TrackerInfo> records;
        records.reserve(static_cast<std::size_t>(answer->size()));
        for (model::TrackerInfo &info : *answer) {
            records.push_back(std::move(info));
        }
        model::TrackerInfosState next;
        next.trackerInfos = std::move(records);
        // Search text, keywords and scroll flag are read after the await, so an edit made while
        // the request was on its way is kept.
        next.keywords = m_state->keywords;
        next.query = m_state->query;
        next.autoScrollToEnd = m_state->autoScrollToEnd;
        m_state = std::make_shared<const model::TrackerInfosState>(std::move(next));
        m_body->model()->show(m_state);
    }
    emit polled();
}

void ConnectionsView::closeConnection(const QString &id)
{
    m_controller.globalState().coreController().closeConnection(id);
    // Asks at once instead of waiting up to a second for the timer, which runs on unchanged.
    async::detach(updateConnections());
}

void ConnectionsView::closeAll()
{
    m_controller.globalState().coreController().closeConnections();
    async::detach(updateConnections());
}

} // namespace vantrel::ui::connections
