#pragma once

#include "panel/desktop/PanelImageCache.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace vantrel::ui::panel {

// Loads one panel image by URL through the panel's image cache: the file from the disk cache
// (downloaded on first use), decoded on a worker at the decode size. A URL that fails is evicted
// from the disk cache once, so the next attempt downloads it again. `ready` and `failed` come
// at most once per URL, after the change that caused them, and only while that URL is still the
// current one. While a decode runs, new decode sizes are merged: only the latest is decoded
// next, so a window being resized does not queue one decode per step.
class PanelImageLoader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelImageLoader)

public:
    enum class Status { empty, loading, ready, failed };

    explicit PanelImageLoader(vantrel::panel::PanelImageCache &cache, QObject *parent = nullptr);

    // Pixels to decode at; none keeps that side at the image's own size (or its aspect). With both
    // sides the picture keeps its shape and fills that box by the fit.
    void setDecodeSize(std::optional<int> width, std::optional<int> height);
    void setFit(vantrel::panel::ImageFit fit) { m_fit = fit; }
    // Used trimmed; the same URL again (blanks aside) changes nothing. Blank: nothing loads.
    void setUrl(const QString &url);
    QString url() const { return m_url; }
    Status status() const { return m_status; }
    const QImage &image() const { return m_image; }
    QString errorText() const { return m_error; }

signals:
    // The status or the image changed.
    void changed();
    void ready(const QString &url);
    void failed(const QString &url, const QString &error);

private:
    static QCoro::Task<void> load(QPointer<PanelImageLoader> loader, vantrel::panel::PanelImageCache &cache,
        quint64 generation, QString url, std::optional<int> width, std::optional<int> height,
        vantrel::panel::ImageFit fit);
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    void showOrLoad();
    // A decode of the current URL at an older size has ended: the latest size is decoded next.
    void loadLatest(std::optional<int> width, std::optional<int> height);
    void finishReady(QImage image);
    void finishFailed(const QString &error);
    void report(bool success);

    vantrel::panel::PanelImageCache &m_cache;
    std::optional<int> m_width;
    std::optional<int> m_height;
    vantrel::panel::ImageFit m_fit = vantrel::panel::ImageFit::contain;
    // A load of the current URL is under way (file or decode).
    bool m_loading = false;
    QString m_url;
    quint64 m_generation = 0;
    Status m_status = Status::empty;
    QImage m_image;
    QString m_error;
    // Per URL, cleared when the URL changes.
    QString m_reportedReady;
    QString m_reportedError;
    QString m_evicted;
};

} // namespace vantrel::ui::panel
