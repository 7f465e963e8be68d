/*
 * Paints a row of pictures at a fractional page position, with dots below, and moves it by timer
 * or by dragging. Slides and drags both go through setPosition, which turns the page once the
 * rounded position changes; that turn starts the dot animation, prefetches nearby pictures and
 * rebuilds the set of page loaders. Loading waits until the first resize has given a decode size.
 * Loaded and failed pages are kept by index, so a new list clears them, and a request counter
 * makes late prefetch results harmless. The first picture ready and the failure of all pictures
 * are reported by signals.
 */
#include "ui/panel/auth/AuthCarousel.h"

#include "async/Clock.h"
#include "async/UncaughtError.h"
#include "panel/desktop/PanelImageCache.h"
#include "panel/routing/ConfigState.h"
#include "ui/kit/Motion.h"
#include "ui/panel/common/PanelImageLoader.h"
#include "ui/panel/common/PanelLayout.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vantrel::ui::panel {

namespace {

// No list has this fingerprint before the first one is seen.
constexpr std::size_t kNoCarouselFingerprint = 0x5EED5EEDu;

double carouselPixelRatio(const QWidget *widget)
{
    const double ratio = widget->windowHandle() != nullptr ? widget->windowHandle()->devicePixelRatio()
                                                           : widget->devicePixelRatioF();
    // Capping at 3 bounds the decode size: a ratio of 4 still decodes at 3.
    return std::clamp(ratio, 1.0, 3.0);
}

} // namespace

// One flag for the whole process, handed out by reference so that callers can both read and set
// it. It outlives any single carousel widget.
bool &authCarouselFailed()
{
    static bool failed = false;
    return failed;
}

bool &authCarouselReady()
{
    static bool ready = false;
    return ready;
}

std::size_t &authCarouselLastFingerprint()
{
    static std::size_t last = kNoCarouselFingerprint;
    return last;
}

// Mixes the URLs in order, so swapping two pictures normally changes the result. No config and an
// empty list give the same value, because the loop adds nothing and the count term is 0.
std::size_t carouselImageUrlsFingerprint(const vantrel::panel::ConfigState &state)
{
    const vantrel::panel::SharedAppConfig shown = state.currentOrCached();
    std::size_t hash = 0x9E3779B9u;
    if (shown != nullptr) {
        for (const vantrel::panel::CarouselItem &item : shown->carousel) {
            hash ^= qHash(item.imageUrl) + 0x9E3779B9u + (hash << 6) + (hash >> 2);
        }
        hash ^= static_cast<std::size_t>(shown->carousel.size()) * 0x85EBCA6Bu;
    }
    return hash;
}

bool sameCarouselImageUrls(
    const QList<vantrel::panel::CarouselItem> &a, const QList<vantrel::panel::CarouselItem> &b)
{
    // Besides being quick, this keeps std::equal from reading past the end of a shorter b.
    if (a.size() != b.size()) {
        return false;
    }
    return std::equal(a.begin(), a.end(), b.begin(),
        [](const auto &left, const auto &right) { return left.imageUrl == right.imageUrl; });
}

AuthCarouselBackground::AuthCarouselBackground(vantrel::panel::PanelImageCache &cache, async::Clock &clock,
    QList<vantrel::panel::CarouselItem> items, QWidget *parent)
    : QWidget(parent)
    , m_cache(cache)
    , m_clock(clock)
    , m_items(std::move(items))
{
    setObjectName(QStringLiteral("authCarouselBackground"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Runs from the event loop, and does nothing if no size is known by then; the first resize
    // starts the loading in that case. The automatic advance waits for showEvent or setItems.
    schedulePrefetchAroundCurrent();
}

AuthCarouselBackground::~AuthCarouselBackground()
{
    m_advance.cancel();
}

void AuthCarouselBackground::setItems(QList<vantrel::panel::CarouselItem> items)
{
    // Equal URLs in the same order keep the pages, the position and the timer as they are.
    if (sameCarouselImageUrls(m_items, items)) {
        return;
    }
    m_items = std::move(items);
    // These records and the loaders are keyed by index, and an index now means another picture.
    // Clearing m_firstNotified lets the new list report its first picture again.
    m_failed.clear();
    m_loaded.clear();
    m_inFlight.clear();
    m_firstNotified = false;
    qDeleteAll(m_pages);
    m_pages.clear();
    // The page is kept if it still exists. Going from page 3 to a list of two starts over at 0,
    // and the slide is stopped so it cannot write the old position back.
    if (m_current >= m_items.size()) {
        m_current = 0;
        if (m_slide != nullptr) {
            m_slide->stop();
        }
        m_position = 0;
    }
    startAutoAdvance();
    schedulePrefetchAroundCurrent();
    syncPages();
    update();
}

// Gives a null image for a page without a loader or with one that is not ready; painting skips
// those.
QImage AuthCarouselBackground::pageImage(int index) const
{
    const PanelImageLoader *loader = m_pages.value(index);
    return loader != nullptr && loader->status() == PanelImageLoader::Status::ready ? loader->image()
                                                                                    : QImage();
}

bool AuthCarouselBackground::motionAllowed() const
{
    // The kit shortens the duration to zero when motion is reduced, so a positive result means
    // sliding is allowed.
    return kit::motion::motionDuration(this, kit::motion::Duration(kSlideMs)).count() > 0;
}

void AuthCarouselBackground::startAutoAdvance()
{
    // Cancelling first means there is never more than one timer, and a call also restarts the full
    // interval.
    m_advance.cancel();
    if (!m_motionAllowed.value_or(motionAllowed()) || m_items.size() < 2) {
        return;
    }
    m_advance = m_clock.every(std::chrono::milliseconds(kAdvanceMs), this, [this] {
        if (!m_items.isEmpty()) {
            // After the last page comes 0: with three pages, (2 + 1) % 3. The slide then runs back
            // through the pages between.
            animateToPage((m_current + 1) % static_cast<int>(m_items.size()));
        }
    });
}

void AuthCarouselBackground::animateToPage(int index)
{
    if (index < 0 || index >= m_items.size()) {
        return;
    }
    slideTo(index, kSlideMs, QEasingCurve(QEasingCurve::InOutCubic));
}

void AuthCarouselBackground::schedulePrefetchAroundCurrent()
{
    // Raising the counter at once, not in the timer, also outdates prefetches that are already
    // running.
    const int epoch = ++m_epoch;
    QPointer<AuthCarouselBackground> self(this);
    QTimer::singleShot(0, this, [self, epoch] {
        // Only the last request of a frame runs.
        if (self != nullptr && self->m_epoch == epoch) {
            self->prefetchAround(self->m_current);
        }
    });
}

void AuthCarouselBackground::prefetchAround(int index)
{
    if (m_items.isEmpty() || !m_targetWidth || !m_targetHeight) {
        return;
    }
    for (const int i : carouselPrefetchIndexes(index, static_cast<int>(m_items.size()))) {
        prefetchImageAt(i);
    }
}

void AuthCarouselBackground::prefetchImageAt(int index)
{
    // A request still running under an older counter does not block a new one, because its result
    // will be ignored.
    if (index < 0 || index >= m_items.size() || m_failed.contains(index) || m_loaded.contains(index)
        || (m_inFlight.contains(index) && m_inFlight.value(index) == m_epoch)) {
        return;
    }
    // Recorded before the call, because the coroutine runs at once up to its first wait and could
    // already remove the entry.
    m_inFlight.insert(index, m_epoch);
    async::detach(precacheImage(
        this, m_cache, index, m_epoch, m_items[index].imageUrl, *m_targetWidth, *m_targetHeight));
}

// Static, with a QPointer to the widget, because the widget may be destroyed during the wait. The
// cache is held by reference and must outlive the task.
QCoro::Task<void> AuthCarouselBackground::precacheImage(QPointer<AuthCarouselBackground> self,
    vantrel::panel::PanelImageCache &cache, int index, int epoch, QString url, int width, int height)
{
    bool loaded = false;
    try {
        // Decoded as the pages show it: over the whole page, cut to its shape.
        auto warming = cache.precache(
            QPointer<QObject>(self.data()), url, height, width, vantrel::panel::ImageFit::cover);
        co_await std::move(warming);
        loaded = true;
    } catch (...) {
        loaded = false;
    }
    if (self == nullptr) {
        co_return;
    }
    // A result of an older list or request changes nothing.
    if (self->m_epoch == epoch) {
        if (loaded) {
            // The picture is only warmed in the cache, not shown yet, so this does not announce
            // the first picture; the page's loader or a later page turn does.
            self->markImageLoaded(index, false);
        } else {
            self->onImageError(index);
        }
    }
    // A newer request may have taken over this index, and its entry must stay. The -1 stands for
    // no entry.
    if (self->m_inFlight.value(index, -1) == epoch) {
        self->m_inFlight.remove(index);
    }
}

void AuthCarouselBackground::markImageLoaded(int index, bool allowNotify)
{
    m_loaded.insert(index);
    if (allowNotify && index == m_current) {
        notifyFirstImageReady();
    }
}

void AuthCarouselBackground::notifyFirstImageReady()
{
    if (m_firstNotified) {
        return;
    }
    m_firstNotified = true;
    // Emitted from the event loop, so listeners do not run in the middle of loading or page
    // changes.
    QTimer::singleShot(0, this, [this] { emit firstImageReady(); });
}

void AuthCarouselBackground::onImageError(int index)
{
    // The prefetch and the page's loader can both fail for one picture; it must count once, or the
    // total would be reached too early.
    if (m_failed.contains(index)) {
        return;
    }
    m_failed.insert(index);
    if (m_failed.size() >= m_items.size()) {
        QTimer::singleShot(0, this, [this] { emit allImagesFailed(); });
    }
}

double AuthCarouselBackground::dotWidth(int index) const
{
    const double emphasis = index == m_current ? m_dotProgress : (index == m_dotFrom ? 1 - m_dotProgress : 0);
    // Widths run from 8 to 24. A quarter through the change the new dot is 12 and the old one 20,
    // so the two still add up to 32 and the row does not shift.
    return 8 + 16 * emphasis;
}

void AuthCarouselBackground::onPageChanged(int index)
{
    if (index != m_current) {
        // The old page's dot shrinks and fades while the new one grows.
        m_dotFrom = m_current;
        m_dotProgress = 0;
        if (m_dotRun != nullptr) {
            m_dotRun->stop();
        }
        m_dotRun = kit::motion::animate(
            this, kit::motion::Duration(kDotMs), kit::motion::linear(), [this](double t) {
                m_dotProgress = t;
                update();
            });
    }
    // Must come before syncPages, which picks the pages to keep from m_current.
    m_current = index;
    if (m_loaded.contains(index)) {
        notifyFirstImageReady();
    }
    prefetchAround(index);
    syncPages();
    emit pageChanged(index);
}

void AuthCarouselBackground::setPosition(double position)
{
    m_position = position;
    // The page turns halfway: 1.4 is still page 1, 1.5 is page 2.
    const int page = static_cast<int>(std::lround(position));
    if (page != m_current && page >= 0 && page < m_items.size()) {
        onPageChanged(page);
    }
    update();
}

void AuthCarouselBackground::slideTo(double target, int durationMs, const QEasingCurve &curve)
{
    if (m_slide != nullptr) {
        m_slide->stop();
        m_slide->deleteLater();
    }
    // Starting from the present position lets a slide take over from an interrupted one without a
    // jump.
    const double from = m_position;
    m_slide = kit::motion::animate(this, kit::motion::Duration(durationMs), curve,
        [this, from, target](double t) { setPosition(from + (target - from) * t); });
}

void AuthCarouselBackground::syncPages()
{
    // The shown page and its neighbours are built; the rest let go of their pictures.
    QSet<int> wanted;
    if (!m_items.isEmpty()) {
        const int count = static_cast<int>(m_items.size());
        const int low = static_cast<int>(std::floor(m_position));
        // The position can lie between pages that are not next to m_current's rounding, so both
        // pages under it are wanted too. At position 1.4 these are 1 and 2; indexes outside the
        // list are dropped.
        for (const int i : {m_current - 1, m_current, m_current + 1, low, low + 1}) {
            if (i >= 0 && i < count) {
                wanted.insert(i);
            }
        }
    }
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (!wanted.contains(it.key())) {
            delete it.value();
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    if (!m_targetWidth || !m_targetHeight) {
        return;
    }
    for (const int i : std::as_const(wanted)) {
        if (m_pages.contains(i)) {
            continue;
        }
        auto *loader = new PanelImageLoader(m_cache, this);
        loader->setFit(vantrel::panel::ImageFit::cover);
        loader->setDecodeSize(m_targetWidth, m_targetHeight);
        const QString url = m_items[i].imageUrl;
        connect(loader, &PanelImageLoader::changed, this, qOverload<>(&QWidget::update));
        // The handlers keep the index. This holds because setItems deletes the loaders whenever
        // the list changes.
        connect(loader, &PanelImageLoader::ready, this, [this, i](const QString &) { markImageLoaded(i); });
        connect(loader, &PanelImageLoader::failed, this,
            [this, i](const QString &, const QString &) { onImageError(i); });
        m_pages.insert(i, loader);
        // Last, so that even a result arriving within this call finds the handlers connected and
        // the loader in m_pages.
        loader->setUrl(url);
    }
}

void AuthCarouselBackground::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0 || m_items.isEmpty()) {
        return;
    }
    QPainter painter(this);
    const double w = width();
    const int low = static_cast<int>(std::floor(m_position));
    for (const int i : {low, low + 1}) {
        const QImage image = pageImage(i);
        if (image.isNull()) {
            continue;
        }
        // At a width of 400 and position 1.25, page 1 starts at -100 and page 2 at 300. On a whole
        // position the second page starts at 400 and is skipped.
        const double x = (i - m_position) * w;
        if (x <= -w || x >= w) {
            continue;
        }
        // Cover: the image fills the page, cut at the longer side.
        const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(
            x + (w - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
        painter.save();
        // A covering picture can be wider than its page; the clip keeps it off the neighbour
        // during a slide.
        painter.setClipRect(QRectF(x, 0, w, height()));
        painter.drawImage(target, image);
        painter.restore();
    }
    if (m_items.size() < 2) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int count = static_cast<int>(m_items.size());
    // Each dot has 4 of space on both sides. Three dots take 2 * 16 + 32 = 64, so a width of 400
    // starts the row at 168.
    const double total = (count - 1) * (8 + 8) + 24 + 8;
    double x = (w - total) / 2;
    const double y = height() - kDotsBottom - 8;
    for (int i = 0; i < count; ++i) {
        // How far this dot is the current one: 1 for the page shown, between
        // while the dots change over.
        const double dot = dotWidth(i);
        const double emphasis = (dot - 8) / 16;
        // Opacity follows the width, from 102 for a resting dot to 255 for the current one.
        painter.setBrush(QColor(255, 255, 255, static_cast<int>(std::lround(102 + (255 - 102) * emphasis))));
        painter.drawRoundedRect(QRectF(x + 4, y, dot, 8), 4, 4);
        x += dot + 8;
    }
}

void AuthCarouselBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() <= 0 || height() <= 0) {
        return;
    }
    const bool known = m_targetWidth && m_targetHeight;
    const double ratio = carouselPixelRatio(this);
    // In device pixels: 400 wide at a ratio of 2 decodes at 800. Later resizes affect only loaders
    // and prefetches started afterwards; existing ones keep their size.
    m_targetWidth = static_cast<int>(std::lround(width() * ratio));
    m_targetHeight = static_cast<int>(std::lround(height() * ratio));
    if (!known) {
        QPointer<AuthCarouselBackground> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self != nullptr) {
                self->prefetchAround(self->m_current);
                self->syncPages();
            }
        });
    }
}

void AuthCarouselBackground::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const bool allowed = motionAllowed();
    // The first show settles the motion setting and starts the timer; later shows restart it only
    // if the setting changed.
    if (!m_motionAllowed || *m_motionAllowed != allowed) {
        m_motionAllowed = allowed;
        startAutoAdvance();
    }
}

void AuthCarouselBackground::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme scope's reduced-motion switch reaches the widget as a style or palette change.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        const bool allowed = motionAllowed();
        // Before the first show there is no setting to compare, and showEvent will settle it.
        if (m_motionAllowed && *m_motionAllowed != allowed) {
            m_motionAllowed = allowed;
            startAutoAdvance();
        }
    }
}

void AuthCarouselBackground::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_items.size() < 2) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A running slide would pull the position away from the pointer.
    if (m_slide != nullptr) {
        m_slide->stop();
    }
    m_dragFrom = event->position();
    m_dragStartPosition = m_position;
    m_dragStartedMs = QDateTime::currentMSecsSinceEpoch();
}

void AuthCarouselBackground::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom || width() <= 0) {
        return;
    }
    const double moved = (event->position().x() - m_dragFrom->x()) / width();
    const double last = static_cast<double>(m_items.size() - 1);
    // Dragging left moves forward: 100 pixels left on a width of 400 takes position 1 to 1.25. The
    // clamp stops the drag at both ends.
    setPosition(std::clamp(m_dragStartPosition - moved, 0.0, last));
}

void AuthCarouselBackground::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragFrom) {
        return;
    }
    const double moved = (event->position().x() - m_dragFrom->x()) / std::max(1, width());
    // m_dragFrom doubles as the sign of a drag in progress, so clearing it ends the drag.
    m_dragFrom.reset();
    // At least 1, because the speed below divides by it.
    const qint64 elapsed = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - m_dragStartedMs);
    // A quick flick turns the page even when it moved little; otherwise the nearer page wins.
    double target = std::round(m_position);
    // The speed is in pixels per millisecond. On a width of 400, 60 pixels in 100 ms give 0.6 and
    // a share of 0.15, so the page turns.
    if (std::abs(moved) * width() / elapsed > 0.4 && std::abs(moved) > 0.02) {
        // The 0.01 pushes a whole start position over the edge: from 1, a left flick gives
        // ceil(1.01) = 2 and a right one floor(0.99) = 0. Without it the page would stay.
        target = moved < 0 ? std::ceil(m_dragStartPosition + 0.01) : std::floor(m_dragStartPosition - 0.01);
    }
    target = std::clamp(target, 0.0, static_cast<double>(m_items.size() - 1));
    slideTo(target, 300, QEasingCurve(QEasingCurve::OutCubic));
}

} // namespace vantrel::ui::panel
