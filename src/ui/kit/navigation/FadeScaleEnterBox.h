#pragma once

#include "ui/kit/navigation/AnimationController.h"

#include <QPixmap>
#include <QWidget>

namespace vantrel::ui::kit {

// Plays a fade-and-grow entrance once, the first time it is shown.
class FadeScaleEnterBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FadeScaleEnterBox)

public:
    static constexpr motion::Duration kDuration {300};

    explicit FadeScaleEnterBox(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool isAnimating() const { return m_controller.isRunning(); }
    AnimationController &controller() { return m_controller; }

    // Opacity and scale of the child at a = ease-in-out(t).
    static double opacityAt(double a);
    static double scaleAt(double a);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    AnimationController m_controller;
    QPixmap m_shot;
    bool m_played = false;
};

// The expand chevron: it turns half a turn while `expand` is true.
class CommonExpandIcon final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonExpandIcon)

public:
    static constexpr motion::Duration kDuration {200};

    explicit CommonExpandIcon(bool expand, QWidget *parent = nullptr);

    void setExpand(bool expand);
    bool expand() const { return m_expand; }
    // Turns, 0 to 0.5.
    double turns() const;
    AnimationController &controller() { return m_controller; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expand;
    AnimationController m_controller;
};

} // namespace vantrel::ui::kit
