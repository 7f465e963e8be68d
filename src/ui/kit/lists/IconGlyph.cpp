#include "ui/kit/lists/IconGlyph.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QPainter>

#include <cmath>

namespace vantrel::ui::kit {

IconGlyph::IconGlyph(const QString &name, double size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_listener(new ThemeListener(this, [this] { update(); }))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconGlyph::setName(const QString &name)
{
    m_name = name;
    update();
}

void IconGlyph::setColor(std::optional<QColor> colour)
{
    m_colour = colour;
    update();
}

void IconGlyph::setFollowsPalette(bool follows)
{
    m_followsPalette = follows;
    update();
}

QColor IconGlyph::shownColor() const
{
    if (m_followsPalette) {
        return palette().color(QPalette::WindowText);
    }
    return m_colour ? *m_colour : m_listener->theme().color(colour::Role::onSurfaceVariant);
}

QSize IconGlyph::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void IconGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paintIcon(painter, box, m_name, shownColor());
}

} // namespace vantrel::ui::kit
