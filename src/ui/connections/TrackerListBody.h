#pragma once

#include "async/Clock.h"
#include "i18n/LocalizedText.h"
#include "model/CommonRecords.h"
#include "model/Enums.h"
#include "ui/kit/page/CommonScaffold.h"

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace vantrel::ui::kit {
class NullStatus;
}

namespace vantrel::ui::connections {

class TrackerInfoList;
class TrackerInfoModel;

// The body of the connections and requests pages: the list of rows, or the
// empty state while no row passes. A tap on a row opens its details in a
// sheet titled with `detailTitle`.
class TrackerListBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrackerListBody)

public:
    struct Options {
        bool newestFirst = false;
        // The connections' list: rows close, and the texts speak of connections, not requests.
        bool closable = false;
    };

    TrackerListBody(async::Clock &clock, Options options, QWidget *parent = nullptr);

    TrackerInfoModel *model() const { return m_model; }
    TrackerInfoList *list() const { return m_list; }
    kit::NullStatus *emptyState() const { return m_empty; }
    bool showsEmpty() const;
    // Opens the details of a row.
    void openDetails(int row);

private:
    void follow();

    Options m_options;
    TrackerInfoModel *m_model;
    TrackerInfoList *m_list;
    kit::NullStatus *m_empty;
    QStackedLayout *m_stack;
};

// The frame of a tracker page: the scaffold over `props` (the body and the
// actions set by the page), with the search field and the keyword chips each
// writing a copy of the list state, the page's title following the language,
// and a chip tapped in a row added as a keyword. Laid out to fill `page`.
struct TrackerScaffoldParts {
    i18n::TextOf title;
    std::function<model::TrackerInfosState()> current;
    std::function<void(model::TrackerInfosState)> apply;
};
kit::CommonScaffold *buildTrackerScaffold(QWidget *page, kit::ScaffoldProps props, async::Clock &clock,
    TrackerInfoList *list, TrackerScaffoldParts parts);

} // namespace vantrel::ui::connections
