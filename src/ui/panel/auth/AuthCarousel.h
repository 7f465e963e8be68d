#pragma once

#include "async/TimerHandle.h"
#include "panel/records/AppConfig.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <cstddef>
#include <optional>

class QVariantAnimation;

namespace vantrel::async {
class Clock;
}

namespace vantrel::panel {
class PanelImageCache;
struct ConfigState;
} // namespace vantrel::panel

namespace vantrel::ui::panel {

class PanelImageLoader;

// What every left panel of this run knows of the carousel: a list whose images all failed
// stays hidden until the list changes or the sign-in page opens again, and one that was
// drawn once shows at once on the next page.
bool &authCarouselFailed();
bool &authCarouselReady();
std::size_t &authCarouselLastFingerprint();

// Equal for equal lists of image URLs, in order, while the program runs.
std::size_t carouselImageUrlsFingerprint(const vantrel::panel::ConfigState &state);
bool sameCarouselImageUrls(
    const QList<vantrel::panel::CarouselItem> &a, const QList<vantrel::panel::CarouselItem> &b);

// The provider's images behind the wide left panel: paged by dragging or every 5 s, decoded
// at the shown size, the next two fetched ahead. It says once per list when its first image
// was drawn, and once when every image failed.
class AuthCarouselBackground final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthCarouselBackground)

public:
    static constexpr int kAdvanceMs = 5000;
    static constexpr int kSlideMs = 500;
    static constexpr int kDotsBottom = 80;
    static constexpr int kDotMs = 300;

    AuthCarouselBackground(vantrel::panel::PanelImageCache &cache, async::Clock &clock,
        QList<vantrel::panel::CarouselItem> items, QWidget *parent = nullptr);
    ~AuthCarouselBackground() override;

    void setItems(QList<vantrel::panel::CarouselItem> items);
    const QList<vantrel::panel::CarouselItem> &items() const { return m_items; }
    int currentIndex() const { return m_current; }
    // The pages' position, fractional while one slides.
    double position() const { return m_position; }
    // Width of a page dot as drawn now: 24 for the current page, 8 for the others, between while they change.
    double dotWidth(int index) const;
    bool autoAdvancing() const { return m_advance.isActive(); }
    const QSet<int> &failedImages() const { return m_failed; }
    const QSet<int> &loadedImages() const { return m_loaded; }
    // What page i shows now; empty while it loads and after it failed.
    QImage pageImage(int index) const;
    // Slides to the page, as the timer does.
    void animateToPage(int index);

signals:
    void firstImageReady();
    void allImagesFailed();
    void pageChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startAutoAdvance();
    void schedulePrefetchAroundCurrent();
    void prefetchAround(int index);
    void prefetchImageAt(int index);
    static QCoro::Task<void> precacheImage(QPointer<AuthCarouselBackground> self,
        vantrel::panel::PanelImageCache &cache, int index, int epoch, QString url, int width, int height);
    void markImageLoaded(int index, bool allowNotify = true);
    void notifyFirstImageReady();
    void onImageError(int index);
    void onPageChanged(int index);
    void setPosition(double position);
    void slideTo(double target, int durationMs, const QEasingCurve &curve);
    void syncPages();
    bool motionAllowed() const;

    vantrel::panel::PanelImageCache &m_cache;
    async::Clock &m_clock;
    QList<vantrel::panel::CarouselItem> m_items;
    async::TimerHandle m_advance;
    int m_current = 0;
    // The dots' change-over from the page before: 1 when done.
    int m_dotFrom = -1;
    double m_dotProgress = 1;
    QPointer<QVariantAnimation> m_dotRun;
    double m_position = 0;
    QSet<int> m_failed;
    QSet<int> m_loaded;
    QHash<int, int> m_inFlight;
    int m_epoch = 0;
    bool m_firstNotified = false;
    std::optional<int> m_targetWidth;
    std::optional<int> m_targetHeight;
    std::optional<bool> m_motionAllowed;
    // The loaders of the pages built now: the shown one and its neighbours.
    QHash<int, PanelImageLoader *> m_pages;
    QPointer<QVariantAnimation> m_slide;
    std::optional<QPointF> m_dragFrom;
    double m_dragStartPosition = 0;
    qint64 m_dragStartedMs = 0;
};

} // namespace vantrel::ui::panel
