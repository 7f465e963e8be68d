#pragma once

#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace vantrel::ui::kit {

// The one frame of every dialog: a title, a content box whose size follows
// the window (it scrolls when taller than allowed) and a row of actions.
class CommonDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonDialog)

public:
    CommonDialog(const QString &title, QWidget *child, QList<QWidget *> actions = {},
        std::optional<QMarginsF> padding = std::nullopt, QWidget *parent = nullptr);

    // The content box for a window of this size: exactly min(300, W − 40)
    // wide, at most min(500, H − 40) high, never negative.
    static QSize contentBoxFor(QSize window);

    QWidget *child() const { return m_child; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QLabel *titleLabel() const { return m_title; }
    QList<QWidget *> actions() const { return m_actions; }
    void setActions(QList<QWidget *> actions);
    // Room between two actions (8 unless a dialog asks for less).
    void setActionSpacing(int spacing);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToWindow();
    void applyTheme();

    QLabel *m_title;
    QWidget *m_child;
    QScrollArea *m_scroll;
    QWidget *m_actionRow;
    QList<QWidget *> m_actions;
    std::optional<QMarginsF> m_padding;
    QPointer<QWidget> m_window;
};

} // namespace vantrel::ui::kit
