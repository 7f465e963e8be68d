#include "ui/settings/ApplicationSettingView.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/page/BaseScaffold.h"
#include "ui/kit/page/CommonScaffold.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;

struct AppSwitch {
    const char *name;
    i18n::TextOf title;
    i18n::TextOf description;
    bool model::AppSettingProps::*field;
};

// The rows in the order the page shows them.
QList<AppSwitch> appSwitches()
{
    using P = model::AppSettingProps;
    using L = AppLocalizations;
    return {
        {"minimizeOnExit", [](const L &l) { return l.minimizeOnExit(); },
            [](const L &l) { return l.minimizeOnExitDesc(); }, &P::minimizeOnExit},
        {"autoLaunch", [](const L &l) { return l.autoLaunch(); },
            [](const L &l) { return l.autoLaunchDesc(); }, &P::autoLaunch},
        {"silentLaunch", [](const L &l) { return l.silentLaunch(); },
            [](const L &l) { return l.silentLaunchDesc(); }, &P::silentLaunch},
        {"autoRun", [](const L &l) { return l.autoRun(); }, [](const L &l) { return l.autoRunDesc(); },
            &P::autoRun},
        {"tabAnimation", [](const L &l) { return l.tabAnimation(); },
            [](const L &l) { return l.tabAnimationDesc(); }, &P::isAnimateToPage},
        {"logcat", [](const L &l) { return l.logcat(); }, [](const L &l) { return l.logcatDesc(); },
            &P::openLogs},
        {"autoCloseConnections", [](const L &l) { return l.autoCloseConnections(); },
            [](const L &l) { return l.autoCloseConnectionsDesc(); }, &P::closeConnections},
        {"onlyStatisticsProxy", [](const L &l) { return l.onlyStatisticsProxy(); },
            [](const L &l) { return l.onlyStatisticsProxyDesc(); }, &P::onlyStatisticsProxy},
        {"autoCheckUpdate", [](const L &l) { return l.autoCheckUpdate(); },
            [](const L &l) { return l.autoCheckUpdateDesc(); }, &P::autoCheckUpdate},
    };
}

} // namespace

ApplicationSettingView::ApplicationSettingView(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("applicationSettingView"));
    auto &setting = controller.root().configStates().appSettingProvider();
    QList<QWidget *> items;
    for (const AppSwitch &entry : appSwitches()) {
        const auto field = entry.field;
        auto onChanged = [&setting, field](bool value) {
            setting.updateState([field, value](const model::AppSettingProps &settings) {
                model::AppSettingProps next = settings;
                next.*field = value;
                return next;
            });
        };
        kit::ListItemProps props;
        props.delegate = kit::SwitchDelegate {setting.value().*field, onChanged};
        auto *row = new kit::ListItem(props);
        row->setObjectName(QString::fromLatin1(entry.name));
        i18n::bindText(row, entry.title);
        i18n::bindText(row, entry.description, [row](const QString &text) { row->setSubtitle(text); });
        setting.select(
            row, [field](const model::AppSettingProps &settings) { return settings.*field; },
            state::Listener<bool>([row, onChanged](const bool *, const bool &value) {
                row->setDelegate(kit::SwitchDelegate {value, onChanged});
            }));
        m_rows << row;
        items << row;
    }
    auto *list = kit::generateListView(kit::generateSection(items));
    auto *page = new kit::BaseScaffold(QString(), list);
    i18n::bindText(
        page, [](const AppLocalizations &l) { return l.application(); },
        [page](const QString &title) { page->scaffold()->setTitle(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

} // namespace vantrel::ui::settings
