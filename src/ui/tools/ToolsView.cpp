/*
 * Builds the tools page as a scrolled column of three sections inside a scaffold, then keeps parts
 * of it in step with state. The constructor makes the fixed rows first and subscribes afterwards,
 * because the follow methods write to widgets that must already exist. Locale and developer mode
 * come from the app settings, the More rows from the layout state, and each is also applied once
 * by hand at the start. A chosen language is written to the settings, and the locale listener
 * brings it back to the row.
 */
#include "ui/tools/ToolsView.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Divider.h"
#include "ui/kit/lists/ListHeader.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/tools/WindowsOperations.h"
#include "util/Utils.h"

#include "ui/kit/navigation/OpenContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::tools {

namespace {

using i18n::AppLocalizations;
using Locale = std::optional<QString>;

// Room below the last row, so it never sits on the sheet's edge.
constexpr int kListBottom = 20;

// The header starts with an empty text and gets its title from the binding. Unless `first` is set,
// the padding is left unset and ListHeader decides it.
kit::ListHeader *sectionHeader(i18n::TextOf title, bool first)
{
    std::optional<QMarginsF> padding;
    if (first) {
        // The first section of a page sits closer to the bar.
        padding = QMarginsF(16, 8, 8, 8);
    }
    auto *header = new kit::ListHeader(QString(), padding);
    i18n::bindText(header, std::move(title));
    return header;
}

kit::ListItem *toolRow(const QString &icon, i18n::TextOf title, i18n::TextOf subtitle,
    kit::ListItemDelegate delegate, std::function<void()> onTap = {})
{
    kit::ListItemProps props;
    props.leadingIcon = icon;
    props.delegate = std::move(delegate);
    props.onTap = std::move(onTap);
    auto *row = new kit::ListItem(props);
    i18n::bindText(row, std::move(title));
    // An empty TextOf makes no binding, which leaves the language row's subtitle free for
    // followLocale() to set.
    if (subtitle) {
        i18n::bindText(row, std::move(subtitle), [row](const QString &text) { row->setSubtitle(text); });
    }
    return row;
}

// Sets a width limit and leaves forceFull at its default; fullPage() does the reverse.
kit::OpenDelegate sidePage(std::function<QWidget *()> page, double width)
{
    kit::OpenDelegate delegate;
    delegate.page = std::move(page);
    delegate.maxWidth = width;
    return delegate;
}

kit::OpenDelegate fullPage(std::function<QWidget *()> page)
{
    kit::OpenDelegate delegate;
    delegate.page = std::move(page);
    delegate.forceFull = true;
    return delegate;
}

// "en", "zh_CN": the language, then the script and the country where set.
Locale localeTextOf(const std::optional<util::LocaleSpec> &spec)
{
    if (!spec) {
        return std::nullopt;
    }
    QString text = spec->languageCode;
    // Empty parts are skipped together with their underscore: language zh, no script and country
    // CN give "zh_CN", and en alone stays "en".
    for (const QString &part : {spec->scriptCode, spec->countryCode}) {
        if (!part.isEmpty()) {
            text += u'_' + part;
        }
    }
    return text;
}

} // namespace

// The leading nullopt is the default choice. The other entries have to be spelled as
// localeTextOf() spells them, since followLocale() passes its result as the current choice among
// these options.
QList<Locale> ToolsView::localeOptions()
{
    return {std::nullopt, QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("ja"),
        QStringLiteral("ru"), QStringLiteral("vi"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW")};
}

QString ToolsView::localeName(const Locale &locale)
{
    // An empty string counts as unset, just like nullopt, and both get the default text.
    if (!locale || locale->isEmpty()) {
        return i18n::appLocalizations().defaultText();
    }
    // The catalogue names each language in its own words.
    return i18n::Localization::instance().textForName(*locale);
}

ToolsView::ToolsView(ToolsContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("toolsView"));
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, kListBottom);
    column->setSpacing(0);

    m_moreSection = new QWidget;
    auto *moreColumn = new QVBoxLayout(m_moreSection);
    moreColumn->setContentsMargins(0, 0, 0, 0);
    moreColumn->setSpacing(0);
    moreColumn->addWidget(sectionHeader([](const AppLocalizations &l) { return l.more(); }, true));
    // The More rows have a layout of their own below the header, so followMoreTools() can empty it
    // without removing the title.
    m_moreRowsLayout = new QVBoxLayout;
    m_moreRowsLayout->setSpacing(0);
    moreColumn->addLayout(m_moreRowsLayout);
    column->addWidget(m_moreSection);
    column->addWidget(buildSettingsSection());
    column->addWidget(buildOtherSection());
    // Takes up spare height, so the sections stay at the top of a tall page.
    column->addStretch(1);
    area->setWidget(content);
    // This has to follow setWidget(), which turns the content's background fill on. With the fill
    // off here and on the viewport, what lies behind the scroll area shows through.
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(area);

    kit::ScaffoldProps props;
    props.body = area;
    m_scaffold = new kit::CommonScaffold(props, m_context.clock);
    i18n::bindText(
        m_scaffold, [](const AppLocalizations &l) { return l.tools(); },
        [this](const QString &title) { m_scaffold->setTitle(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    auto &appSetting = m_context.controller.root().configStates().appSettingProvider();
    appSetting.select(
        this, [](const model::AppSettingProps &settings) { return settings.locale; },
        state::Listener<Locale>([this](const Locale *, const Locale &locale) { followLocale(locale); }));
    appSetting.select(
        this, [](const model::AppSettingProps &settings) { return settings.developerMode; },
        state::Listener<bool>([this](const bool *, const bool &on) { followDeveloperMode(on); }));
    // The option texts are the catalogue's; a new catalogue names them anew.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this,
        [this, &appSetting] { followLocale(appSetting.value().locale); });
    // The present values are applied here, so the rows are right before any setting changes.
    followLocale(appSetting.value().locale);
    followDeveloperMode(appSetting.value().developerMode);

    m_moreTools = m_context.layout.moreToolsSelectorStateProvider();
    m_moreTools->listen(this,
        [this](const viewstate::MoreToolsSelectorState *, const viewstate::MoreToolsSelectorState &state) {
            followMoreTools(state.navigationItems);
        });
    followMoreTools(m_moreTools->value().navigationItems);
}

ToolsView::~ToolsView() = default;

// Collects the rows first and places them afterwards, so a page without a builder leaves neither a
// gap nor a doubled divider. The member of a row that isn't made stays null, and code that uses
// these rows has to allow for that.
QWidget *ToolsView::buildSettingsSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(sectionHeader([](const AppLocalizations &l) { return l.settings(); }, false));

    QList<kit::ListItem *> rows;
    // The delegate is only a placeholder; followLocale() replaces it with the real title, options
    // and current choice before the constructor ends.
    m_locale = toolRow(
        QStringLiteral("language"), [](const AppLocalizations &l) { return l.language(); }, {},
        kit::OptionsDelegate {});
    rows << m_locale;
    if (m_context.themePage) {
        m_theme = toolRow(
            QStringLiteral("style"), [](const AppLocalizations &l) { return l.theme(); },
            [](const AppLocalizations &l) { return l.themeDesc(); },
            sidePage(m_context.themePage, kSidePageWidth));
        rows << m_theme;
    }
    if (m_context.applicationPage) {
        m_application = toolRow(
            QStringLiteral("settings_applications"),
            [](const AppLocalizations &l) { return l.application(); },
            [](const AppLocalizations &l) { return l.applicationDesc(); },
            sidePage(m_context.applicationPage, kSidePageWidth));
        rows << m_application;
    }
    if (m_context.hotKeyPage) {
        m_hotKey = toolRow(
            QStringLiteral("keyboard"), [](const AppLocalizations &l) { return l.hotkeyManagement(); },
            [](const AppLocalizations &l) { return l.hotkeyManagementDesc(); },
            sidePage(m_context.hotKeyPage, kSidePageWidth));
        rows << m_hotKey;
    }
    // This row opens no page: its delegate is empty and the tap calls startLoopback().
    m_loopback = toolRow(
        QStringLiteral("lock_open"), [](const AppLocalizations &l) { return l.loopback(); },
        [](const AppLocalizations &l) { return l.loopbackDesc(); }, kit::Delegate {},
        [this] { startLoopback(); });
    rows << m_loopback;
    if (m_context.basicConfigPage) {
        m_config = toolRow(
            QStringLiteral("build"), [](const AppLocalizations &l) { return l.basicConfig(); },
            [](const AppLocalizations &l) { return l.basicConfigDesc(); },
            sidePage(m_context.basicConfigPage, kConfigWidth));
        rows << m_config;
    }
    if (m_context.advancedConfigPage) {
        m_advancedConfig = toolRow(
            QStringLiteral("tune"), [](const AppLocalizations &l) { return l.advancedConfig(); },
            [](const AppLocalizations &l) { return l.advancedConfigDesc(); },
            sidePage(m_context.advancedConfigPage, kConfigWidth));
        rows << m_advancedConfig;
    }
    // Dividers go between rows only: the row at index 0 gets none, so three rows get two.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            column->addWidget(new kit::Divider);
        }
        column->addWidget(rows[i]);
    }
    return section;
}

QWidget *ToolsView::buildOtherSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(sectionHeader([](const AppLocalizations &l) { return l.other(); }, false));
    if (m_context.developerPage) {
        m_developer = toolRow(
            QStringLiteral("developer_board"), [](const AppLocalizations &l) { return l.developerMode(); },
            {}, fullPage(m_context.developerPage));
        // Kept in a member because it must be hidden together with the developer row, or its line
        // would stay behind.
        m_developerDivider = new kit::Divider;
        column->addWidget(m_developer);
        column->addWidget(m_developerDivider);
    }
    if (m_context.aboutPage) {
        m_about = toolRow(
            QStringLiteral("info"), [](const AppLocalizations &l) { return l.about(); }, {},
            sidePage(m_context.aboutPage, kAboutWidth));
        column->addWidget(m_about);
    }
    return section;
}

// Rebuilds the More rows when the labels or their order change. An update with the same labels
// keeps the existing row widgets and adjusts only the section's visibility.
void ToolsView::followMoreTools(const QList<model::NavigationItem> &items)
{
    QList<model::PageLabel> labels;
    for (const model::NavigationItem &item : items) {
        labels << item.label;
    }
    // Comes before the early return on purpose: on a first call without items the labels equal the
    // still empty m_moreLabels, and the section would otherwise stay visible with just its header.
    m_moreSection->setVisible(!items.isEmpty());
    if (labels == m_moreLabels) {
        return;
    }
    m_moreLabels = labels;
    // A row that goes away may have opened its page; it is deleted once the
    // event that removed it is over.
    while (QLayoutItem *item = m_moreRowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once, since the row lives on until the event loop deletes it and could
            // still be seen among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting the item doesn't delete its
        // widget, which is why the widget is dealt with separately above.
        delete item;
    }
    // Cleared before the new rows are added, so orderTabs() never gets a row that is waiting for
    // deletion.
    m_moreRows.clear();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const model::NavigationItem &item = items[i];
        // Serves both as the key for the row's title in the catalogue and as the end of its object
        // name.
        const QString name = QString::fromStdString(model::enumName(item.label));
        const std::optional<QString> description = item.description;
        // `item` refers into the caller's list, so whatever the row's callbacks need later is
        // copied out of it first.
        auto builder = item.builder;
        auto page = [builder]() -> QWidget * {
            // A missing builder, or a built object that is no QWidget, gives a null page.
            return builder ? qobject_cast<QWidget *>(builder(nullptr)) : nullptr;
        };
        // The text callbacks look up the catalogue when they run instead of holding a finished
        // string. Of the navigation pages only resources opens as a side page; the others open in
        // full.
        auto *row = toolRow(
            item.icon,
            [name](const AppLocalizations &) { return i18n::Localization::instance().textForName(name); },
            description ? i18n::TextOf([description](const AppLocalizations &) {
                return i18n::Localization::instance().textForName(*description);
            })
                        : i18n::TextOf {},
            item.label == model::PageLabel::resources ? kit::ListItemDelegate(sidePage(page, kSidePageWidth))
                                                      : kit::ListItemDelegate(fullPage(page)));
        row->setObjectName(QStringLiteral("more-") + name);
        if (i > 0) {
            m_moreRowsLayout->addWidget(new kit::Divider);
        }
        m_moreRowsLayout->addWidget(row);
        m_moreRows << row;
    }
    orderTabs();
}

// Chains the row tiles in the order they are shown: the More rows, then settings, then developer
// and about. A new row in either of the fixed sections also has to be added to this list at its
// place on the page.
void ToolsView::orderTabs()
{
    // Rows made later (the More rows follow the navigation) would otherwise
    // come last in the tab chain, after the rows shown below them.
    QList<QWidget *> stops;
    QList<kit::ListItem *> rows = m_moreRows;
    rows << m_locale << m_theme << m_application << m_hotKey << m_loopback << m_config << m_advancedConfig
         << m_developer << m_about;
    for (kit::ListItem *row : rows) {
        // Rows whose page has no builder were never made.
        if (row == nullptr) {
            continue;
        }
        if (row->container() != nullptr) {
            // One stop per row: the tile's Enter opens the page the way a tap does, as a side
            // sheet on wide windows, where the container's own Enter would always grow it into
            // a full page.
            row->container()->setFocusPolicy(Qt::NoFocus);
        }
        stops << row->tile();
    }
    // With stops A, B and C the calls are (A, B) and then (B, C). They have to run from front to
    // back, as each one puts its second widget right after its first. Fewer than two stops need no
    // call.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        QWidget::setTabOrder(stops[i - 1], stops[i]);
    }
}

// Refreshes the language row's subtitle and its options together. It also runs when the catalogue
// changes with the setting unchanged, because the dialog title and the default text are plain
// strings taken at this moment.
void ToolsView::followLocale(const Locale &locale)
{
    using Choice = Locale;
    // The stored value is parsed and spelled out again, so that it takes the form localeOptions()
    // uses.
    const Choice current = localeTextOf(util::Utils::getLocaleForString(locale));
    const QString title = i18n::appLocalizations().language();
    m_locale->setSubtitle(localeName(locale));
    // Choice is itself optional. Building the outer optional in place keeps it filled even when
    // `current` is nullopt, so the default is passed as a choice and not as the lack of one.
    m_locale->setDelegate(kit::OptionsDelegate::of<Choice>(
        title, localeOptions(), std::optional<Choice>(std::in_place, current),
        [](const Choice &option) { return localeName(option); },
        [this](std::optional<Choice> chosen) {
            // An empty outer value means nothing was picked, and the setting stays. A filled one
            // holding nullopt is the default option and is stored like the others.
            if (chosen) {
                storeLocale(*chosen);
            }
        }));
}

void ToolsView::followDeveloperMode(bool on)
{
    // The row and its divider are made together or not at all, so one null check covers both.
    if (m_developer != nullptr) {
        m_developer->setVisible(on);
        m_developerDivider->setVisible(on);
    }
}

// Changes a copy in which only the locale differs, so the other settings are carried over. The row
// isn't touched here; the listener from the constructor updates it through followLocale().
void ToolsView::storeLocale(const Locale &locale)
{
    m_context.controller.root().configStates().appSettingProvider().updateState(
        [&locale](const model::AppSettingProps &settings) {
            model::AppSettingProps next = settings;
            next.locale = locale;
            return next;
        });
}

void ToolsView::startLoopback()
{
    // The loopback row is made without looking at `windows`, so a tap can arrive here with none
    // given; nothing is started then.
    if (m_context.windows == nullptr) {
        return;
    }
    // The tool ships beside the client; the quotes keep a path with spaces whole.
    const QString program = QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("EnableLoopback.exe")));
    m_context.windows->runas(u'"' + program + u'"', QString());
}

} // namespace vantrel::ui::tools
