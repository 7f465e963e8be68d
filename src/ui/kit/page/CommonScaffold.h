#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "viewstate/ScreenStates.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace vantrel::ui::kit {

class IconButton;
class ThemeListener;
class WrapLayout;

// What a page hands its frame. Only `body` is required; the frame takes
// every widget given here as its child.
struct ScaffoldProps {
    QWidget *body = nullptr;
    // A complete top bar; the frame then builds none and the search and
    // edit modes show nothing in the bar.
    QWidget *appBar = nullptr;
    std::optional<QColor> backgroundColor;
    QString title;
    // Shown instead of `title`.
    QWidget *customTitle = nullptr;
    QList<QWidget *> actions;
    bool centerTitle = false;
    // Around the title; by default 16 adaptive pixels on windows up to 600
    // wide, 16 on wider ones.
    std::optional<double> titleSpacing;
    QWidget *floatingActionButton = nullptr;
    std::optional<viewstate::AppBarEditState> editState;
    std::optional<viewstate::AppBarSearchState> searchState;
    // Told the keyword list after the frame in which it changed.
    std::function<void(const QStringList &)> onKeywordsUpdate;
};

// The frame of every full page: a 56-high top bar (leading button, title,
// actions), a row of keyword chips under it, the body, and a floating
// button slot. It runs the page's search mode (the query reaches the page
// 150 ms after the last key, on the given clock) and edit mode.
class CommonScaffold final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonScaffold)

public:
    static constexpr async::Duration kSearchPause {150};
    static constexpr int kBarHeight = 56;

    explicit CommonScaffold(
        ScaffoldProps props, async::Clock &clock = async::systemClock(), QWidget *parent = nullptr);
    ~CommonScaffold() override;

    // The page hands over new records as it rebuilds; equal records change
    // nothing, so search mode survives ordinary rebuilds.
    void setEditState(std::optional<viewstate::AppBarEditState> editState);
    void setSearchState(std::optional<viewstate::AppBarSearchState> searchState);
    void setTitle(const QString &title);
    // The caller's actions; the old ones are deleted.
    void setActions(QList<QWidget *> actions);

    // Adds a keyword chip unless that keyword is already there.
    void addKeyword(const QString &keyword);
    QStringList keywords() const { return m_keywords; }
    // Leaves search mode (telling the page the empty query) when searching.
    void handleExitSearching();

    const viewstate::AppBarState &appBarState() const { return m_state; }
    bool isSearch() const;
    bool isEdit() const;
    double titleSpacing() const;

    QWidget *body() const { return m_body; }
    QWidget *appBar() const { return m_bar; }
    QLineEdit *searchField() const { return m_searchField; }
    // The leading button shown now, or null.
    QWidget *leadingButton() const;
    QWidget *titleWidget() const;
    // The search button while it is offered, else null.
    IconButton *searchButton() const;
    IconButton *clearButton() const;
    QWidget *keywordRow() const { return m_keywordRow; }
    QWidget *floatingActionButton() const { return m_fab; }

    // The frame of the nearest page holding the widget, or null.
    static CommonScaffold *of(const QWidget *widget);

signals:
    void appBarStateChanged();
    void keywordsChanged(const QStringList &keywords);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildBar();
    void rebuildBar();
    void rebuildKeywords();
    void placeFab();
    void setKeywords(QStringList keywords);
    void enterSearch();
    void clearInput();
    void handleClear();
    void searchEdited(const QString &text);
    bool impliesBack() const;

    ScaffoldProps m_props;
    async::Clock &m_clock;
    viewstate::AppBarState m_state;
    QStringList m_keywords;
    async::TimerHandle m_searchTimer;

    QVBoxLayout *m_column;
    QWidget *m_bar = nullptr;
    bool m_ownBar = false;
    QHBoxLayout *m_barRow = nullptr;
    QWidget *m_body;
    QWidget *m_keywordRow;
    WrapLayout *m_keywordLayout;
    QPointer<QWidget> m_fab;
    QLineEdit *m_searchField = nullptr;
    IconButton *m_editClose = nullptr;
    IconButton *m_searchBack = nullptr;
    IconButton *m_pageBack = nullptr;
    IconButton *m_search = nullptr;
    IconButton *m_clear = nullptr;
    QWidget *m_title = nullptr;
    QWidget *m_actionRow = nullptr;
    QWidget *m_leadingSlot = nullptr;
    double m_appliedSpacing = -1;
    ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::kit
