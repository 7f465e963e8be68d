#pragma once

#include "model/UiRecords.h"
#include "ui/tools/ToolsContext.h"
#include "viewstate/ScreenStates.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vantrel::ui::kit {
class CommonScaffold;
class ListItem;
} // namespace vantrel::ui::kit

namespace vantrel::ui::tools {

// The hub of the settings and tools: the pages that have no place in the
// navigation, the settings pages and tools, and the developer and about
// pages. Rows live as long as the page, so a page opened from one stays
// open when its row goes away.
class ToolsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolsView)

public:
    // A side page on wide windows has at most this width.
    static constexpr double kSidePageWidth = 720;
    static constexpr double kAboutWidth = 640;
    static constexpr double kConfigWidth = 760;

    explicit ToolsView(ToolsContext context, QWidget *parent = nullptr);
    ~ToolsView() override;

    kit::CommonScaffold *scaffold() const { return m_scaffold; }
    QWidget *moreSection() const { return m_moreSection; }
    QList<kit::ListItem *> moreRows() const { return m_moreRows; }
    kit::ListItem *localeRow() const { return m_locale; }
    kit::ListItem *themeRow() const { return m_theme; }
    kit::ListItem *applicationRow() const { return m_application; }
    kit::ListItem *hotKeyRow() const { return m_hotKey; }
    kit::ListItem *loopbackRow() const { return m_loopback; }
    kit::ListItem *configRow() const { return m_config; }
    kit::ListItem *advancedConfigRow() const { return m_advancedConfig; }
    kit::ListItem *developerRow() const { return m_developer; }
    kit::ListItem *aboutRow() const { return m_about; }

    // The text form of a locale setting's option ("en", "zh_CN"); none for
    // the default.
    static QList<std::optional<QString>> localeOptions();
    // What the language row and its options call a locale setting.
    static QString localeName(const std::optional<QString> &locale);

private:
    QWidget *buildSettingsSection();
    QWidget *buildOtherSection();
    void followMoreTools(const QList<model::NavigationItem> &items);
    void followLocale(const std::optional<QString> &locale);
    void followDeveloperMode(bool on);
    void storeLocale(const std::optional<QString> &locale);
    void startLoopback();
    void orderTabs();

    ToolsContext m_context;
    kit::CommonScaffold *m_scaffold = nullptr;
    QWidget *m_moreSection = nullptr;
    QVBoxLayout *m_moreRowsLayout = nullptr;
    QList<kit::ListItem *> m_moreRows;
    QList<model::PageLabel> m_moreLabels;
    kit::ListItem *m_locale = nullptr;
    kit::ListItem *m_theme = nullptr;
    kit::ListItem *m_application = nullptr;
    kit::ListItem *m_hotKey = nullptr;
    kit::ListItem *m_loopback = nullptr;
    kit::ListItem *m_config = nullptr;
    kit::ListItem *m_advancedConfig = nullptr;
    kit::ListItem *m_developer = nullptr;
    QWidget *m_developerDivider = nullptr;
    kit::ListItem *m_about = nullptr;
    viewstate::DerivedHandle<viewstate::MoreToolsSelectorState> m_moreTools;
};

} // namespace vantrel::ui::tools
