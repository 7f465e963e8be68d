#include "ui/kit/navigation/FadeScaleEnterBox.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/TransitionLayer.h"

#include <QPainter>

namespace vantrel::ui::kit {

FadeScaleEnterBox::FadeScaleEnterBox(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_controller(this, kDuration, [this] { update(); })
{
    child->setParent(this);
    connect(&m_controller, &AnimationController::statusChanged, this, [this] {
        if (!m_controller.isRunning()) {
            m_shot = {};
            m_child->show();
            update();
        }
    });
}

double FadeScaleEnterBox::opacityAt(double a)
{
    return std::clamp(a / 0.3, 0.0, 1.0);
}

double FadeScaleEnterBox::scaleAt(double a)
{
    return 0.7 + 0.3 * motion::legacyDecelerate().valueForProgress(std::clamp(a, 0.0, 1.0));
}

QSize FadeScaleEnterBox::sizeHint() const
{
    return m_child->sizeHint();
}

void FadeScaleEnterBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_child->setGeometry(rect());
}

void FadeScaleEnterBox::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_played) {
        return;
    }
    m_played = true;
    m_child->setGeometry(rect());
    m_shot = TransitionLayer::snapshot(m_child);
    m_child->hide();
    m_controller.forward();
}

void FadeScaleEnterBox::paintEvent(QPaintEvent *)
{
    if (!m_controller.isRunning()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double a = motion::easeInOut().valueForProgress(m_controller.value());
    paintSnapshot(
        painter, m_shot, QPointF(0, 0), opacityAt(a), scaleAt(a), QPointF(width() / 2.0, height() / 2.0));
}

CommonExpandIcon::CommonExpandIcon(bool expand, QWidget *parent)
    : QWidget(parent)
    , m_expand(expand)
    , m_controller(this, kDuration, [this] { update(); })
{
    // Made already turned: nothing animates on creation.
    m_controller.setValue(expand ? 1.0 : 0.0);
    new ThemeListener(this, [this] { update(); });
}

void CommonExpandIcon::setExpand(bool expand)
{
    if (expand == m_expand) {
        return;
    }
    m_expand = expand;
    if (expand) {
        m_controller.forward();
    } else {
        m_controller.reverse();
    }
}

double CommonExpandIcon::turns() const
{
    return 0.5 * motion::legacy().valueForProgress(m_controller.value());
}

QSize CommonExpandIcon::sizeHint() const
{
    const int side = static_cast<int>(themeOf(this).ap(24));
    return {side, side};
}

void CommonExpandIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.translate(box.center());
    painter.rotate(360.0 * turns());
    painter.translate(-box.center());
    paintIcon(
        painter, box, QStringLiteral("expand_more"), themeOf(this).color(colour::Role::onSurfaceVariant));
}

} // namespace vantrel::ui::kit
