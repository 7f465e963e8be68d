/*
 * Joins the tracker model and list into a page body and builds the frame around it. The body
 * watches the model's row signals to choose between list and empty state, and copies a row's
 * record into a sheet when the list reports it opened. The frame keeps no filter of its own: a
 * search or keyword edit reads the current list state, alters one field and hands the whole state
 * back through the callbacks the page supplies.
 */
#include "ui/connections/TrackerListBody.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/connections/TrackerInfoDelegate.h"
#include "ui/connections/TrackerInfoDetailView.h"
#include "ui/connections/TrackerInfoList.h"
#include "ui/connections/TrackerInfoModel.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/states/NullStatus.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vantrel::ui::connections {

// The list is built on the model, so m_model has to stay declared before m_list. The empty state
// starts without a label and gets it from the text binding below.
TrackerListBody::TrackerListBody(async::Clock &clock, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_model(new TrackerInfoModel(options.newestFirst, this))
    , m_list(new TrackerInfoList(m_model, new TrackerInfoDelegate(clock, options.closable)))
    , m_empty(new kit::NullStatus(
          QString(), options.closable ? kit::EmptyIllustration::connection : kit::EmptyIllustration::data))
    , m_stack(new QStackedLayout(this))
{
    m_list->setObjectName(QStringLiteral("trackerList"));
    m_empty->setObjectName(QStringLiteral("emptyState"));
    kit::applyBaseScrollBehavior(m_list);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    const bool connectionsList = options.closable;
    i18n::bindText(
        this,
        [connectionsList](const i18n::AppLocalizations &texts) {
            return texts.nullTip(connectionsList ? texts.connections() : texts.requests());
        },
        [this](const QString &text) { m_empty->setLabel(text); });
    // Only signals that can change the row count matter here; a reorder or a changed record leaves
    // the choice of view as it was.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TrackerListBody::follow);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TrackerListBody::follow);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TrackerListBody::follow);
    connect(m_list, &TrackerInfoList::opened, this, &TrackerListBody::openDetails);
    // The model has no rows yet and has sent no signal, so the first view is chosen by hand.
    follow();
}

bool TrackerListBody::showsEmpty() const
{
    return m_stack->currentWidget() == m_empty;
}

void TrackerListBody::follow()
{
    // The cast gives both branches one pointer type. When a plan replaces every row, the removal
    // brings up the empty state and the insertion later in the same apply brings back the list.
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_empty) : m_list);
}

void TrackerListBody::openDetails(int row)
{
    // The method is public and info() does not check its argument, so a row outside the model is
    // ignored here.
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // A copy, because a later plan may move or drop the row in the model while the sheet still
    // shows it.
    const model::TrackerInfo info = m_model->info(row);
    const bool connection = m_options.closable;
    async::detach(kit::showExtend(this, [info, connection](kit::SheetType type) -> QWidget * {
        auto *sheet = new kit::AdaptiveSheetScaffold(type, new TrackerInfoDetailView(info), QString());
        i18n::bindText(sheet->titleLabel(), [connection](const i18n::AppLocalizations &texts) -> QString {
            return texts.details(connection ? texts.connection() : texts.request());
        });
        sheet->setObjectName(QStringLiteral("trackerInfoSheet"));
        return sheet;
    }));
}

// The page must not have a layout yet, since a widget takes only one and the column below is
// installed on it.
kit::CommonScaffold *buildTrackerScaffold(QWidget *page, kit::ScaffoldProps props, async::Clock &clock,
    TrackerInfoList *list, TrackerScaffoldParts parts)
{
    // Both callbacks have to be set before props is moved into the scaffold. They copy the
    // functions out of parts, so they stay usable after this function returns.
    props.searchState = viewstate::AppBarSearchState {
        model::Operation<void(const QString &)>(
            [current = parts.current, apply = parts.apply](const QString &query) {
                // Read anew at each edit, not captured once, so a new query keeps the keywords
                // chosen meanwhile: with keyword x set, typing "ab" applies query "ab" together
                // with x.
                model::TrackerInfosState next = current();
                next.query = query;
                apply(std::move(next));
            }),
        true, std::nullopt};
    props.onKeywordsUpdate = [current = parts.current, apply = parts.apply](const QStringList &keywords) {
        model::TrackerInfosState next = current();
        next.keywords = keywords;
        apply(std::move(next));
    };
    auto *scaffold = new kit::CommonScaffold(std::move(props), clock, page);
    i18n::bindText(
        page, std::move(parts.title), [scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scaffold);
    // The scaffold is the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(list, &TrackerInfoList::keywordClicked, scaffold,
        [scaffold](const QString &keyword) { scaffold->addKeyword(keyword); });
    return scaffold;
}

} // namespace vantrel::ui::connections
