#include "ui/proxies/ProxiesListView.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Measure.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/painted/CommonTargetIcon.h"
#include "ui/kit/states/NullStatus.h"
#include "ui/proxies/ProxiesTabView.h"
#include "ui/proxies/ProxyCardHandle.h"
#include "ui/proxies/ProxyCardPainter.h"
#include "ui/proxies/ProxyChoice.h"
#include "ui/proxies/ProxyMetrics.h"
#include "util/Extensions.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vantrel::ui::proxies {

namespace {

constexpr int kListTickMs = 16;
constexpr double kListRingTurnMs = 1000;
const QString kListStoreKey = QStringLiteral("proxies_list");

qint64 cardKey(int group, int proxy)
{
    return (static_cast<qint64>(group) << 32) | static_cast<quint32>(proxy);
}

// Header buttons: icon size plus the compact 2 px inset on every side.
constexpr double kFoldSide = 24 + 4;
constexpr double kTestSide = 20 + 4;
constexpr double kLocateSide = 19 + 4;

} // namespace

viewstate::ProxiesListHeaderSelectorState pinnedHeaderAt(
    const std::vector<double> &headerOffsets, double offset, double headerHeight)
{
    const int index = util::findInterval(headerOffsets, offset);
    double push = 0;
    if (index + 1 < static_cast<int>(headerOffsets.size())) {
        const double next = headerOffsets[static_cast<std::size_t>(index + 1)];
        const double start = next - headerHeight - ProxiesListView::kGap;
        if (start < offset && offset < next) {
            push = offset - start;
        }
    }
    return {std::max(push, 0.0), index};
}

double scrollToMakeVisibleWithPadding(double viewHeight, double bottom, double current, double top)
{
    const double viewEnd = current + viewHeight;
    if (top >= current && bottom <= viewEnd) {
        return current;
    }
    if (bottom <= current) {
        return top;
    }
    if (top >= viewEnd) {
        return bottom - viewHeight + 24;
    }
    if (std::abs(bottom - current) >= std::abs(viewEnd - top)) {
        return bottom - viewHeight + 24;
    }
    return top;
}

// The selection of one shown group: its header names the selected proxy and
// its cards mark it.
struct ProxiesListView::GroupWatch {
    viewstate::DerivedHandle<std::optional<QString>> selected;
    viewstate::DerivedHandle<std::optional<QString>> pinned;
    state::ScopedSubscription selectedSubscription;
    state::ScopedSubscription pinnedSubscription;
};

ProxiesListView::ProxiesListView(
    app::AppController &controller, viewstate::ProxyGroupViewStates &views, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_controller(controller)
    , m_views(views)
    , m_listener(new kit::ThemeListener(this,
          [this] {
              m_painter.reset();
              rebuild();
          }))
    , m_empty(new kit::NullStatus(i18n::appLocalizations().noProxy(), kit::EmptyIllustration::proxy, this))
    , m_ticker(new QTimer(this))
{
    setObjectName(QStringLiteral("proxiesListView"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *bar = new kit::CommonScrollBar(Qt::Vertical, this);
    bar->setThumbVisibility(true);
    setVerticalScrollBar(bar);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bar above is its own, so the process-wide scrolling passes it by:
    // the mouse drag is taken here. A press that does not move still
    // reaches the row it landed on.
    kit::applyBaseScrollBehavior(this);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    m_empty->hide();
    m_ticker->setInterval(kListTickMs);
    connect(m_ticker, &QTimer::timeout, this, [this] { tick(); });
    kit::motion::markLiveTimer(m_ticker);
    m_clock.start();
    // The words on a card (a failed test) are looked up as it is painted:
    // a new language needs a new frame.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, viewport(),
        [this] { viewport()->update(); });

    controller.root().configStates().proxiesStyleSettingProvider().select(
        this, [](const model::ProxiesStyle &style) { return style.iconStyle; },
        state::Listener<model::ProxiesIconStyle>(
            [this](const model::ProxiesIconStyle *, const model::ProxiesIconStyle &style) {
                m_iconStyle = style;
                viewport()->update();
            }),
        state::Delivery::Immediate);
    m_listState = m_views.proxiesListStateProvider();
    m_listSubscription = m_listState->listen(
        this,
        [this](const viewstate::ProxiesListState *, const viewstate::ProxiesListState &now) {
            stateChanged(now);
        },
        state::Delivery::Immediate);
}

ProxiesListView::~ProxiesListView()
{
    // Subscriptions end before the painter and the handles they reach.
    m_cards.clear();
    m_groupWatches.clear();
}

kit::Measure &ProxiesListView::measure()
{
    if (kit::ThemeScope *scope = kit::ThemeScope::of(this)) {
        return scope->measure();
    }
    if (!m_ownMeasure) {
        m_ownMeasure = std::make_unique<kit::Measure>(kit::fallbackTheme().text, 1.0);
    }
    return *m_ownMeasure;
}

ProxyCardPainter &ProxiesListView::painter()
{
    if (!m_painter) {
        m_painter = std::make_unique<ProxyCardPainter>(m_listener->theme(), measure());
    }
    return *m_painter;
}

double ProxiesListView::listHeaderHeight() const
{
    return ProxyMetrics::listHeaderHeight(const_cast<ProxiesListView *>(this)->measure());
}

double ProxiesListView::itemHeight() const
{
    return ProxyMetrics::getItemHeight(const_cast<ProxiesListView *>(this)->measure(), m_state.proxyCardType);
}

bool ProxiesListView::isUnfolded(const QString &groupName) const
{
    return m_state.currentUnfoldSet.contains(groupName);
}

void ProxiesListView::stateChanged(const viewstate::ProxiesListState &state)
{
    const bool groupsChanged = state.groups != m_state.groups || state.proxyCardType != m_state.proxyCardType;
    m_state = state;
    if (groupsChanged) {
        // Indices move with the groups: every card handle is taken anew.
        m_cards.clear();
        watchGroups();
        // Icons no group names any more go.
        QSet<QString> named;
        for (const model::Group &group : m_state.groups) {
            named.insert(group.icon);
        }
        for (auto it = m_icons.begin(); it != m_icons.end();) {
            if (!named.contains(it.key())) {
                delete it.value();
                it = m_icons.erase(it);
            } else {
                ++it;
            }
        }
    }
    rebuild();
}

void ProxiesListView::setImageCache(kit::ImageFileCache *cache)
{
    m_imageCache = cache;
    viewport()->update();
}

kit::CommonTargetIcon *ProxiesListView::groupIcon(const QString &src) const
{
    return m_icons.value(src);
}

kit::CommonTargetIcon *ProxiesListView::targetIcon(const QString &src, double side)
{
    QPointer<kit::CommonTargetIcon> &icon = m_icons[src];
    if (icon == nullptr) {
        // Never shown: the header paints what it holds, and it lives with
        // the list, so leaving the page ends any lookup it has running.
        icon = new kit::CommonTargetIcon(src, side, *m_imageCache, viewport());
        icon->hide();
        connect(icon, &kit::CommonTargetIcon::changed, viewport(), qOverload<>(&QWidget::update));
    }
    return icon;
}

void ProxiesListView::watchGroups()
{
    QHash<QString, std::shared_ptr<GroupWatch>> kept;
    for (const model::Group &group : m_state.groups) {
        if (auto found = m_groupWatches.constFind(group.name); found != m_groupWatches.constEnd()) {
            kept.insert(group.name, *found);
            continue;
        }
        auto watch = std::make_shared<GroupWatch>();
        const QString name = group.name;
        const auto changed = [this, name](const std::optional<QString> *, const std::optional<QString> &) {
            const int index = groupIndex(name);
            if (index < 0) {
                return;
            }
            // The header's line and the marked card both follow the choice.
            updateHeader(index);
            if (isUnfolded(name)) {
                viewport()->update();
            }
        };
        watch->selected = m_views.getSelectedProxyNameProvider(name);
        watch->pinned = m_views.getProxyNameProvider(name);
        watch->selectedSubscription = watch->selected->listen(this, changed);
        watch->pinnedSubscription = watch->pinned->listen(this, changed);
        kept.insert(name, std::move(watch));
    }
    m_groupWatches = std::move(kept);
}

void ProxiesListView::rebuild()
{
    const double header = listHeaderHeight();
    const double item = itemHeight();
    const int perRow = columns();
    m_headerOffsets.clear();
    m_rows.clear();
    m_groupRows.clear();
    double sum = 0;
    for (int g = 0; g < m_state.groups.size(); ++g) {
        const model::Group &group = m_state.groups[g];
        m_groupRows.push_back(static_cast<int>(m_rows.size()));
        m_headerOffsets.push_back(sum);
        m_rows.push_back({sum, g, -1});
        sum += header + kGap;
        if (isUnfolded(group.name)) {
            const int rows = (static_cast<int>(group.all.size()) + perRow - 1) / perRow;
            for (int r = 0; r < rows; ++r) {
                m_rows.push_back({sum, g, r});
                sum += item + kGap;
            }
        }
    }
    m_total = sum;
    m_empty->setVisible(m_state.groups.isEmpty());
    m_empty->setGeometry(rect());
    const int groupCount = static_cast<int>(m_state.groups.size());
    if (m_focus.group >= groupCount) {
        m_focus = {Part::header, std::max(groupCount - 1, 0), -1};
    } else if (m_focus.proxy >= 0
        && (!isUnfolded(m_state.groups[m_focus.group].name)
            || m_focus.proxy >= static_cast<int>(m_state.groups[m_focus.group].all.size()))) {
        m_focus = {Part::header, m_focus.group, -1};
    }
    relayout();
    adjustHeader();
    viewport()->update();
}

double ProxiesListView::contentHeight() const
{
    return m_total + 2 * kInset;
}

double ProxiesListView::viewHeight() const
{
    return viewport()->height();
}

double ProxiesListView::maxScrollExtent() const
{
    return std::max(0.0, std::ceil(contentHeight() - viewHeight()));
}

double ProxiesListView::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void ProxiesListView::setScrollOffset(double offset)
{
    verticalScrollBar()->setValue(static_cast<int>(std::lround(std::clamp(offset, 0.0, maxScrollExtent()))));
}

void ProxiesListView::relayout()
{
    QScrollBar *bar = verticalScrollBar();
    const QSignalBlocker quiet(bar);
    const int before = bar->value();
    bar->setRange(0, static_cast<int>(maxScrollExtent()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(static_cast<int>(itemHeight() / 2));
    // The page keeps its place across visits of the page.
    if (const auto stored = ProxiesTabView::pageListStoreMap().constFind(kListStoreKey);
        before == 0 && stored != ProxiesTabView::pageListStoreMap().constEnd() && maxScrollExtent() > 0) {
        bar->setValue(static_cast<int>(std::lround(std::min(*stored, maxScrollExtent()))));
    }
    bindVisible();
}

void ProxiesListView::adjustHeader()
{
    const viewstate::ProxiesListHeaderSelectorState next
        = pinnedHeaderAt(m_headerOffsets, scrollOffset(), listHeaderHeight());
    if (m_header == next) {
        return;
    }
    const QRectF before = pinnedHeaderRect();
    m_header = next;
    // Only the strip the pinned header covers, before and after, is redrawn.
    const QRectF after = pinnedHeaderRect();
    const double stripBottom = std::max(before.bottom(), after.bottom()) + kGap + 1;
    viewport()->update(QRect(0, 0, viewport()->width(), static_cast<int>(std::ceil(stripBottom))));
    emit headerStateChanged();
}

QRectF ProxiesListView::headerRect(int group) const
{
    if (group < 0 || group >= static_cast<int>(m_headerOffsets.size())) {
        return {};
    }
    return {kInset, kInset + m_headerOffsets[static_cast<std::size_t>(group)] - scrollOffset(),
        viewport()->width() - 2 * kInset, listHeaderHeight()};
}

QRectF ProxiesListView::pinnedHeaderRect() const
{
    if (!m_header || m_header->currentIndex < 0 || m_state.groups.isEmpty()) {
        return {};
    }
    return {kInset, kInset - m_header->offset, viewport()->width() - 2 * kInset, listHeaderHeight()};
}

double ProxiesListView::cardWidth() const
{
    const int perRow = columns();
    const double room = viewport()->width() - 2 * kInset - kGap * (perRow - 1);
    return std::max(0.0, room / perRow);
}

double ProxiesListView::rowTop(int group, int row) const
{
    return m_rows[static_cast<std::size_t>(m_groupRows[static_cast<std::size_t>(group)] + 1 + row)].top;
}

QRectF ProxiesListView::cardRect(int group, int proxy) const
{
    if (group < 0 || group >= m_state.groups.size() || proxy < 0
        || proxy >= static_cast<int>(m_state.groups[group].all.size())
        || !isUnfolded(m_state.groups[group].name)) {
        return {};
    }
    const int perRow = columns();
    const double width = cardWidth();
    const double x = kInset + (proxy % perRow) * (width + kGap);
    const double y = kInset + rowTop(group, proxy / perRow) - scrollOffset();
    // Whole pixels, rounded the same way for every card so neighbours never overlap.
    const double left = std::floor(x);
    const double top = std::floor(y);
    return {left, top, std::floor(x + width) - left, std::floor(y + itemHeight()) - top};
}

QRectF ProxiesListView::foldRect(const QRectF &header) const
{
    return {header.right() - 16 - kFoldSide, header.center().y() - kFoldSide / 2, kFoldSide, kFoldSide};
}

QRectF ProxiesListView::testRect(const QRectF &header) const
{
    const QRectF fold = foldRect(header);
    return {fold.left() - 6 - kTestSide, header.center().y() - kTestSide / 2, kTestSide, kTestSide};
}

QRectF ProxiesListView::locateRect(const QRectF &header) const
{
    const QRectF test = testRect(header);
    return {test.left() - 2 - kLocateSide, header.center().y() - kLocateSide / 2, kLocateSide, kLocateSide};
}

ProxiesListView::Hit ProxiesListView::hitAt(QPointF point) const
{
    const auto headerHit = [this, point](const QRectF &box, int group) {
        const bool unfolded = isUnfolded(m_state.groups[group].name);
        if (foldRect(box).contains(point)) {
            return Hit {Part::fold, group, -1};
        }
        if (unfolded && testRect(box).contains(point)) {
            return Hit {Part::test, group, -1};
        }
        if (unfolded && locateRect(box).contains(point)) {
            return Hit {Part::locate, group, -1};
        }
        return Hit {Part::header, group, -1};
    };
    const QRectF pinned = pinnedHeaderRect();
    if (!pinned.isEmpty()) {
        const int group = m_header->currentIndex >= m_state.groups.size() ? 0 : m_header->currentIndex;
        if (pinned.contains(point)) {
            return headerHit(pinned, group);
        }
        if (point.y() < pinned.bottom() + kGap) {
            return {}; // the strip behind the pinned header
        }
    }
    const double y = point.y() + scrollOffset() - kInset;
    const auto after = std::upper_bound(
        m_rows.begin(), m_rows.end(), y, [](double value, const Row &row) { return value < row.top; });
    if (after == m_rows.begin()) {
        return {};
    }
    const Row &row = *(after - 1);
    if (row.row < 0) {
        const QRectF box = headerRect(row.group);
        return box.contains(point) ? headerHit(box, row.group) : Hit {};
    }
    const int perRow = columns();
    const int column = static_cast<int>((point.x() - kInset) / (cardWidth() + kGap));
    if (point.x() < kInset || column >= perRow) {
        return {};
    }
    const int proxy = row.row * perRow + column;
    if (!cardRect(row.group, proxy).contains(point)) {
        return {};
    }
    return {Part::card, row.group, proxy};
}

int ProxiesListView::groupIndex(const QString &groupName) const
{
    for (int i = 0; i < m_state.groups.size(); ++i) {
        if (m_state.groups[i].name == groupName) {
            return i;
        }
    }
    return -1;
}

double ProxiesListView::groupOffset(const QString &groupName) const
{
    if (maxScrollExtent() <= 0 || m_headerOffsets.empty()) {
        return 0;
    }
    const int index = groupIndex(groupName);
    return m_headerOffsets[static_cast<std::size_t>(std::max(index, 0))];
}

void ProxiesListView::jumpTo(double offset)
{
    if (m_scrollAnimation) {
        m_scrollAnimation->stop();
    }
    const double from = scrollOffset();
    const double to = std::clamp(offset, 0.0, maxScrollExtent());
    m_scrollAnimation = kit::motion::animate(this, kLocateDuration, kit::motion::cubicBezier(0.42, 0, 1, 1),
        [this, from, to](double t) { setScrollOffset(from + (to - from) * t); });
}

void ProxiesListView::autoScrollToGroup(const QString &groupName)
{
    const double top = groupOffset(groupName);
    const double bottom = top + listHeaderHeight();
    const double current = scrollOffset();
    const double target = scrollToMakeVisibleWithPadding(viewHeight(), bottom, current, top);
    if (target != current) {
        setScrollOffset(target);
    }
}

void ProxiesListView::handleChange(const QString &groupName)
{
    autoScrollToGroup(groupName);
    toggleUnfold(groupName);
}

void ProxiesListView::toggleUnfold(const QString &groupName)
{
    util::OrderedSet<QString> next = m_state.currentUnfoldSet;
    if (!next.remove(groupName)) {
        next.insert(groupName);
    }
    if (kit::motion::motionDuration(this, kTurnDuration).count() > 0) {
        m_turnStarts.insert(groupName, m_clock.elapsed());
        startTicking();
    }
    m_controller.updateCurrentUnfoldSet(next);
    // The list takes the new set when the derived state settles; the pinned
    // header follows once the items stand.
    const QPointer<ProxiesListView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->adjustHeader();
        }
    });
}

void ProxiesListView::scrollToGroupSelected(const QString &groupName)
{
    const int index = groupIndex(groupName);
    QList<model::Proxy> proxies;
    if (index >= 0) {
        const auto &all = m_state.groups[index].all;
        proxies = QList<model::Proxy>(all.begin(), all.end());
    }
    const double target = groupOffset(groupName) + kGap
        + ProxyMetrics::getScrollToSelectedOffset(m_controller, measure(), groupName, proxies);
    jumpTo(target);
}

QCoro::Task<void> ProxiesListView::delayTest(QString groupName)
{
    const int index = groupIndex(groupName);
    if (index < 0 || m_testing.contains(groupName)) {
        co_return;
    }
    m_testing.insert(groupName);
    updateHeader(index);
    const QPointer<ProxiesListView> self(this);
    const model::Group &group = m_state.groups[index];
    QList<model::Proxy> proxies(group.all.begin(), group.all.end());
    std::optional<QString> testUrl = group.testUrl;
    std::exception_ptr failure;
    try {
        auto testing = m_controller.groupDelayTest().delayTest(std::move(proxies), std::move(testUrl));
        co_await testing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_testing.remove(groupName);
        updateHeader(groupIndex(groupName));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void ProxiesListView::updateHeader(int group)
{
    const QRectF box = headerRect(group);
    if (!box.isEmpty()) {
        viewport()->update(box.toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    if (m_header && (m_header->currentIndex == group || m_header->currentIndex >= m_state.groups.size())) {
        viewport()->update(pinnedHeaderRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

void ProxiesListView::bindVisible()
{
    if (m_state.groups.isEmpty() || viewport()->height() <= 0) {
        m_cards.clear();
        m_seenHeaders.clear();
        return;
    }
    const double top = scrollOffset() - kInset;
    const double bottom = top + viewport()->height();
    auto first = std::upper_bound(
        m_rows.begin(), m_rows.end(), top, [](double value, const Row &row) { return value < row.top; });
    if (first != m_rows.begin()) {
        --first;
    }
    QSet<qint64> wanted;
    QSet<int> headers;
    const int perRow = columns();
    for (auto it = first; it != m_rows.end() && it->top < bottom; ++it) {
        if (it->row < 0) {
            headers.insert(it->group);
            continue;
        }
        const model::Group &group = m_state.groups[it->group];
        const int count = static_cast<int>(group.all.size());
        for (int p = it->row * perRow; p < std::min(count, (it->row + 1) * perRow); ++p) {
            wanted.insert(cardKey(it->group, p));
        }
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        it = wanted.contains(it.key()) ? std::next(it) : m_cards.erase(it);
    }
    for (const qint64 key : std::as_const(wanted)) {
        if (m_cards.contains(key)) {
            continue;
        }
        const int g = static_cast<int>(key >> 32);
        const int p = static_cast<int>(key & 0xffffffff);
        const model::Group &group = m_state.groups[g];
        m_cards.insert(key,
            watchProxyCard(
                m_views, this, group.all[static_cast<std::size_t>(p)], group.testUrl, m_state.proxyCardType,
                [this, g, p](const std::optional<qint64> *) {
                    viewport()->update(cardRect(g, p).toAlignedRect());
                    startTicking();
                },
                [this, g, p] { viewport()->update(cardRect(g, p).toAlignedRect()); }));
    }
    // A header that comes into view fades in.
    if (kit::motion::motionDuration(this, kEntryDuration).count() > 0 && isVisible()) {
        const qint64 now = m_clock.elapsed();
        for (const int header : std::as_const(headers)) {
            if (!m_seenHeaders.contains(header)) {
                m_entryStarts.insert(header, now);
            }
        }
    }
    m_seenHeaders = headers;
    startTicking();
}

void ProxiesListView::startTicking()
{
    const bool ring = std::any_of(m_cards.constBegin(), m_cards.constEnd(),
        [](const std::shared_ptr<ProxyCardHandle> &card) { return card->delay->value() == 0; });
    if ((ring || !m_entryStarts.isEmpty() || !m_turnStarts.isEmpty()) && isVisible()) {
        if (!m_ticker->isActive()) {
            m_ticker->start();
        }
    } else {
        m_ticker->stop();
    }
}

void ProxiesListView::tick()
{
    const qint64 now = m_clock.elapsed();
    bool fading = false;
    for (auto it = m_entryStarts.begin(); it != m_entryStarts.end();) {
        fading = true;
        it = now - it.value() >= kEntryDuration.count() ? m_entryStarts.erase(it) : std::next(it);
    }
    for (auto it = m_turnStarts.begin(); it != m_turnStarts.end();) {
        fading = true;
        it = now - it.value() >= kTurnDuration.count() ? m_turnStarts.erase(it) : std::next(it);
    }
    if (fading) {
        viewport()->update();
    } else {
        // Only the rings turn: their indicators are all that is repainted.
        for (auto it = m_cards.constBegin(); it != m_cards.constEnd(); ++it) {
            if ((*it)->delay->value() != 0) {
                continue;
            }
            const QRectF box
                = cardRect(static_cast<int>(it.key() >> 32), static_cast<int>(it.key() & 0xffffffff));
            viewport()->update(painter()
                                   .indicatorRect(box, m_state.proxyCardType, 0)
                                   .toAlignedRect()
                                   .adjusted(-1, -1, 1, 1));
        }
    }
    startTicking();
}

void ProxiesListView::paintHeader(QPainter &p, const QRectF &box, int g, double opacity, bool pinned)
{
    const kit::Theme &theme = m_listener->theme();
    const model::Group &group = m_state.groups[g];
    const bool unfolded = isUnfolded(group.name);
    p.save();
    p.setOpacity(opacity);
    const bool focused = m_keyboardFocus && hasFocus() && m_focus.group == g && m_focus.proxy < 0;
    kit::CardState state = kit::CardState::idle;
    if (m_pressed.group == g && m_pressed.part == Part::header) {
        state = kit::CardState::pressed;
    } else if (m_hovered.group == g && m_hovered.part != Part::card && m_hovered.part != Part::none) {
        state = kit::CardState::hovered;
    } else if (focused) {
        state = kit::CardState::focused;
    }
    const kit::CardLook &look = painter().cardStyle().look(model::CommonCardType::filled, false, state);
    const double radius = theme.ap(18);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, look.background);
    if (focused) {
        kit::paintFocusRing(p, box, radius, painter().cardStyle().focusRing);
    }

    const QRectF content = box.adjusted(16, 12, -16, -12);
    const double rowHeight = content.height();
    double left = content.left();
    if (m_iconStyle != model::ProxiesIconStyle::none) {
        const bool standard = m_iconStyle == model::ProxiesIconStyle::standard;
        const QRectF block(left, content.top(), rowHeight, rowHeight);
        QRectF icon = block;
        if (standard) {
            QPainterPath square;
            square.addRoundedRect(block, 12, 12);
            p.fillPath(square, theme.color(colour::Role::secondaryContainer));
            const double side = rowHeight - theme.ap(12);
            icon = QRectF(block.center().x() - side / 2, block.center().y() - side / 2, side, side);
        } else {
            const double side = rowHeight - 8;
            icon = QRectF(block.left(), block.center().y() - side / 2, side, side);
        }
        const QColor targetColour
            = theme.color(standard ? colour::Role::onSecondaryContainer : colour::Role::onSurface);
        if (m_imageCache != nullptr && !group.icon.isEmpty()) {
            // The group's icon: embedded, or fetched once through the file cache.
            targetIcon(group.icon, icon.height())->paintAt(p, icon, targetColour);
        } else {
            // Without the cache only embedded pictures can be drawn.
            QImage picture;
            if (const std::optional<QByteArray> bytes = kit::base64Payload(group.icon)) {
                picture = QImage::fromData(*bytes);
            }
            if (!picture.isNull()) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                const QSizeF drawn = QSizeF(picture.size()).scaled(icon.size(), Qt::KeepAspectRatio);
                QRectF target(QPointF(0, 0), drawn);
                target.moveCenter(icon.center());
                p.drawImage(target, picture);
            } else {
                kit::paintDefaultTargetIcon(p, icon, targetColour);
            }
        }
        left = block.right() + 16;
    }

    const QRectF fold = foldRect(box);
    double right = fold.left() - 6;
    if (unfolded) {
        const QRectF test = testRect(box);
        const QRectF locate = locateRect(box);
        const QColor iconColour = theme.color(colour::Role::onSurfaceVariant);
        QColor testColour = iconColour;
        if (m_testing.contains(group.name)) {
            testColour.setAlphaF(0.38); // a test runs: the button rests
        }
        kit::paintIcon(p, locate.adjusted(2, 2, -2, -2), QStringLiteral("adjust"), iconColour);
        kit::paintIcon(p, test.adjusted(2, 2, -2, -2), QStringLiteral("network_ping"), testColour);
        right = locate.left();
    }
    QPainterPath tonal;
    tonal.addEllipse(fold);
    p.fillPath(tonal, theme.color(colour::Role::secondaryContainer));
    double turn = unfolded ? 1 : 0;
    if (const auto started = m_turnStarts.constFind(group.name); started != m_turnStarts.constEnd()) {
        const double t = std::clamp(
            static_cast<double>(m_clock.elapsed() - *started) / static_cast<double>(kTurnDuration.count()),
            0.0, 1.0);
        turn = unfolded ? t : 1 - t;
    }
    p.save();
    p.translate(fold.center());
    p.rotate(180 * turn);
    kit::paintIcon(p, QRectF(-12, -12, 24, 24), QStringLiteral("expand_more"),
        theme.color(colour::Role::onSecondaryContainer));
    p.restore();

    const QRectF texts(left, content.top(), std::max(0.0, right - left - 4), rowHeight);
    const kit::TextStyle &title = theme.text.titleMedium();
    const kit::TextStyle sub = theme.text[kit::TextRole::labelMedium].toLight();
    const QColor onSurface = theme.color(colour::Role::onSurface);
    kit::paintTextLine(
        p, QRectF(texts.left(), texts.top(), texts.width(), title.lineHeight), title, group.name, onSurface);
    QString line = QString::fromStdString(model::enumName(group.type));
    if (const auto watch = m_groupWatches.constFind(group.name); watch != m_groupWatches.constEnd()) {
        const std::optional<QString> selected = (*watch)->selected->value();
        if (selected && !selected->isEmpty()) {
            line += QStringLiteral(" · ") + *selected;
        }
    }
    QColor subColour = onSurface;
    subColour.setAlpha(204);
    kit::paintTextLine(p,
        QRectF(texts.left(), texts.top() + title.lineHeight + 4, texts.width(), sub.lineHeight), sub, line,
        subColour);
    Q_UNUSED(pinned);
    p.restore();
}

void ProxiesListView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    m_paintedCards = 0;
    if (m_state.groups.isEmpty()) {
        return;
    }
    const kit::Theme &theme = m_listener->theme();
    ProxyCardPainter &cards = painter();
    const qint64 now = m_clock.elapsed();
    const double phase = std::fmod(static_cast<double>(now) / kListRingTurnMs, 1.0);
    const double top = scrollOffset() - kInset;
    const double bottom = top + viewport()->height();
    auto first = std::upper_bound(
        m_rows.begin(), m_rows.end(), top, [](double value, const Row &row) { return value < row.top; });
    if (first != m_rows.begin()) {
        --first;
    }
    const int perRow = columns();
    for (auto it = first; it != m_rows.end() && it->top < bottom; ++it) {
        const model::Group &group = m_state.groups[it->group];
        if (it->row < 0) {
            const QRectF box = headerRect(it->group);
            if (!event->region().intersects(box.toAlignedRect())) {
                continue;
            }
            double opacity = 1;
            if (const auto entry = m_entryStarts.constFind(it->group); entry != m_entryStarts.constEnd()) {
                opacity = std::clamp(
                    static_cast<double>(now - *entry) / static_cast<double>(kEntryDuration.count()), 0.0,
                    1.0);
            }
            paintHeader(p, box, it->group, opacity, false);
            continue;
        }
        const auto watch = m_groupWatches.constFind(group.name);
        const std::optional<QString> selected
            = watch != m_groupWatches.constEnd() ? (*watch)->selected->value() : std::nullopt;
        const std::optional<QString> pinned
            = watch != m_groupWatches.constEnd() ? (*watch)->pinned->value() : std::nullopt;
        const bool computed = model::isComputedSelected(group.type);
        const int count = static_cast<int>(group.all.size());
        for (int index = it->row * perRow; index < std::min(count, (it->row + 1) * perRow); ++index) {
            const QRectF box = cardRect(it->group, index);
            const auto handle = m_cards.constFind(cardKey(it->group, index));
            if (handle == m_cards.constEnd() || !event->region().intersects(box.toAlignedRect())) {
                continue;
            }
            const model::Proxy &proxy = group.all[static_cast<std::size_t>(index)];
            ProxyCardFrame frame;
            frame.keyboardFocus
                = m_keyboardFocus && hasFocus() && m_focus.group == it->group && m_focus.proxy == index;
            if (m_pressed == Hit {Part::card, it->group, index}) {
                frame.state = kit::CardState::pressed;
            } else if (m_hovered == Hit {Part::card, it->group, index}) {
                frame.state = kit::CardState::hovered;
            } else if (frame.keyboardFocus) {
                frame.state = kit::CardState::focused;
            }
            frame.spinnerPhase = phase;
            cards.paint(
                p, box, m_state.proxyCardType, (*handle)->content(proxy, selected, pinned, computed), frame);
            ++m_paintedCards;
        }
    }
    // The pinned header over the list, on a strip of the page's surface.
    const QRectF pinnedBox = pinnedHeaderRect();
    if (!pinnedBox.isEmpty()) {
        const int index = m_header->currentIndex >= m_state.groups.size() ? 0 : m_header->currentIndex;
        const QRectF strip(
            0, pinnedBox.top() - kInset, viewport()->width(), kInset + pinnedBox.height() + kGap);
        p.fillRect(strip, theme.color(colour::Role::surface));
        paintHeader(p, pinnedBox, index, 1, true);
    }
}

void ProxiesListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_empty->setGeometry(rect());
    relayout();
    adjustHeader();
}

void ProxiesListView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    relayout();
    adjustHeader();
}

void ProxiesListView::scrollContentsBy(int, int)
{
    ProxiesTabView::pageListStoreMap().insert(kListStoreKey, scrollOffset());
    bindVisible();
    adjustHeader();
    viewport()->update();
}

void ProxiesListView::activate(const Hit &hit)
{
    if (hit.group < 0 || hit.group >= m_state.groups.size()) {
        return;
    }
    const model::Group &group = m_state.groups[hit.group];
    switch (hit.part) {
    case Part::header:
    case Part::fold:
        handleChange(group.name);
        break;
    case Part::locate:
        scrollToGroupSelected(group.name);
        break;
    case Part::test:
        async::detach(delayTest(group.name));
        break;
    case Part::card:
        chooseProxy(
            m_controller, group.name, group.type, group.all[static_cast<std::size_t>(hit.proxy)].name);
        break;
    case Part::none:
        break;
    }
}

void ProxiesListView::setFocusItem(Hit item)
{
    const Hit old = m_focus;
    m_focus = item;
    ensureFocusVisible();
    if (old.proxy >= 0) {
        viewport()->update(cardRect(old.group, old.proxy).toAlignedRect());
    } else {
        updateHeader(old.group);
    }
    if (item.proxy >= 0) {
        viewport()->update(cardRect(item.group, item.proxy).toAlignedRect());
    } else {
        updateHeader(item.group);
    }
}

void ProxiesListView::ensureFocusVisible()
{
    QRectF box = m_focus.proxy >= 0 ? cardRect(m_focus.group, m_focus.proxy) : headerRect(m_focus.group);
    if (box.isEmpty()) {
        return;
    }
    // A card must clear the pinned header that covers the top of the view.
    const double clear = m_focus.proxy >= 0 ? kInset + listHeaderHeight() + kGap : kInset;
    if (box.top() < clear) {
        setScrollOffset(scrollOffset() + box.top() - clear);
    } else if (box.bottom() > viewport()->height() - kGap) {
        setScrollOffset(scrollOffset() + box.bottom() - viewport()->height() + kInset);
    }
}

void ProxiesListView::moveFocus(int key)
{
    const int groupCount = static_cast<int>(m_state.groups.size());
    const int perRow = columns();
    const auto cardCount = [this](int g) {
        const model::Group &group = m_state.groups[g];
        return isUnfolded(group.name) ? static_cast<int>(group.all.size()) : 0;
    };
    Hit next = m_focus;
    const int g = m_focus.group;
    const int p = m_focus.proxy;
    switch (key) {
    case Qt::Key_Down:
        if (p < 0) {
            next = cardCount(g) > 0 ? Hit {Part::card, g, 0}
                                    : Hit {Part::header, std::min(g + 1, groupCount - 1), -1};
        } else if (p / perRow < (cardCount(g) - 1) / perRow) {
            next = {Part::card, g, std::min(p + perRow, cardCount(g) - 1)};
        } else if (g + 1 < groupCount) {
            next = {Part::header, g + 1, -1};
        }
        break;
    case Qt::Key_Up:
        if (p >= perRow) {
            next = {Part::card, g, p - perRow};
        } else if (p >= 0) {
            next = {Part::header, g, -1};
        } else if (g > 0) {
            next = cardCount(g - 1) > 0 ? Hit {Part::card, g - 1, cardCount(g - 1) - 1}
                                        : Hit {Part::header, g - 1, -1};
        }
        break;
    case Qt::Key_Left:
        if (p > 0) {
            next = {Part::card, g, p - 1};
        }
        break;
    case Qt::Key_Right:
        if (p >= 0 && p + 1 < cardCount(g)) {
            next = {Part::card, g, p + 1};
        }
        break;
    case Qt::Key_Home:
        next = {Part::header, 0, -1};
        break;
    case Qt::Key_End:
        next = {Part::header, groupCount - 1, -1};
        break;
    default:
        break;
    }
    setFocusItem(next);
}

void ProxiesListView::keyPressEvent(QKeyEvent *event)
{
    if (m_state.groups.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    m_keyboardFocus = true;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        moveFocus(event->key());
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(m_focus.proxy >= 0 ? Hit {Part::card, m_focus.group, m_focus.proxy}
                                    : Hit {Part::header, m_focus.group, -1});
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ProxiesListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_keyboardFocus = false;
    m_pressed = hitAt(event->position());
    if (m_pressed.part != Part::none) {
        m_focus = m_pressed.part == Part::card ? Hit {Part::card, m_pressed.group, m_pressed.proxy}
                                               : Hit {Part::header, m_pressed.group, -1};
    }
    viewport()->update();
    event->accept();
}

void ProxiesListView::mouseReleaseEvent(QMouseEvent *event)
{
    const Hit pressed = std::exchange(m_pressed, Hit {});
    viewport()->update();
    if (pressed.part == Part::none || event->button() != Qt::LeftButton
        || hitAt(event->position()) != pressed) {
        return;
    }
    if (pressed.part == Part::card) {
        const QRectF box = cardRect(pressed.group, pressed.proxy);
        const auto handle = m_cards.constFind(cardKey(pressed.group, pressed.proxy));
        const std::optional<qint64> delay
            = handle != m_cards.constEnd() ? (*handle)->delay->value() : std::optional<qint64>();
        if (painter().indicatorRect(box, m_state.proxyCardType, delay).contains(event->position())
            && delay != 0) {
            const model::Group &group = m_state.groups[pressed.group];
            testProxyDelay(m_controller, group.all[static_cast<std::size_t>(pressed.proxy)], group.testUrl);
            event->accept();
            return;
        }
    }
    activate(pressed);
    event->accept();
}

void ProxiesListView::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hovered = hitAt(event->position());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ProxiesListView::leaveEvent(QEvent *event)
{
    if (m_hovered.part != Part::none) {
        m_hovered = {};
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

void ProxiesListView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        m_keyboardFocus = true;
    }
    viewport()->update();
}

void ProxiesListView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool ProxiesListView::focusNextPrevChild(bool next)
{
    // Tab leaves the list; the arrows walk its headers and cards.
    return QWidget::focusNextPrevChild(next);
}

} // namespace vantrel::ui::proxies
