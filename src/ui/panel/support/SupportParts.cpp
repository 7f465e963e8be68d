#include "ui/panel/support/SupportParts.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::panel {

SupportText::SupportText(const QString &text, kit::TextRole role, colour::Role colourRole, QWidget *parent)
    : QLabel(text, parent)
    , m_role(role)
    , m_colourRole(colourRole)
{
    m_listener = new kit::ThemeListener(this, [this] { applyTheme(); });
    setWordWrap(true);
    applyTheme();
}

void SupportText::setColourRole(colour::Role role)
{
    m_colourRole = role;
    applyTheme();
}

void SupportText::setPixelSize(double size)
{
    m_pixelSize = size;
    applyTheme();
}

void SupportText::setWeight(int weight)
{
    m_weight = weight;
    applyTheme();
}

QColor SupportText::shownColor() const
{
    return m_listener->theme().color(m_colourRole);
}

void SupportText::applyTheme()
{
    if (m_listener == nullptr) {
        return;
    }
    kit::TextStyle style = m_listener->theme().text[m_role];
    if (m_pixelSize) {
        style.size = *m_pixelSize;
    }
    if (m_weight > 0) {
        style.weight = m_weight;
    }
    setFont(style.font());
    QPalette shades = palette();
    shades.setColor(QPalette::WindowText, shownColor());
    setPalette(shades);
    update();
}

SupportIcon::SupportIcon(
    const QString &name, colour::Role colourRole, double iconSize, double boxSize, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_colourRole(colourRole)
    , m_iconSize(iconSize)
    , m_boxSize(boxSize)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SupportIcon::setIcon(const QString &name, colour::Role colourRole)
{
    m_name = name;
    m_colourRole = colourRole;
    m_colour.reset();
    update();
}

void SupportIcon::setColour(std::optional<QColor> colour)
{
    m_colour = colour;
    update();
}

void SupportIcon::setSuccessTone(bool success)
{
    m_success = success;
    update();
}

QColor SupportIcon::shownColor() const
{
    if (m_success) {
        return supportSuccessColour(m_listener->theme().dark());
    }
    return m_colour.value_or(m_listener->theme().color(m_colourRole));
}

QSize SupportIcon::sizeHint() const
{
    const int side = int(std::ceil(m_boxSize));
    return {side, side};
}

void SupportIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, 0, m_iconSize, m_iconSize);
    box.moveCenter(QRectF(rect()).center());
    kit::paintIcon(painter, box, m_name, shownColor());
}

SupportSurface::SupportSurface(colour::Role colourRole, double radius, double opacity, QWidget *parent)
    : QWidget(parent)
    , m_colourRole(colourRole)
    , m_radius(radius)
    , m_opacity(opacity)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
}

void SupportSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_listener->theme().color(m_colourRole);
    fill.setAlphaF(float(fill.alphaF() * m_opacity));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(shape, fill);
}

QColor supportSuccessColour(bool dark)
{
    return dark ? QColor(0xFF81C784) : QColor(0xFF2E7D32);
}

} // namespace vantrel::ui::panel
