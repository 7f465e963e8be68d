#pragma once

#include "model/CommonRecords.h"
#include "model/Enums.h"
#include "state/Listeners.h"
#include "viewstate/ConfigViewStates.h"
#include "viewstate/ScreenStates.h"

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QVariantAnimation;

namespace vantrel::app {
class AppController;
} // namespace vantrel::app

namespace vantrel::viewstate {
class ProxyGroupViewStates;
} // namespace vantrel::viewstate

namespace vantrel::ui::kit {
class CommonTargetIcon;
class ImageFileCache;
class Measure;
class NullStatus;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::proxies {

class ProxyCardPainter;
struct ProxyCardHandle;

// Where the pinned header stands at a scroll offset: the index of the last
// header at or above the offset (-1 above the first) and how far the next
// header pushes it up. Pure arithmetic over the sorted header offsets.
viewstate::ProxiesListHeaderSelectorState pinnedHeaderAt(
    const std::vector<double> &headerOffsets, double offset, double headerHeight);

// The jump that brings a header spanning [top, bottom] into a view of
// `viewHeight` at `current`: aligned to the top edge, or to the bottom edge
// with 24 px to spare, whichever is nearer; `current` when it shows whole.
double scrollToMakeVisibleWithPadding(double viewHeight, double bottom, double current, double top);

// Every proxy group shown in one scrolling list, each under a painted header
// that folds it; the proxies of an unfolded group in rows of cards. Every
// extent is known from the cached line heights, so header places, the
// pinned header and scroll targets are arithmetic, and only what is in view
// is painted or watched.
class ProxiesListView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxiesListView)

public:
    static constexpr double kInset = 16;
    static constexpr double kGap = 8;
    static constexpr std::chrono::milliseconds kLocateDuration {300};
    static constexpr std::chrono::milliseconds kEntryDuration {250};
    static constexpr std::chrono::milliseconds kTurnDuration {200};

    enum class Part { none, header, fold, locate, test, card };
    struct Hit {
        Part part = Part::none;
        int group = -1;
        int proxy = -1;
        bool operator==(const Hit &) const = default;
    };

    ProxiesListView(
        app::AppController &controller, viewstate::ProxyGroupViewStates &views, QWidget *parent = nullptr);
    ~ProxiesListView() override;

    const QList<model::Group> &groups() const { return m_state.groups; }
    bool isUnfolded(const QString &groupName) const;
    int columns() const { return std::max(m_state.columns, 1); }
    // Extent sums before each header, the top inset not counted.
    const std::vector<double> &headerOffsets() const { return m_headerOffsets; }
    double listHeaderHeight() const;
    double itemHeight() const;
    double contentHeight() const;

    double scrollOffset() const;
    void setScrollOffset(double offset);
    double maxScrollExtent() const;
    double viewHeight() const;

    // The pinned header; none before the first layout.
    std::optional<viewstate::ProxiesListHeaderSelectorState> headerState() const { return m_header; }
    // A header's place in the viewport as the list draws it (not pinned).
    QRectF headerRect(int group) const;
    // The pinned header's place in the viewport; empty when none shows.
    QRectF pinnedHeaderRect() const;
    // A card's place in the viewport; empty when its group is folded.
    QRectF cardRect(int group, int proxy) const;
    Hit hitAt(QPointF viewportPoint) const;

    // Folds or unfolds, first bringing the header into view.
    void handleChange(const QString &groupName);
    // Moves the view so that the group's selected proxy shows.
    void scrollToGroupSelected(const QString &groupName);
    QCoro::Task<void> delayTest(QString groupName);
    bool isTesting(const QString &groupName) const { return m_testing.contains(groupName); }

    // Where group icons given as addresses come from; without one only
    // embedded pictures are drawn.
    void setImageCache(kit::ImageFileCache *cache);
    // The icon kept for a group's picture source; none before it was drawn.
    kit::CommonTargetIcon *groupIcon(const QString &src) const;

    // The item the keyboard is on: a header (proxy -1) or a card.
    Hit focusedItem() const { return m_focus; }
    // The number of cards whose derived values are watched now.
    int boundCount() const { return static_cast<int>(m_cards.size()); }
    // How many cards the last paint drew.
    int paintedCards() const { return m_paintedCards; }

signals:
    void headerStateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Row {
        double top = 0; // content offset, top inset not counted
        int group = 0;
        int row = -1; // -1: the header
    };
    struct GroupWatch;

    kit::Measure &measure();
    ProxyCardPainter &painter();
    void stateChanged(const viewstate::ProxiesListState &state);
    kit::CommonTargetIcon *targetIcon(const QString &src, double side);
    void rebuild();
    void relayout();
    void adjustHeader();
    void bindVisible();
    void watchGroups();
    double groupOffset(const QString &groupName) const;
    int groupIndex(const QString &groupName) const;
    void jumpTo(double offset);
    void autoScrollToGroup(const QString &groupName);
    void toggleUnfold(const QString &groupName);
    void startTicking();
    void tick();
    void moveFocus(int key);
    void setFocusItem(Hit item);
    void ensureFocusVisible();
    void activate(const Hit &hit);
    double cardWidth() const;
    double rowTop(int group, int row) const; // content offset of a card row
    void paintHeader(QPainter &painter, const QRectF &box, int group, double opacity, bool pinned);
    QRectF foldRect(const QRectF &header) const;
    QRectF testRect(const QRectF &header) const;
    QRectF locateRect(const QRectF &header) const;
    void updateHeader(int group);

    app::AppController &m_controller;
    viewstate::ProxyGroupViewStates &m_views;
    viewstate::DerivedHandle<viewstate::ProxiesListState> m_listState;
    state::ScopedSubscription m_listSubscription;
    viewstate::ProxiesListState m_state;
    model::ProxiesIconStyle m_iconStyle = model::ProxiesIconStyle::standard;
    kit::ImageFileCache *m_imageCache = nullptr;
    // The group icons by their source, kept unshown and drawn into the headers.
    QHash<QString, QPointer<kit::CommonTargetIcon>> m_icons;
    std::vector<double> m_headerOffsets;
    std::vector<Row> m_rows; // headers and card rows with their tops, in order
    std::vector<int> m_groupRows; // where each group's header sits in m_rows
    double m_total = 0;
    std::optional<viewstate::ProxiesListHeaderSelectorState> m_header;
    QHash<QString, std::shared_ptr<GroupWatch>> m_groupWatches;
    QHash<qint64, std::shared_ptr<ProxyCardHandle>> m_cards;
    std::unique_ptr<ProxyCardPainter> m_painter;
    std::unique_ptr<kit::Measure> m_ownMeasure;
    kit::ThemeListener *m_listener;
    kit::NullStatus *m_empty;
    QSet<QString> m_testing;
    QSet<int> m_seenHeaders;
    QHash<int, qint64> m_entryStarts;
    QHash<QString, qint64> m_turnStarts;
    Hit m_focus {Part::header, 0, -1};
    bool m_keyboardFocus = false;
    Hit m_hovered;
    Hit m_pressed;
    int m_paintedCards = 0;
    QTimer *m_ticker;
    QElapsedTimer m_clock;
    QPointer<QVariantAnimation> m_scrollAnimation;
};

} // namespace vantrel::ui::proxies
