#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QPainter;
class QSvgRenderer;

namespace vantrel::ui::kit {

class ImageFileCache;

// Shows an image from the shared file cache at once and refreshes it from
// the network when the cached copy has expired. Until a file is known, or
// when it cannot be shown, the fallback shows. The cache must outlive the
// widget's lookups (the program keeps it for its whole run).
class ImageCacheWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageCacheWidget)

public:
    // The largest side of a picture that is decoded; an icon is far smaller.
    static constexpr int kMaxSide = 4096;

    ImageCacheWidget(const QString &url, ImageFileCache &cache, QWidget *fallback, QWidget *parent = nullptr);
    ~ImageCacheWidget() override;

    QString url() const { return m_url; }
    // The file shown now, empty while the fallback shows.
    QString shownFile() const { return m_file; }
    bool showsImage() const { return !m_image.isNull() || m_svg != nullptr; }
    // Draws the image fitted and centred in the box; nothing while none shows.
    void paintImage(QPainter &painter, const QRectF &box) const;

signals:
    void fileChanged(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<void> load(QPointer<ImageCacheWidget> self, ImageFileCache &cache, QString url);
    void showFile(const QString &path);

    QString m_url;
    QWidget *m_fallback;
    QString m_file;
    QImage m_image;
    std::unique_ptr<QSvgRenderer> m_svg;
};

} // namespace vantrel::ui::kit
