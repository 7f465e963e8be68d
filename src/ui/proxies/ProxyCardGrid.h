#pragma once

#include "model/CommonRecords.h"
#include "model/Enums.h"
#include "state/Listeners.h"
#include "viewstate/ConfigViewStates.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace vantrel::app {
class AppController;
} // namespace vantrel::app

namespace vantrel::viewstate {
class ProxyGroupViewStates;
} // namespace vantrel::viewstate

namespace vantrel::ui::kit {
class Measure;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::proxies {

class ProxyCardPainter;
struct ProxyCardHandle;

// The cards of one proxy group in a grid of fixed columns, painted straight
// into the viewport: no widget per card, so a group of thousands costs only
// the cards in view. It watches the derived values of the cards in view
// alone and repaints a card's own rectangle when one of them changes.
class ProxyCardGrid final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxyCardGrid)

public:
    ProxyCardGrid(
        app::AppController &controller, viewstate::ProxyGroupViewStates &views, QWidget *parent = nullptr);
    ~ProxyCardGrid() override;

    void setGroup(const model::Group &group);
    const model::Group &group() const { return m_group; }
    const std::vector<model::Proxy> &proxies() const { return m_group.all; }
    void setColumns(int columns);
    int columns() const { return m_columns; }
    void setCardType(model::ProxyCardType cardType);
    model::ProxyCardType cardType() const { return m_cardType; }

    double itemHeight() const;
    // A card's place in the viewport at the current scroll offset.
    QRect cardRect(int index) const;
    int indexAt(QPoint viewportPoint) const;
    int focusedIndex() const { return m_focus; }
    void setFocusedIndex(int index);
    // The number of cards whose derived values are watched now.
    int boundCount() const { return static_cast<int>(m_bindings.size()); }

    double scrollOffset() const;
    void setScrollOffset(double offset);
    double maxScrollExtent() const;
    // Moves the view there over `duration` along `curve`.
    void animateScrollTo(double offset, std::chrono::milliseconds duration, const QEasingCurve &curve);

    void choose(int index);
    void testDelay(int index);

    QSize sizeHint() const override;

signals:
    void scrollOffsetChanged(double offset);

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
    bool focusNextPrevChild(bool next) override;

private:
    struct Change {
        std::optional<qint64> from;
        qint64 startedMs = 0;
    };

    kit::Measure &measure();
    ProxyCardPainter &painter();
    double cardWidth() const;
    double contentHeight() const;
    int rowCount() const;
    void relayout();
    // Watches the cards in view and lets go of the others.
    void bindVisible();
    void bindGroup();
    std::optional<qint64> delayOf(int index) const;
    void delayChanged(int index, const std::optional<qint64> *previous);
    void selectionChanged(const std::optional<QString> *previous, const std::optional<QString> &now);
    void updateCard(const QString &proxyName);
    void updateCard(int index);
    void ensureVisible(int index);
    void tick();
    void startTicking();

    app::AppController &m_controller;
    viewstate::ProxyGroupViewStates &m_views;
    model::Group m_group;
    int m_columns = 2;
    model::ProxyCardType m_cardType = model::ProxyCardType::expand;
    QHash<int, std::shared_ptr<ProxyCardHandle>> m_bindings;
    viewstate::DerivedHandle<std::optional<QString>> m_selected;
    viewstate::DerivedHandle<std::optional<QString>> m_pinned;
    state::ScopedSubscription m_selectedSubscription;
    state::ScopedSubscription m_pinnedSubscription;
    std::unique_ptr<ProxyCardPainter> m_painter;
    std::unique_ptr<kit::Measure> m_ownMeasure;
    kit::ThemeListener *m_listener;
    int m_focus = -1;
    bool m_keyboardFocus = false;
    int m_hovered = -1;
    int m_pressed = -1;
    QHash<int, Change> m_changes;
    QTimer *m_ticker;
    QElapsedTimer m_clock;
    QPointer<QVariantAnimation> m_scrollAnimation;
};

} // namespace vantrel::ui::proxies
