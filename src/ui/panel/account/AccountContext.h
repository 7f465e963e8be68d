#pragma once

#include "panel/records/AppConfig.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QString>

#include <functional>

class QWidget;

namespace vantrel::ui::panel {

// What the account page takes besides the panel screens' context: the pages and openers that
// live in other screens' folders, filled by the shell. An empty page builder leaves its entry in
// the menu (the sign-in check still runs) but opening it does nothing; an empty opener the same.
struct AccountContext {
    PanelScreenContext panel;
    // Pages shown in the account page's side sheets.
    std::function<QWidget *()> orderHistoryPage;
    std::function<QWidget *()> trafficDetailsPage;
    std::function<QWidget *()> ticketsPage;
    std::function<QWidget *()> invitePage;
    // The support chat beside the caller, at the given sheet width.
    std::function<void(QWidget *caller, QString link, vantrel::panel::ChatType type, double width)>
        openOnlineSupport;
    // Runs the embedding probe of the support chat ahead of its first opening.
    std::function<void()> prewarmOnlineSupport;
    // The network diagnosis, shown in a side sheet like the pages above (also signed out).
    std::function<QWidget *()> networkDiagnosticsPage;
    // The tools settings beside the caller.
    std::function<void(QWidget *caller)> openToolsSettings;
};

} // namespace vantrel::ui::panel
