#pragma once

#include "ui/panel/common/PanelImageLoader.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel::ui::panel {

// The fit is the decode's too: a picture decoded for a box keeps its shape in it.
using PanelImageFit = vantrel::panel::ImageFit;

// An image the panel names by URL, from the panel's image cache: a placeholder while it loads,
// an error part when it cannot be had, else the picture fitted into the widget.
class PanelCachedImage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelCachedImage)

public:
    using PlaceholderBuilder = std::function<QWidget *(QWidget *parent)>;
    using ErrorBuilder = std::function<QWidget *(QWidget *parent, const QString &error)>;

    struct Options {
        PanelImageFit fit = PanelImageFit::contain;
        // Clip to the largest circle in the widget (round logos).
        bool circle = false;
        // Decode size in pixels; none keeps the image's own.
        std::optional<int> cacheWidth;
        std::optional<int> cacheHeight;
        // Smooth scaling; off for large backgrounds that move.
        bool smooth = true;
        // Keep showing the old picture while a new URL loads.
        bool gapless = false;
        // Shown while loading and when the URL is blank; none draws nothing.
        PlaceholderBuilder placeholder;
        ErrorBuilder error;
    };

    PanelCachedImage(vantrel::panel::PanelImageCache &cache, Options options, QWidget *parent = nullptr);

    void setUrl(const QString &url);
    // A new decode size decodes the shown URL again; with `gapless` the old picture stays until then.
    void setDecodeSize(std::optional<int> width, std::optional<int> height);
    QString url() const { return m_loader->url(); }
    PanelImageLoader &loader() { return *m_loader; }
    // What the widget shows now.
    bool showsImage() const { return !m_shown.isNull(); }
    QWidget *placeholderWidget() const { return m_placeholder; }
    QWidget *errorWidget() const { return m_errorWidget; }

signals:
    void ready(const QString &url);
    void failed(const QString &url, const QString &error);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void showPart(QWidget *part);

    Options m_options;
    PanelImageLoader *m_loader;
    QImage m_shown;
    QPixmap m_scaled;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_errorWidget;
};

} // namespace vantrel::ui::panel
