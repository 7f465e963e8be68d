#pragma once

#include "ui/kit/navigation/AnimationController.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace vantrel::ui::kit {

// Holds one child at an alignment and, when a child with another key takes
// its place, paints the change from pictures of the old and the new child;
// the new one goes live when the change ends. A child with the same key
// replaces the old one at once. The old child is hidden and deleted later,
// never under its own feet; handing in the current child does nothing.
class SwitcherBox : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitcherBox)

public:
    static constexpr motion::Duration kDuration {300};

    void setChild(QWidget *child, const QString &key);
    QWidget *child() const { return m_child; }
    QString key() const { return m_key; }
    bool isAnimating() const { return m_controller.isRunning(); }
    AnimationController &controller() { return m_controller; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    SwitcherBox(Qt::Alignment alignment, QWidget *parent);

    // One frame at progress t of the change (0 start, 1 end).
    virtual void paintChange(QPainter &painter, double t, const QPixmap &outgoing, QRectF outgoingBox,
        const QPixmap &incoming, QRectF incomingBox) const = 0;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect childBox(const QWidget *child) const;
    void onStatus();

    Qt::Alignment m_alignment;
    QPointer<QWidget> m_child;
    QString m_key;
    AnimationController m_controller;
    QPixmap m_outgoing;
    QRectF m_outgoingBox;
    QPixmap m_incoming;
};

// The fade-through switch for changing values: the old child fades out,
// then the new one fades in while growing to its size.
class FadeThroughBox final : public SwitcherBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FadeThroughBox)

public:
    explicit FadeThroughBox(
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, QWidget *parent = nullptr);

    // The part of the time the old child takes to fade out, and the scale
    // the new one starts from.
    static constexpr double kOutShare = 0.35;
    static constexpr double kStartScale = 0.92;

protected:
    void paintChange(QPainter &painter, double t, const QPixmap &outgoing, QRectF outgoingBox,
        const QPixmap &incoming, QRectF incomingBox) const override;
};

// The switch of the floating scroll-to-end buttons: each child turns,
// fades and scales in or out.
class FadeRotationScaleBox final : public SwitcherBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FadeRotationScaleBox)

public:
    explicit FadeRotationScaleBox(Qt::Alignment alignment = Qt::AlignCenter, QWidget *parent = nullptr);

protected:
    void paintChange(QPainter &painter, double t, const QPixmap &outgoing, QRectF outgoingBox,
        const QPixmap &incoming, QRectF incomingBox) const override;
};

} // namespace vantrel::ui::kit
