/*
 * Paints the cards of a proxy group inside one scroll area and turns clicks and keys on them into
 * a choice or a delay test. Geometry follows from the scroll offset, the column count and the card
 * type: cardRect maps an index to a rectangle and indexAt goes back. Changes to these end in
 * relayout or scrollContentsBy, and both call bindVisible, which fills m_bindings with the cards
 * in view. paintEvent draws from m_bindings alone, so binding has to come before painting. Changed
 * values arrive through callbacks that repaint single cards, while one ticker drives the fades and
 * progress rings.
 */
#include "ui/proxies/ProxyCardGrid.h"

#include "app/AppController.h"
#include "i18n/Localization.h"
#include "ui/kit/Measure.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/proxies/ProxyCardHandle.h"
#include "ui/proxies/ProxyCardPainter.h"
#include "ui/proxies/ProxyChoice.h"
#include "ui/proxies/ProxyMetrics.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel::ui::proxies {

namespace {

// One frame of the indicator changes and of the progress ring.
constexpr int kTickMs = 16;
// How long an indicator fades from its old delay to the new one. tick drops a change after this
// time and paintEvent divides by it, so both must use the same value.
constexpr qint64 kChangeMs = 300;
// One turn of the progress ring.
constexpr double kRingTurnMs = 1000;

} // namespace

ProxyCardGrid::ProxyCardGrid(
    app::AppController &controller, viewstate::ProxyGroupViewStates &views, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_controller(controller)
    , m_views(views)
    , m_listener(new kit::ThemeListener(this,
          [this] {
              // The painter took its fonts and text heights from the old theme, so it is dropped
              // and painter() builds a new one on next use. Card heights may differ as well, hence
              // the relayout before the repaint.
              m_painter.reset();
              relayout();
              viewport()->update();
          }))
    , m_ticker(new QTimer(this))
{
    setObjectName(QStringLiteral("proxyCardGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *bar = new kit::CommonScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(bar);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bar above is its own, so the process-wide scrolling passes it by:
    // the mouse drag is taken here. A press that does not move still
    // reaches the card it landed on.
    kit::applyBaseScrollBehavior(this);
    // Without tracking, move events arrive only while a button is held and the hover state would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_ticker->setInterval(kTickMs);
    connect(m_ticker, &QTimer::timeout, this, [this] { tick(); });
    kit::motion::markLiveTimer(m_ticker);
    // This one clock times both the fades and the ring phase. It has to run before the first paint
    // or delay change, as elapsed() means nothing on a timer that was not started.
    m_clock.start();
    // The words on a card (a failed test) are looked up as it is painted:
    // a new language needs a new frame.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, viewport(),
        [this] { viewport()->update(); });
}

ProxyCardGrid::~ProxyCardGrid()
{
    // The bindings' subscriptions end before the painter and handles go.
    m_bindings.clear();
}

// Prefers the measure of the enclosing theme scope. Outside a scope the grid makes its own from
// the fallback theme at scale 1.0 on first use and keeps it from then on.
kit::Measure &ProxyCardGrid::measure()
{
    if (kit::ThemeScope *scope = kit::ThemeScope::of(this)) {
        return scope->measure();
    }
    if (!m_ownMeasure) {
        m_ownMeasure = std::make_unique<kit::Measure>(kit::fallbackTheme().text, 1.0);
    }
    return *m_ownMeasure;
}

ProxyCardPainter &ProxyCardGrid::painter()
{
    if (!m_painter) {
        m_painter = std::make_unique<ProxyCardPainter>(m_listener->theme(), measure());
    }
    return *m_painter;
}

// Bindings and changes are keyed by card index, and an index may mean another proxy in the new
// list, so both are emptied even when the name stays. The selected and pinned values depend on the
// name alone and are bound again only when that differs.
void ProxyCardGrid::setGroup(const model::Group &group)
{
    const bool sameName = group.name == m_group.name;
    if (group == m_group) {
        return;
    }
    m_group = group;
    m_bindings.clear();
    m_changes.clear();
    if (!sameName) {
        // Reads m_group.name, so it must follow the assignment above.
        bindGroup();
    }
    const int count = static_cast<int>(m_group.all.size());
    if (m_focus >= count) {
        // Keeps the focus inside the new list: with focus 9 and 5 cards it moves to 4, and with an
        // empty group it becomes -1, which stands for no focus.
        m_focus = count - 1;
    }
    relayout();
    viewport()->update();
}

void ProxyCardGrid::setColumns(int columns)
{
    // At least one column is kept, because cardWidth, rowCount and cardRect divide by m_columns.
    columns = std::max(columns, 1);
    if (columns == m_columns) {
        return;
    }
    m_columns = columns;
    relayout();
    viewport()->update();
}

void ProxyCardGrid::setCardType(model::ProxyCardType cardType)
{
    if (cardType == m_cardType) {
        return;
    }
    m_cardType = cardType;
    relayout();
    viewport()->update();
}

double ProxyCardGrid::itemHeight() const
{
    // The cast is needed because measure() may create m_ownMeasure on first use, while this getter
    // is const for its callers.
    return ProxyMetrics::getItemHeight(const_cast<ProxyCardGrid *>(this)->measure(), m_cardType);
}

// Shares out what is left of the viewport after the side insets and the gaps between columns:
// three columns have two gaps. A viewport too narrow for them gives 0 instead of a negative width.
double ProxyCardGrid::cardWidth() const
{
    const double room = viewport()->width() - ProxyMetrics::kInsetLeft - ProxyMetrics::kInsetRight
        - ProxyMetrics::kGap * (m_columns - 1);
    return std::max(0.0, room / m_columns);
}

int ProxyCardGrid::rowCount() const
{
    const int count = static_cast<int>(m_group.all.size());
    // Division rounded up, so a part-filled last row counts: 7 cards in 2 columns give (7 + 1) / 2
    // = 4 rows.
    return (count + m_columns - 1) / m_columns;
}

double ProxyCardGrid::contentHeight() const
{
    const int rows = rowCount();
    // Returns early since the formula below would count the insets and a gap of -1 rows for an
    // empty group.
    if (rows == 0) {
        return 0;
    }
    return ProxyMetrics::kInsetTop + rows * itemHeight() + (rows - 1) * ProxyMetrics::kGap
        + ProxyMetrics::kInsetBottom;
}

double ProxyCardGrid::maxScrollExtent() const
{
    // Rounded up to whole pixels because the scroll bar holds integers: content of 500.3 in a
    // viewport of 400 gives 101, so the last fraction can still be reached.
    return std::max(0.0, std::ceil(contentHeight() - viewport()->height()));
}

double ProxyCardGrid::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void ProxyCardGrid::setScrollOffset(double offset)
{
    // The scroll bar is the only store of the offset. Setting a new value leads to
    // scrollContentsBy, which binds and repaints, so nothing more is needed here.
    verticalScrollBar()->setValue(static_cast<int>(std::lround(std::clamp(offset, 0.0, maxScrollExtent()))));
}

// Moves from the current offset to a target clamped at the start. Each step goes through
// setScrollOffset, which clamps again, so a grid that shrinks on the way is not scrolled past its
// end.
void ProxyCardGrid::animateScrollTo(
    double offset, std::chrono::milliseconds duration, const QEasingCurve &curve)
{
    // Two running animations would both write the offset. The pointer is a QPointer, so an
    // animation already deleted reads as null here.
    if (m_scrollAnimation) {
        m_scrollAnimation->stop();
    }
    const double from = scrollOffset();
    const double to = std::clamp(offset, 0.0, maxScrollExtent());
    m_scrollAnimation = kit::motion::animate(
        this, duration, curve, [this, from, to](double t) { setScrollOffset(from + (to - from) * t); });
}

// Brings the scroll bar and the bindings in line with the present geometry. It does not repaint:
// callers that change what is shown ask for that themselves.
void ProxyCardGrid::relayout()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(maxScrollExtent()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(static_cast<int>(itemHeight() / 2));
    // Called directly because a new range need not change the bar's value, and without a change
    // scrollContentsBy does not run.
    bindVisible();
}

QRect ProxyCardGrid::cardRect(int index) const
{
    const int row = index / m_columns;
    const int column = index % m_columns;
    const double width = cardWidth();
    const double height = itemHeight();
    const double x = ProxyMetrics::kInsetLeft + column * (width + ProxyMetrics::kGap);
    const double y = ProxyMetrics::kInsetTop + row * (height + ProxyMetrics::kGap) - scrollOffset();
    // Rounded outwards the same way for every card, so neighbours never overlap.
    const int left = static_cast<int>(std::floor(x));
    const int top = static_cast<int>(std::floor(y));
    // Width and height come from the rounded edges, so sizes can differ by a pixel: x = 10.75 with
    // width 100.25 spans 10 to 111, which is 101 wide, while x = 10.5 spans 10 to 110.
    return QRect(left, top, static_cast<int>(std::floor(x + width)) - left,
        static_cast<int>(std::floor(y + height)) - top);
}

// Finds the row and column by division, then checks the result against cardRect. Returns -1 for
// the insets, the gaps and the empty places after the last card.
int ProxyCardGrid::indexAt(QPoint point) const
{
    const double height = itemHeight();
    const double y = point.y() + scrollOffset() - ProxyMetrics::kInsetTop;
    // Tested before the cast, which cuts towards zero and would turn a row of -0.5 into row 0. The
    // same holds for x below.
    if (y < 0) {
        return -1;
    }
    const int row = static_cast<int>(y / (height + ProxyMetrics::kGap));
    const double x = point.x() - ProxyMetrics::kInsetLeft;
    if (x < 0) {
        return -1;
    }
    const int column = static_cast<int>(x / (cardWidth() + ProxyMetrics::kGap));
    // A column past the end would spill into the next row: column 2 of row 0 in a two-column grid
    // would count as index 2.
    if (column >= m_columns) {
        return -1;
    }
    const int index = row * m_columns + column;
    // A row and its column each include the gap that follows the card, so only the rectangle can
    // tell a hit on the card from one on the gap.
    if (index >= static_cast<int>(m_group.all.size()) || !cardRect(index).contains(point)) {
        return -1;
    }
    return index;
}

void ProxyCardGrid::bindGroup()
{
    // The old subscriptions end before the values they listen to are replaced, so no callback for
    // the former group arrives after this.
    m_selectedSubscription = {};
    m_pinnedSubscription = {};
    m_selected = m_views.getSelectedProxyNameProvider(m_group.name);
    m_pinned = m_views.getProxyNameProvider(m_group.name);
    m_selectedSubscription = m_selected->listen(
        this, [this](const std::optional<QString> *previous, const std::optional<QString> &now) {
            selectionChanged(previous, now);
        });
    m_pinnedSubscription = m_pinned->listen(
        this, [this](const std::optional<QString> *previous, const std::optional<QString> &now) {
            selectionChanged(previous, now);
        });
}

// Works out the index range of the rows in view, drops bindings outside it and adds the missing
// ones. Bindings still in range are left alone, so a small scroll does not subscribe again for
// cards that stay.
void ProxyCardGrid::bindVisible()
{
    const int count = static_cast<int>(m_group.all.size());
    if (count == 0 || viewport()->height() <= 0) {
        m_bindings.clear();
        return;
    }
    const double height = itemHeight() + ProxyMetrics::kGap;
    const double top = scrollOffset() - ProxyMetrics::kInsetTop;
    // At the top of the content the inset makes this negative, hence the limit at 0.
    const int firstRow = std::max(0, static_cast<int>(std::floor(top / height)));
    const int lastRow = static_cast<int>(std::floor((top + viewport()->height()) / height));
    const int first = firstRow * m_columns;
    // Whole rows are bound, including ones only partly in view. With 2 columns and rows 3 to 6
    // this covers cards 6 to 13, or fewer where the group ends.
    const int last = std::min(count - 1, (lastRow + 1) * m_columns - 1);
    for (auto it = m_bindings.begin(); it != m_bindings.end();) {
        if (it.key() < first || it.key() > last) {
            // A fade on a card that has left the view is dropped with it; otherwise it would keep
            // the ticker running for nothing visible.
            m_changes.remove(it.key());
            it = m_bindings.erase(it);
        } else {
            ++it;
        }
    }
    const std::optional<QString> testUrl = m_group.testUrl;
    for (int index = first; index <= last; ++index) {
        if (m_bindings.contains(index)) {
            continue;
        }
        const model::Proxy &proxy = m_group.all[static_cast<std::size_t>(index)];
        m_bindings.insert(index,
            watchProxyCard(
                m_views, this, proxy, testUrl, m_cardType,
                [this, index](const std::optional<qint64> *previous) { delayChanged(index, previous); },
                [this, index] { updateCard(index); }));
    }
    // A newly bound card may already be under test, and dropped ones may have been the last with a
    // ring, so the ticker is checked again.
    startTicking();
}

// Gives no value for a card that is not bound, the same answer as for a bound card without a
// delay.
std::optional<qint64> ProxyCardGrid::delayOf(int index) const
{
    const auto found = m_bindings.constFind(index);
    if (found == m_bindings.constEnd()) {
        return std::nullopt;
    }
    return (*found)->delay->value();
}

void ProxyCardGrid::delayChanged(int index, const std::optional<qint64> *previous)
{
    // No fade starts without a previous value or when the motion setting brings the duration down
    // to zero; the new value then shows at once. A second change during a fade replaces the entry
    // and starts over from the latest old value.
    if (previous && kit::motion::motionDuration(this, std::chrono::milliseconds(kChangeMs)).count() > 0) {
        m_changes.insert(index, Change {*previous, m_clock.elapsed()});
    }
    updateCard(index);
    startTicking();
}

// Serves both the selected and the pinned name. The card that loses the mark and the one that
// gains it are both repainted.
void ProxyCardGrid::selectionChanged(
    const std::optional<QString> *previous, const std::optional<QString> &now)
{
    if (previous && *previous) {
        updateCard(**previous);
    }
    if (now) {
        updateCard(*now);
    }
}

// Looks through the bound cards only, since the others are not on screen, and repaints each one
// with this name should it occur more than once.
void ProxyCardGrid::updateCard(const QString &proxyName)
{
    for (auto it = m_bindings.constBegin(); it != m_bindings.constEnd(); ++it) {
        if (m_group.all[static_cast<std::size_t>(it.key())].name == proxyName) {
            updateCard(it.key());
        }
    }
}

// Ignores indices out of range, so callers may pass -1 for no hover, focus or press without a
// check.
void ProxyCardGrid::updateCard(int index)
{
    if (index >= 0 && index < static_cast<int>(m_group.all.size())) {
        viewport()->update(cardRect(index));
    }
}

// Starts or stops the ticker to match the present need: a bound card with delay 0, which is drawn
// as a ring, or a fade still under way, and the grid visible.
void ProxyCardGrid::startTicking()
{
    const bool ring = std::any_of(m_bindings.constBegin(), m_bindings.constEnd(),
        [](const std::shared_ptr<ProxyCardHandle> &binding) { return binding->delay->value() == 0; });
    if ((ring || !m_changes.isEmpty()) && isVisible()) {
        if (!m_ticker->isActive()) {
            m_ticker->start();
        }
    } else {
        m_ticker->stop();
    }
}

void ProxyCardGrid::tick()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_changes.begin(); it != m_changes.end();) {
        // The repaint is asked for before the entry may be erased. It takes place later, so after
        // the last tick the card is drawn without a fade, in its final state.
        updateCard(it.key());
        if (now - it->startedMs >= kChangeMs) {
            it = m_changes.erase(it);
        } else {
            ++it;
        }
    }
    // Only the rings turn: their indicator is all that is repainted.
    for (auto it = m_bindings.constBegin(); it != m_bindings.constEnd(); ++it) {
        if ((*it)->delay->value() == 0 && !m_changes.contains(it.key())) {
            viewport()->update(painter()
                                   .indicatorRect(cardRect(it.key()), m_cardType, 0)
                                   .toAlignedRect()
                                   .adjusted(-1, -1, 1, 1));
        }
    }
    // Stops the timer once no ring and no fade is left.
    startTicking();
}

void ProxyCardGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    ProxyCardPainter &cards = painter();
    const qint64 now = m_clock.elapsed();
    // The phase comes from the clock rather than from counted ticks, so rings turn together and
    // late ticks do not slow them: at 2250 ms it is 0.25.
    const double phase = std::fmod(static_cast<double>(now) / kRingTurnMs, 1.0);
    const bool computed = model::isComputedSelected(m_group.type);
    // Both handles stay null until bindGroup has run, and the grid can be painted before that.
    const std::optional<QString> selected = m_selected ? m_selected->value() : std::nullopt;
    const std::optional<QString> pinned = m_pinned ? m_pinned->value() : std::nullopt;
    for (auto it = m_bindings.constBegin(); it != m_bindings.constEnd(); ++it) {
        const int index = it.key();
        const QRect box = cardRect(index);
        if (!event->region().intersects(box)) {
            continue;
        }
        const model::Proxy &proxy = m_group.all[static_cast<std::size_t>(index)];
        const ProxyCardContent content = (*it)->content(proxy, selected, pinned, computed);
        ProxyCardFrame frame;
        frame.keyboardFocus = m_keyboardFocus && hasFocus() && index == m_focus;
        // A press wins over hover, and hover over keyboard focus. The focus ring is a separate
        // flag and stays in all three cases.
        if (index == m_pressed) {
            frame.state = kit::CardState::pressed;
        } else if (index == m_hovered) {
            frame.state = kit::CardState::hovered;
        } else if (frame.keyboardFocus) {
            frame.state = kit::CardState::focused;
        }
        if (const auto change = m_changes.constFind(index); change != m_changes.constEnd()) {
            frame.previousDelay = change->from;
            // Runs from 0 upwards, 150 ms into a fade being 0.5. It can pass 1 when a paint comes
            // before the tick that removes the entry.
            frame.change = static_cast<double>(now - change->startedMs) / kChangeMs;
        }
        frame.spinnerPhase = phase;
        cards.paint(p, QRectF(box), m_cardType, content, frame);
    }
}

void ProxyCardGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ProxyCardGrid::scrollContentsBy(int, int)
{
    // Cards that come into view have to be bound before the repaint, or their places would stay
    // empty.
    bindVisible();
    viewport()->update();
    emit scrollOffsetChanged(scrollOffset());
}

void ProxyCardGrid::setFocusedIndex(int index)
{
    const int count = static_cast<int>(m_group.all.size());
    if (count == 0) {
        return;
    }
    index = std::clamp(index, 0, count - 1);
    const int old = m_focus;
    m_focus = index;
    // Scrolls first, because updateCard takes the card's rectangle at the current offset.
    ensureVisible(index);
    updateCard(old);
    updateCard(index);
}

// Scrolls just far enough to show the whole card plus a gap; a card already in view moves nothing.
void ProxyCardGrid::ensureVisible(int index)
{
    const QRect box = cardRect(index);
    if (box.top() < 0) {
        setScrollOffset(scrollOffset() + box.top() - ProxyMetrics::kGap);
    } else if (box.bottom() > viewport()->height()) {
        setScrollOffset(scrollOffset() + box.bottom() - viewport()->height() + ProxyMetrics::kGap);
    }
}

void ProxyCardGrid::choose(int index)
{
    if (index < 0 || index >= static_cast<int>(m_group.all.size())) {
        return;
    }
    chooseProxy(m_controller, m_group.name, m_group.type, m_group.all[static_cast<std::size_t>(index)].name);
}

void ProxyCardGrid::testDelay(int index)
{
    if (index < 0 || index >= static_cast<int>(m_group.all.size())) {
        return;
    }
    testProxyDelay(m_controller, m_group.all[static_cast<std::size_t>(index)], m_group.testUrl);
}

void ProxyCardGrid::keyPressEvent(QKeyEvent *event)
{
    const int count = static_cast<int>(m_group.all.size());
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    m_keyboardFocus = true;
    // With no focused card the keys start from card 0. Right and Down test m_focus itself, so that
    // their first press lands on card 0 instead of stepping past it.
    const int focus = std::max(m_focus, 0);
    // Whole rows that fit, and at least one so that paging always moves: 500 pixels with 120 per
    // row give 4, which is 12 cards in 3 columns.
    const int rowsInView
        = std::max(1, static_cast<int>(viewport()->height() / (itemHeight() + ProxyMetrics::kGap)));
    switch (event->key()) {
    case Qt::Key_Left:
        // setFocusedIndex clamps the sums made here: Up from card 1 in 2 columns gives -1 and
        // lands on 0, and Down from card 5 of 7 gives 7 and lands on 6.
        setFocusedIndex(focus - 1);
        break;
    case Qt::Key_Right:
        setFocusedIndex(m_focus < 0 ? 0 : focus + 1);
        break;
    case Qt::Key_Up:
        setFocusedIndex(focus - m_columns);
        break;
    case Qt::Key_Down:
        setFocusedIndex(m_focus < 0 ? 0 : focus + m_columns);
        break;
    case Qt::Key_Home:
        setFocusedIndex(0);
        break;
    case Qt::Key_End:
        setFocusedIndex(count - 1);
        break;
    case Qt::Key_PageUp:
        setFocusedIndex(focus - rowsInView * m_columns);
        break;
    case Qt::Key_PageDown:
        setFocusedIndex(focus + rowsInView * m_columns);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ShiftModifier) {
            testDelay(focus);
        } else {
            choose(focus);
        }
        break;
    case Qt::Key_Space:
        choose(focus);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ProxyCardGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_keyboardFocus = false;
    // Becomes -1 between cards, and the release then does nothing.
    m_pressed = indexAt(event->position().toPoint());
    if (m_pressed >= 0) {
        m_focus = m_pressed;
        updateCard(m_pressed);
    }
    event->accept();
}

void ProxyCardGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before any return, so no card stays drawn as pressed whatever button was released.
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed < 0 || event->button() != Qt::LeftButton) {
        return;
    }
    updateCard(pressed);
    const QPoint point = event->position().toPoint();
    // Letting go elsewhere cancels the click. The check also keeps an index that a shorter list no
    // longer has from reaching the code below.
    if (indexAt(point) != pressed) {
        return;
    }
    const QRectF indicator = painter().indicatorRect(QRectF(cardRect(pressed)), m_cardType, delayOf(pressed));
    // A click on the indicator tests the delay and one elsewhere on the card chooses it. While a
    // test runs the delay is 0 and the indicator acts like the rest of the card; a card with no
    // delay yet can be tested.
    if (indicator.contains(point) && delayOf(pressed) != 0) {
        testDelay(pressed);
    } else {
        choose(pressed);
    }
    event->accept();
}

void ProxyCardGrid::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = indexAt(event->position().toPoint());
    if (hovered != m_hovered) {
        updateCard(std::exchange(m_hovered, hovered));
        updateCard(hovered);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ProxyCardGrid::leaveEvent(QEvent *event)
{
    updateCard(std::exchange(m_hovered, -1));
    QAbstractScrollArea::leaveEvent(event);
}

void ProxyCardGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Only Tab and Shift+Tab turn the ring on here; focus gained by a click leaves it to
    // mousePressEvent.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        m_keyboardFocus = true;
        if (m_focus < 0 && !m_group.all.empty()) {
            // The first card whose row shows at the top of the view.
            const double row
                = (scrollOffset() - ProxyMetrics::kInsetTop) / (itemHeight() + ProxyMetrics::kGap);
            // Rounded up to skip a row cut off at the top: at row 2.3 in 2 columns the focus goes
            // to row 3, card 6.
            const int first = std::max(0, static_cast<int>(std::ceil(row))) * m_columns;
            m_focus = std::min(first, static_cast<int>(m_group.all.size()) - 1);
        }
    }
    updateCard(m_focus);
}

void ProxyCardGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // paintEvent asks hasFocus(), so this repaint removes the ring. m_keyboardFocus keeps its
    // value, and the ring returns if the focus comes back without a click.
    updateCard(m_focus);
}

bool ProxyCardGrid::focusNextPrevChild(bool next)
{
    // Tab leaves the grid rather than walking its cards: the arrows do that.
    return QWidget::focusNextPrevChild(next);
}

QSize ProxyCardGrid::sizeHint() const
{
    return {400, 400};
}

} // namespace vantrel::ui::proxies
