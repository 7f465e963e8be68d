#include "ui/panel/common/PanelLabel.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel::ui::panel {

PanelLabel::PanelLabel(kit::TextRole role, colour::Role colour, QWidget *parent)
    : QLabel(parent)
    , m_role(role)
    , m_colour(colour)
{
    setTextFormat(Qt::PlainText);
    // The listener reports once while it attaches, before it is stored.
    m_listener = new kit::ThemeListener(this, [this] { restyle(); });
    restyle();
}

void PanelLabel::setBold(bool bold)
{
    m_bold = bold;
    restyle();
}

void PanelLabel::setColourRole(colour::Role colour)
{
    m_colour = colour;
    m_fixed.reset();
    restyle();
}

void PanelLabel::setColour(std::optional<QColor> colour)
{
    m_fixed = std::move(colour);
    restyle();
}

void PanelLabel::setPointSize(std::optional<double> pixelSize)
{
    m_size = pixelSize;
    restyle();
}

void PanelLabel::setMediumWeight(bool medium)
{
    m_medium = medium;
    restyle();
}

void PanelLabel::setStruckOut(bool struck)
{
    m_struck = struck;
    restyle();
}

void PanelLabel::setOpacity(double opacity)
{
    m_opacity = opacity;
    restyle();
}

void PanelLabel::setElided(bool elided)
{
    m_elided = elided;
    setWordWrap(!elided && wordWrap());
    updateGeometry();
    update();
}

void PanelLabel::setWordsFit(bool fit)
{
    m_wordsFit = fit;
    setWordWrap(fit || wordWrap());
    restyle();
}

void PanelLabel::setText(const QString &text)
{
    QLabel::setText(text);
    if (m_wordsFit) {
        restyle();
    }
}

void PanelLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (!m_wordsFit || m_listener == nullptr) {
        return;
    }
    // Only the width decides, so a new height does not come back here with another font.
    const QFont font = fitted(styledFont());
    if (font != this->font()) {
        setFont(font);
        updateGeometry();
    }
}

QSize PanelLabel::minimumSizeHint() const
{
    if (!m_elided) {
        return QLabel::minimumSizeHint();
    }
    return {0, QLabel::minimumSizeHint().height()};
}

void PanelLabel::paintEvent(QPaintEvent *event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}

QFont PanelLabel::styledFont() const
{
    const kit::Theme &theme = m_listener->theme();
    QFont font = theme.text[m_role].font();
    if (m_size) {
        font.setPixelSize(static_cast<int>(std::lround(theme.ap(*m_size))));
    }
    if (m_bold) {
        font.setWeight(QFont::Bold);
    } else if (m_medium) {
        font.setWeight(QFont::Medium);
    }
    font.setStrikeOut(m_struck);
    return font;
}

QFont PanelLabel::fitted(QFont font) const
{
    const int room = contentsRect().width() - 2 * margin();
    if (!m_wordsFit || room <= 0) {
        return font;
    }
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString &word : text().split(u' ', Qt::SkipEmptyParts)) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    if (widest <= room) {
        return font;
    }
    const int size = QFontInfo(font).pixelSize();
    const int least = static_cast<int>(std::ceil(size * 0.7));
    font.setPixelSize(std::max(least, static_cast<int>(std::floor(size * room / widest))));
    return font;
}

void PanelLabel::restyle()
{
    if (m_listener == nullptr) {
        return;
    }
    setFont(fitted(styledFont()));
    const kit::Theme &theme = m_listener->theme();
    QColor colour = m_fixed.value_or(theme.color(m_colour));
    colour.setAlphaF(colour.alphaF() * m_opacity);
    QPalette shades = palette();
    shades.setColor(QPalette::WindowText, colour);
    setPalette(shades);
    updateGeometry();
}

PanelIcon::PanelIcon(const QString &name, colour::Role colour, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_colour(colour)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setFixedSize(size, size);
}

void PanelIcon::setIcon(const QString &name)
{
    m_name = name;
    update();
}

void PanelIcon::setIcon(const QString &name, colour::Role colour, double opacity)
{
    m_name = name;
    m_colour = colour;
    m_fixed.reset();
    m_opacity = opacity;
    update();
}

void PanelIcon::setColour(std::optional<QColor> colour)
{
    m_fixed = std::move(colour);
    update();
}

void PanelIcon::setColourRole(colour::Role colour)
{
    m_colour = colour;
    m_fixed.reset();
    update();
}

void PanelIcon::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void PanelIcon::setTurn(double halfTurns)
{
    m_turn = halfTurns;
    update();
}

void PanelIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = m_fixed.value_or(m_listener->theme().color(m_colour));
    colour.setAlphaF(colour.alphaF() * m_opacity);
    if (m_turn != 0) {
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(180.0 * m_turn);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    kit::paintIcon(painter, QRectF(rect()), m_name, colour);
}

} // namespace vantrel::ui::panel
