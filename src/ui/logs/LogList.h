#pragma once

#include <QListView>

namespace vantrel::ui::logs {

class LogItem;
class LogModel;

// The list of log lines: painted rows of varying height; a tap on a row's
// level chip reports the level's name.
class LogList final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogList)

public:
    explicit LogList(QWidget *parent = nullptr);

    LogModel *logModel() const { return m_model; }
    LogItem *logItem() const { return m_item; }

signals:
    void keywordClicked(const QString &keyword);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LogModel *m_model;
    LogItem *m_item;
};

} // namespace vantrel::ui::logs
