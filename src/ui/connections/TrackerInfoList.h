#pragma once

#include <QListView>

namespace vantrel::ui::connections {

class TrackerInfoDelegate;
class TrackerInfoModel;

// The list of connections or requests: painted rows over the model, taps
// on a row's chips, on its close button and on the row itself, and the
// keyboard (arrows and page keys move, Enter opens, Delete closes).
class TrackerInfoList final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrackerInfoList)

public:
    TrackerInfoList(TrackerInfoModel *model, TrackerInfoDelegate *delegate, QWidget *parent = nullptr);

    TrackerInfoModel *trackerModel() const { return m_model; }
    TrackerInfoDelegate *trackerDelegate() const { return m_delegate; }

signals:
    void keywordClicked(const QString &keyword);
    void closeClicked(const QString &id);
    void opened(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    TrackerInfoModel *m_model;
    TrackerInfoDelegate *m_delegate;
    QPersistentModelIndex m_pressed;
};

} // namespace vantrel::ui::connections
