#include "ui/settings/AdvancedConfigView.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Tooltip.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/BaseScaffold.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/rules/AddedRulesView.h"
#include "ui/settings/DnsListView.h"
#include "ui/settings/NetworkListView.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingWrites.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;

void fillWith(QWidget *owner, QWidget *content)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

kit::ListItem *advancedEntry(const QString &icon, i18n::TextOf title, i18n::TextOf subtitle,
    std::function<QWidget *()> page, QFont::Weight iconWeight = QFont::Normal)
{
    kit::ListItemProps props;
    props.leadingIcon = icon;
    props.leadingIconWeight = iconWeight;
    kit::OpenDelegate open;
    open.page = std::move(page);
    open.maxWidth = AdvancedConfigView::kPageWidth;
    open.blur = false;
    open.forceFull = false;
    props.delegate = std::move(open);
    auto *row = new kit::ListItem(props);
    i18n::bindText(row, std::move(title));
    i18n::bindText(row, std::move(subtitle), [row](const QString &text) { row->setSubtitle(text); });
    return row;
}

} // namespace

DnsPage::DnsPage(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_reset(new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("replay"), QString()))
{
    setObjectName(QStringLiteral("dnsPage"));
    m_reset->setObjectName(QStringLiteral("dnsResetButton"));
    kit::Tooltip *tooltip = kit::Tooltip::attach(m_reset, QString(), controller.globalState().clock());
    i18n::bindText(
        m_reset, [](const AppLocalizations &l) { return l.reset(); },
        [this, tooltip](const QString &text) {
            m_reset->setAccessibleName(text);
            tooltip->setMessage(text);
        });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { async::detach(handleReset()); });
    fillWith(this, new kit::BaseScaffold(QStringLiteral("DNS"), new DnsListView(controller), {m_reset}));
}

QCoro::Task<void> DnsPage::handleReset()
{
    QPointer<DnsPage> self(this);
    const AppLocalizations &l = i18n::appLocalizations();
    kit::MessageOptions options;
    options.title = l.reset();
    options.message = l.resetTip();
    auto asking = kit::showMessage(this, options);
    const std::optional<bool> answer = co_await asking;
    if (!self || answer != std::optional<bool>(true)) {
        co_return;
    }
    // Only the DNS section: the override switch, ports and TUN stay.
    writePatch(m_controller, [](model::ClashConfig &config) { config.dns = model::Dns {}; });
}

NetworkPage::NetworkPage(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("networkPage"));
    auto *page = new kit::BaseScaffold(QString(), new NetworkListView(controller));
    i18n::bindText(
        page, [](const AppLocalizations &l) { return l.network(); },
        [page](const QString &title) { page->scaffold()->setTitle(title); });
    fillWith(this, page);
}

AdvancedConfigView::AdvancedConfigView(
    app::AppController &controller, editor::EditorImports imports, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("advancedConfigView"));
    app::GlobalState &state = controller.globalState();
    m_rows << advancedEntry(
        QStringLiteral("vpn_key"), [](const AppLocalizations &l) { return l.network(); },
        [](const AppLocalizations &l) { return l.networkDesc(); },
        [&controller]() -> QWidget * { return new NetworkPage(controller); });
    m_rows << advancedEntry(
        QStringLiteral("dns"), fixedText(QStringLiteral("DNS")),
        [](const AppLocalizations &l) { return l.dnsDesc(); },
        [&controller]() -> QWidget * { return new DnsPage(controller); });
    m_rows << advancedEntry(
        QStringLiteral("library_books"), [](const AppLocalizations &l) { return l.addedRules(); },
        [](const AppLocalizations &l) { return l.controlGlobalAddedRules(); },
        [&state]() -> QWidget * { return new rules::AddedRulesView(state); });
    m_rows << advancedEntry(
        QStringLiteral("rocket"), [](const AppLocalizations &l) { return l.script(); },
        [](const AppLocalizations &l) { return l.overrideScript(); },
        [&state, imports = std::move(imports)]() -> QWidget * {
            return new editor::ScriptsView(editor::ScriptsContext {state, imports});
        },
        QFont::Black);
    m_rows[0]->setObjectName(QStringLiteral("networkEntry"));
    m_rows[1]->setObjectName(QStringLiteral("dnsEntry"));
    m_rows[2]->setObjectName(QStringLiteral("addedRulesEntry"));
    m_rows[3]->setObjectName(QStringLiteral("scriptsEntry"));
    orderRowTabs(m_rows);
    const QList<QWidget *> rows(m_rows.begin(), m_rows.end());
    auto *page = new kit::BaseScaffold(QString(), kit::generateListView(kit::generateSection(rows)));
    i18n::bindText(
        page, [](const AppLocalizations &l) { return l.advancedConfig(); },
        [page](const QString &title) { page->scaffold()->setTitle(title); });
    fillWith(this, page);
}

} // namespace vantrel::ui::settings
