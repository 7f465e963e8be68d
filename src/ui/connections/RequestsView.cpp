/*
 * Shows the request history without redrawing at the rate at which it changes. The listener stores
 * the newest history in m_latest and, while the page is visible, goes through the throttler to
 * scheduleUpdate, which copies it into the immutable m_state on a later turn of the event loop.
 * New rows go to the model, and its settled signal then lets LiveListFollow act on them. A change
 * of the follow flag alone skips the model and reaches LiveListFollow directly.
 */
#include "ui/connections/RequestsView.h"

#include "app/AppController.h"
#include "i18n/LocalizedText.h"
#include "ui/common/AppLifecycle.h"
#include "ui/common/LiveListFollow.h"
#include "ui/common/PageVisibility.h"
#include "ui/connections/TrackerInfoList.h"
#include "ui/connections/TrackerInfoModel.h"
#include "ui/connections/TrackerListBody.h"
#include "ui/kit/navigation/SwitcherBox.h"
#include "ui/kit/page/CommonScaffold.h"

#include <QTimer>

namespace vantrel::ui::connections {

RequestsView::RequestsView(
    app::AppController &controller, async::Clock &clock, common::AppLifecycle *lifecycle, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("page-requests"));
    if (lifecycle == nullptr) {
        lifecycle = new common::AppLifecycle(common::AppLifecycle::Source::application, this);
    }
    auto &requests = controller.root().runTimeStates().requestsProvider();
    m_latest = requests.value()->list();
    model::TrackerInfosState initial;
    initial.trackerInfos = *m_latest;
    m_state = std::make_shared<const model::TrackerInfosState>(std::move(initial));

    m_body = new TrackerListBody(clock, TrackerListBody::Options {true, false});
    m_follow = new common::LiveListFollow(
        m_body->list(),
        [this] {
            model::TrackerInfosState next = *m_state;
            next.autoScrollToEnd = false;
            // The rows are the same, so false keeps the model out of it. If following was already
            // off, the states are equal and nothing happens.
            setListState(std::move(next), false);
        },
        [this] {
            model::TrackerInfosState next = *m_state;
            next.autoScrollToEnd = !next.autoScrollToEnd;
            setListState(std::move(next), false);
        });

    kit::ScaffoldProps props;
    props.body = m_body;
    props.floatingActionButton = m_follow->button();
    m_scaffold = buildTrackerScaffold(this, std::move(props), clock, m_body->list(),
        {[](const i18n::AppLocalizations &texts) { return texts.requests(); }, [this] { return *m_state; },
            [this](model::TrackerInfosState next) { setListState(std::move(next)); }});
    // Once the rows are in, a following list moves to the newest.
    connect(m_body->model(), &TrackerInfoModel::settled, this,
        [this] { m_follow->update(m_state->autoScrollToEnd, true); });
    // Comes after the connection to settled, so the report for these first rows is not missed.
    m_body->model()->show(m_state);

    m_visibility = new common::PageVisibility(this, model::PageLabel::requests,
        controller.root().runTimeStates().currentPageLabelProvider(), *lifecycle);
    connect(m_visibility, &common::PageVisibility::visibleChanged, this, [this](bool visible) {
        if (visible) {
            // Catches up with history that came in while the page was hidden, when the listener
            // only stored it.
            scheduleUpdate();
        }
    });
    requests.listen(this, [this](const auto *, const auto &history) {
        m_latest = history->list();
        if (m_visibility->isVisible()) {
            m_controller.globalState().throttler().call(
                model::FunctionTag::requests, this, [this] { scheduleUpdate(); }, kThrottle);
        }
    });
}

void RequestsView::scheduleUpdate()
{
    // After the frame in which the page shows.
    QTimer::singleShot(0, this, [this] {
        // The page may have been hidden since the call was scheduled, so visibility is tested
        // again. The histories are compared by content: if two calls are pending, the first takes
        // the rows and the second finds them equal and ends.
        if (!m_visibility->isVisible() || *m_latest == m_state->trackerInfos) {
            return;
        }
        model::TrackerInfosState next = *m_state;
        next.trackerInfos = *m_latest;
        setListState(std::move(next));
        ++m_refreshes;
        emit refreshed();
    });
}

void RequestsView::setListState(model::TrackerInfosState next, bool rowsChanged)
{
    if (next == *m_state) {
        return;
    }
    m_state = std::make_shared<const model::TrackerInfosState>(std::move(next));
    // With new rows the follow update has to wait for the model's settled signal.
    if (rowsChanged) {
        m_body->model()->show(m_state);
    } else {
        m_follow->update(m_state->autoScrollToEnd, false);
    }
}

} // namespace vantrel::ui::connections
