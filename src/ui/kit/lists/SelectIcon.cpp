#include "ui/kit/lists/SelectIcon.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace vantrel::ui::kit {

namespace {

constexpr double kCheckSize = 16;
constexpr double kCheckInset = 4;

QColor mixColours(QColor from, QColor to, double t)
{
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
        static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
        static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t),
        static_cast<float>(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

} // namespace

SelectIcon::SelectIcon(QWidget *parent)
    : QWidget(parent)
{
    m_listener = new ThemeListener(this, [this] {
        if (m_listener == nullptr) {
            return;
        }
        const QColor from = m_fill;
        const QColor to = target();
        m_check = m_listener->theme().color(colour::Role::primary);
        if (m_animation) {
            m_animation->stop();
        }
        m_animation = motion::animate(this, motion::short4, motion::linear(), [this, from, to](double t) {
            m_fill = mixColours(from, to, t);
            update();
        });
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fill = target();
    m_check = m_listener->theme().color(colour::Role::primary);
}

QColor SelectIcon::target() const
{
    return m_listener->theme().color(colour::Role::inversePrimary);
}

QSize SelectIcon::sizeHint() const
{
    const int side = static_cast<int>(kCheckSize + 2 * kCheckInset);
    return {side, side};
}

void SelectIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The disc keeps its own size, centred in whatever it is laid over.
    const double side = std::min({static_cast<double>(sizeHint().width()), static_cast<double>(width()),
        static_cast<double>(height())});
    const QRectF disc((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawEllipse(disc);
    paintIcon(painter, disc.adjusted(kCheckInset, kCheckInset, -kCheckInset, -kCheckInset),
        QStringLiteral("check"), m_check);
}

} // namespace vantrel::ui::kit
