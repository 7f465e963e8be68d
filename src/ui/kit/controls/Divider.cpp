/*
 * Paints a themed line centred across the widget and shortened by the indents at its ends. The
 * theme is read again at each paint and size request, and the listener only triggers a repaint.
 */
#include "ui/kit/controls/Divider.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/ThemeListener.h"

#include <QPainter>

#include <cmath>

namespace vantrel::ui::kit {

Divider::Divider(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
    , m_orientation(orientation)
    , m_listener(new ThemeListener(this, [this] { update(); }))
{
    // The accessible name comes from the translations through a setter callback.
    i18n::bindText(
        this, [](const i18n::AppLocalizations &l) { return l.divider(); },
        [this](const QString &text) { setAccessibleName(text); });
    if (orientation == Qt::Horizontal) {
        // Stretches along the line and stays fixed across it.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::setIndents(double leading, double trailing)
{
    m_leading = leading;
    m_trailing = trailing;
    // Indents change only the painted part, not the size hint, so a repaint is enough.
    update();
}

DividerStyle Divider::style() const
{
    return dividerStyle(m_listener->theme());
}

QSize Divider::sizeHint() const
{
    // Rounded up so that a fractional thickness is not clipped.
    const int thickness = static_cast<int>(std::ceil(style().thickness));
    return m_orientation == Qt::Horizontal ? QSize(1, thickness) : QSize(thickness, 1);
}

void Divider::paintEvent(QPaintEvent *)
{
    const DividerStyle style = this->style();
    QPainter painter(this);
    if (m_orientation == Qt::Horizontal) {
        // A thickness of 1 in a height of 9 starts at y = 4.
        painter.fillRect(QRectF(m_leading, (height() - style.thickness) / 2, width() - m_leading - m_trailing,
                             style.thickness),
            style.colour);
    } else {
        painter.fillRect(QRectF((width() - style.thickness) / 2, m_leading, style.thickness,
                             height() - m_leading - m_trailing),
            style.colour);
    }
}

} // namespace vantrel::ui::kit
