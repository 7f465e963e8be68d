/*
 * Sorts an image text once, at construction, into one of three cases: empty, holding a base64 part
 * that decodes, or anything else, which goes to the image cache. The drawn target and the network
 * picture are shown by child widgets, while an embedded picture is painted by the icon itself. The
 * same state can also be drawn into another widget's painter, without the children being shown.
 * The rest turns the theme into the look of a square icon button whose colours and border switch
 * on visible focus.
 */
#include "ui/kit/painted/CommonTargetIcon.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/StateLayer.h"
#include "ui/kit/painted/ImageCacheWidget.h"

#include <QPainter>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

// Holds no colour of its own: the listener's callback only schedules a repaint, and the colour is
// looked up in the theme while painting.
class DefaultTargetIcon final : public QWidget {
public:
    explicit DefaultTargetIcon(QWidget *parent)
        : QWidget(parent)
        , m_listener(new ThemeListener(this, [this] { update(); }))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The target stays square in an oblong widget: 40 by 24 gives a box of 24, centred with 8
        // free on the left and right.
        const double side = std::min(width(), height());
        QRectF box(0, 0, side, side);
        box.moveCenter(QRectF(rect()).center());
        paintDefaultTargetIcon(painter, box, m_listener->theme().color(colour::Role::onSurface));
    }

private:
    ThemeListener *m_listener;
};

} // namespace

std::optional<QByteArray> base64Payload(const QString &src)
{
    static const QLatin1String marker("base64,");
    // The text before the marker is not examined, so the declared media type plays no part:
    // "data:image/png;base64,QUJD" gives the bytes "ABC".
    const qsizetype at = src.indexOf(marker);
    if (at < 0) {
        return std::nullopt;
    }
    const QByteArray part = src.mid(at + marker.size()).toLatin1();
    // An empty part would decode successfully to no bytes, so it has to be turned away before
    // decoding.
    if (part.isEmpty()) {
        return std::nullopt;
    }
    // By default Qt skips characters outside the alphabet; with this option a single stray one,
    // even a line break, fails the whole text.
    auto decoded = QByteArray::fromBase64Encoding(part, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

QWidget *makeDefaultTargetIcon(QWidget *parent)
{
    return new DefaultTargetIcon(parent);
}

CommonTargetIcon::CommonTargetIcon(const QString &src, double size, ImageFileCache &cache, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    // Rounded up so that a fractional size is not cut off: 23.2 gives a side of 24.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    QWidget *shown = nullptr;
    if (src.isEmpty()) {
        shown = makeDefaultTargetIcon(this);
    } else if (const std::optional<QByteArray> bytes = base64Payload(src)) {
        // Set before the bytes are tried as an image, so source() reports embedded even when the
        // drawn target stands in; showsEmbeddedImage() tells the two apart.
        m_source = Source::embedded;
        m_embedded = QImage::fromData(*bytes);
        if (m_embedded.isNull()) {
            shown = makeDefaultTargetIcon(this);
        }
    } else {
        m_source = Source::network;
        m_network = new ImageCacheWidget(src, cache, makeDefaultTargetIcon(), this);
        // Only this case can change after construction; the other two are settled here.
        connect(m_network, &ImageCacheWidget::fileChanged, this, &CommonTargetIcon::changed);
        shown = m_network;
    }
    // Null only when an embedded image decoded, which paintEvent draws. Setting the geometry once
    // is enough because the widget's size is fixed.
    if (shown != nullptr) {
        shown->setGeometry(rect());
    }
}

QSize CommonTargetIcon::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void CommonTargetIcon::paintEvent(QPaintEvent *)
{
    // Without an embedded image a child fills the widget and does the painting.
    if (m_embedded.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the proportions and also enlarges small images: 200 by 100 in a 24 by 24 widget
    // becomes 24 by 12, centred.
    const QSize drawn = m_embedded.size().scaled(size(), Qt::KeepAspectRatio);
    QRect box(QPoint(0, 0), drawn);
    box.moveCenter(rect().center());
    painter.drawImage(box, m_embedded);
}

void CommonTargetIcon::paintAt(QPainter &painter, const QRectF &box, QColor defaultColour) const
{
    if (!m_embedded.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF drawn = QSizeF(m_embedded.size());
        drawn.scale(box.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), drawn);
        target.moveCenter(box.center());
        painter.drawImage(target, m_embedded);
        painter.restore();
        return;
    }
    // Until the network picture can be shown, control falls through to the drawn target.
    if (m_network != nullptr && m_network->showsImage()) {
        m_network->paintImage(painter, box);
        return;
    }
    paintDefaultTargetIcon(painter, box, defaultColour);
}

RemoteFocusableIconButtonStyle remoteFocusableIconButtonStyle(const Theme &theme, double radius, double edge)
{
    RemoteFocusableIconButtonStyle style;
    style.edge = edge;
    style.radius = radius;
    style.background = theme.color(colour::Role::surfaceContainerLow);
    style.focusedBackground = theme.color(colour::Role::primary);
    style.disabledBackground = theme.color(colour::Role::surfaceContainer);
    style.foreground = theme.color(colour::Role::onSurface);
    style.focusedForeground = theme.color(colour::Role::onPrimary);
    style.disabledForeground = theme.color(colour::Role::onSurfaceVariant);
    style.overlay = theme.color(colour::Role::primary);
    // The strength travels in the overlay's alpha; style() later splits it from the colour.
    style.overlay.setAlphaF(0.12F);
    style.border = theme.color(colour::Role::outlineVariant);
    style.focusedBorder = theme.color(colour::Role::primary);
    return style;
}

RemoteFocusableIconButton::RemoteFocusableIconButton(
    const QString &iconName, double radius, double edge, QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
    , m_radius(radius)
    , m_edge(edge)
{
    setIconName(iconName);
    const int side = static_cast<int>(std::lround(edge));
    setFixedSize(side, side);
}

RemoteFocusableIconButtonStyle RemoteFocusableIconButton::remoteStyle() const
{
    return remoteFocusableIconButtonStyle(theme(), m_radius, m_edge);
}

bool RemoteFocusableIconButton::showsFocus() const
{
    return stateLayer().focusVisible();
}

ButtonStyle RemoteFocusableIconButton::style() const
{
    const RemoteFocusableIconButtonStyle remote = remoteStyle();
    const bool focused = showsFocus();
    ButtonStyle style = iconButtonStyle(theme(), IconButtonKind::standard);
    style.height = remote.edge;
    style.width = remote.edge;
    // Centres the icon: an edge of 40 with an icon of 24 leaves 8 on each side, and an icon larger
    // than the edge gets 0.
    style.padding = std::max(0.0, (remote.edge - style.iconSize) / 2);
    style.iconPadding = style.padding;
    style.radius = remote.radius;
    style.container = focused ? remote.focusedBackground : remote.background;
    style.content = focused ? remote.focusedForeground : remote.foreground;
    style.selectedContainer = QColor();
    style.selectedContent = QColor();
    style.disabledContainer = remote.disabledBackground;
    style.disabledContent = remote.disabledForeground;
    style.outline = focused ? remote.focusedBorder : remote.border;
    style.outlineWidth = focused ? remote.focusedBorderWidth : remote.borderWidth;
    style.disabledOutline = remote.border;
    style.activeOutline = QColor();
    style.activeOutlineWidth = 0;
    // The primary plate shows the focus; no ring is drawn around it.
    style.focusRing = Qt::transparent;
    // Hover and press lay the overlay's colour at its own strength.
    style.stateLayer = QColor(remote.overlay.rgb());
    // rgb() drops the alpha, so the 0.12 is carried by these strengths alone.
    style.states.hover = remote.overlay.alphaF();
    style.states.press = remote.overlay.alphaF();
    style.states.focus = remote.overlay.alphaF();
    return style;
}

} // namespace vantrel::ui::kit
