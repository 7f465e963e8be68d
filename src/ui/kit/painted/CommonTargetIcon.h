#pragma once

#include "ui/kit/Theme.h"
#include "ui/kit/controls/ButtonBase.h"

#include <QColor>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace vantrel::ui::kit {

class ImageFileCache;
class ImageCacheWidget;

// The picture of a proxy group: an embedded Base64 image, an image from
// the network through the file cache, or the kit's drawn target icon when
// there is none or it cannot be shown.
class CommonTargetIcon final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonTargetIcon)

public:
    enum class Source { defaultIcon, embedded, network };

    // An empty `src` never touches the cache.
    CommonTargetIcon(const QString &src, double size, ImageFileCache &cache, QWidget *parent = nullptr);

    Source source() const { return m_source; }
    ImageCacheWidget *networkImage() const { return m_network; }
    bool showsEmbeddedImage() const { return !m_embedded.isNull(); }

    QSize sizeHint() const override;

    // Draws what the icon shows now into a box of another widget (a painted
    // list keeps its icons unshown and draws them this way); the drawn target
    // takes the given colour.
    void paintAt(QPainter &painter, const QRectF &box, QColor defaultColour) const;

signals:
    // What the icon shows has changed (a picture arrived from the network).
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    Source m_source = Source::defaultIcon;
    QImage m_embedded;
    ImageCacheWidget *m_network = nullptr;
};

// The bytes after the first "base64," of a data text, decoded strictly;
// nothing when there is no such part, it is empty or it does not decode.
std::optional<QByteArray> base64Payload(const QString &src);

// The kit's drawn target icon as a widget, in the theme's on-surface colour.
QWidget *makeDefaultTargetIcon(QWidget *parent = nullptr);

// The look of square icon buttons steered by keyboard or remote focus: a
// strong primary plate while focused, so the focus reads from across a room.
struct RemoteFocusableIconButtonStyle {
    double edge = 0;
    double radius = 0;
    QColor background;
    QColor focusedBackground;
    QColor disabledBackground;
    QColor foreground;
    QColor focusedForeground;
    QColor disabledForeground;
    // Hover and press feedback.
    QColor overlay;
    QColor border;
    double borderWidth = 1;
    QColor focusedBorder;
    double focusedBorderWidth = 3;
};

RemoteFocusableIconButtonStyle remoteFocusableIconButtonStyle(const Theme &theme, double radius, double edge);

// A square icon button in that look: `edge` by `edge`, the corners of `radius`, the accessible
// name standing in for the label it does not show.
class RemoteFocusableIconButton final : public ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteFocusableIconButton)

public:
    RemoteFocusableIconButton(const QString &iconName, double radius, double edge, QWidget *parent = nullptr);

    // The look in the theme of the moment.
    RemoteFocusableIconButtonStyle remoteStyle() const;
    // Focused as the look means it: reached by the keyboard, not merely clicked.
    bool showsFocus() const;
    ButtonStyle style() const override;

protected:
    bool showsLabel() const override { return false; }

private:
    double m_radius;
    double m_edge;
};

} // namespace vantrel::ui::kit
