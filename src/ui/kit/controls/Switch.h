#pragma once

#include "ui/kit/controls/SelectionControl.h"

#include <QPointer>

class QVariantAnimation;

namespace vantrel::ui::kit {

// The on/off switch. A press flips it and reports the new value through
// toggled(bool); the handle slides and grows to its new place.
class Switch final : public SelectionControl {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Switch)

public:
    explicit Switch(const QString &accessibleName, QWidget *parent = nullptr);

    // Where the handle is drawn now, 0 (off) to 1 (on).
    double handlePosition() const { return m_position; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void slideTo(double target);

    double m_position = 0;
    QPointer<QVariantAnimation> m_slide;
};

} // namespace vantrel::ui::kit
