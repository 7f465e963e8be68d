#include "ui/kit/page/SmallParts.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::kit {

namespace {

constexpr int kFloatMargin = 16;

QVBoxLayout *fillWith(QWidget *owner, QWidget *child, int margin = 0)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    layout->addWidget(child);
    return layout;
}

// Paints the source through the grey matrix.
class GreyMatrixEffect final : public QGraphicsEffect {
public:
    explicit GreyMatrixEffect(QObject *parent)
        : QGraphicsEffect(parent)
    {
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull()) {
            return;
        }
        const QImage grey = disabledMaskImage(source.toImage());
        const QTransform saved = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, grey);
        painter->setWorldTransform(saved);
    }
};

} // namespace

FloatLayout::FloatLayout(QWidget *floatingWidget, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_floating(floatingWidget)
{
    fillWith(this, child);
    m_floating->setParent(this);
    m_floating->raise();
}

void FloatLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize size = m_floating->sizeHint();
    m_floating->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
    m_floating->raise();
}

FloatWrapper::FloatWrapper(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    fillWith(this, child, kFloatMargin);
}

QRgb disabledMaskPixel(QRgb pixel)
{
    const double grey = 0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel) + 30;
    const int value = std::clamp(static_cast<int>(std::lround(grey)), 0, 255);
    return qRgba(value, value, value, qAlpha(pixel));
}

QImage disabledMaskImage(QImage image)
{
    // Straight alpha, so the matrix sees the colour and not its premultiple.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = disabledMaskPixel(line[x]);
        }
    }
    return image;
}

DisabledMask::DisabledMask(QWidget *child, bool disabled, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    fillWith(this, child);
    setDisabled(disabled);
}

void DisabledMask::setDisabled(bool disabled)
{
    if (m_disabled == disabled && (m_child->graphicsEffect() != nullptr) == disabled) {
        return;
    }
    m_disabled = disabled;
    // The effect is set on the content, which itself is never replaced.
    m_child->setGraphicsEffect(disabled ? new GreyMatrixEffect(m_child) : nullptr);
}

ActivateBox::ActivateBox(QWidget *child, bool active, QWidget *parent)
    : QWidget(parent)
    , m_shield(new QWidget(this))
{
    fillWith(this, child);
    // An empty widget over the content takes the pointer while inactive.
    m_shield->setObjectName(QStringLiteral("pointerShield"));
    setActive(active);
}

void ActivateBox::setActive(bool active)
{
    m_active = active;
    m_shield->setVisible(!active);
    m_shield->raise();
}

void ActivateBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_shield->setGeometry(rect());
}

} // namespace vantrel::ui::kit
