/*
 * Draws an SVG asset in the current theme's colours. The placeholder colours are swapped as text
 * before the renderer parses the bytes, so a theme change means reading and parsing the file
 * again, not just repainting. reload() keeps a renderer only if the file opened and parsed;
 * paintEvent() takes a null renderer as the sign to draw the error icon.
 */
#include "ui/kit/states/ThemeAwareSvg.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace vantrel::ui::kit {

using colour::Role;

// Two digits per channel, padded with zeros: red 0, green 128, blue 255 gives "#0080ff".
QString svgColorHex(QColor colour)
{
    return QStringLiteral("#%1%2%3")
        .arg(colour.red(), 2, 16, QLatin1Char('0'))
        .arg(colour.green(), 2, 16, QLatin1Char('0'))
        .arg(colour.blue(), 2, 16, QLatin1Char('0'));
}

QByteArray themedSvg(QByteArray svg, const Theme &theme)
{
    const std::pair<const char *, Role> swaps[] = {
        {"#E8DEF8", Role::surfaceContainerHigh},
        {"#6750A4", Role::primary},
        {"#FDF7FF", Role::surface},
        {"#C4C7C5", Role::outlineVariant},
    };
    // The match is case-sensitive and the new colours are in lower case, so a colour just written
    // is not taken for a later placeholder.
    for (const auto &[literal, role] : swaps) {
        svg.replace(QByteArray(literal), svgColorHex(theme.color(role)).toLatin1());
    }
    return svg;
}

ThemeAwareSvg::ThemeAwareSvg(const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_listener = new ThemeListener(this, [this] { reload(); });
    reload();
}

ThemeAwareSvg::~ThemeAwareSvg() = default;

bool ThemeAwareSvg::isLoaded() const
{
    return m_renderer != nullptr;
}

void ThemeAwareSvg::reload()
{
    // m_listener is null until the ThemeListener constructor has returned; a call made before then
    // has no theme to read.
    if (m_listener == nullptr) {
        return;
    }
    // Read afresh each time, so a new theme always starts from the
    // placeholders rather than from the last theme's colours.
    m_renderer.reset();
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        auto renderer = std::make_unique<QSvgRenderer>(themedSvg(file.readAll(), m_listener->theme()));
        if (renderer->isValid()) {
            renderer->setAspectRatioMode(Qt::KeepAspectRatio);
            m_renderer = std::move(renderer);
        }
    }
    update();
}

void ThemeAwareSvg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A widget of 300 by 200 puts the box at x 50, y 0.
    const QRectF box((width() - kSide) / 2.0, (height() - kSide) / 2.0, kSide, kSide);
    if (m_renderer) {
        m_renderer->render(&painter, box);
        return;
    }
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    const double icon = 48;
    paintIcon(painter, QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon),
        QStringLiteral("error"), theme.color(Role::onSurfaceVariant));
}

} // namespace vantrel::ui::kit
