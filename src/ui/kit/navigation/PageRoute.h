#pragma once

#include "ui/kit/navigation/Route.h"

#include <QPixmap>

class QPainter;

namespace vantrel::ui::kit {

// An opaque full page whose transitions are painted from snapshots of
// itself and of the page under it on the navigator's transition layer; the
// live page is revealed when the animation settles.
class PageRoute : public Route {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageRoute)

public:
    PageRoute(QWidget *page, motion::Duration enter, motion::Duration exit);

protected:
    // One frame at the route's progress t (0 hidden, 1 shown).
    virtual void paintFrame(
        QPainter &painter, const QRectF &area, double t, const QPixmap &below, const QPixmap &self) const = 0;

    void onPushed() override;
    void onPopped() override;
    void onProgress(double progress) override;
    void onSettled(bool shown) override;

    // Takes both pictures again (a closing page may have changed).
    void takeSnapshots();
    QWidget *pageBelow() const;

private:
    QPixmap m_below;
    QPixmap m_self;
};

// The narrow-window page: the horizontal shared-axis pattern on the
// surface colour. The incoming page slides in from the side while fading
// in; the outgoing one slides away while fading out.
class CommonRoute final : public PageRoute {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonRoute)

public:
    explicit CommonRoute(QWidget *page);

    // How far the pages travel, and the share of the time the outgoing one
    // needs to fade out before the incoming one shows.
    static constexpr double kTravel = 30;
    static constexpr double kFadeOutShare = 0.3;

protected:
    void paintFrame(QPainter &painter, const QRectF &area, double t, const QPixmap &below,
        const QPixmap &self) const override;
};

// The wide-window page: a plain fade.
class CommonDesktopRoute final : public PageRoute {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonDesktopRoute)

public:
    explicit CommonDesktopRoute(QWidget *page);

protected:
    void paintFrame(QPainter &painter, const QRectF &area, double t, const QPixmap &below,
        const QPixmap &self) const override;
};

} // namespace vantrel::ui::kit
