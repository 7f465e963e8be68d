#pragma once

#include "ui/kit/TextPart.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QTimer;

namespace vantrel::ui::kit {

// A tooltip bubble over the window's content, above its anchor. It goes
// with its anchor: hidden when the anchor hides or leaves the window, and
// deleted (later) when the anchor is destroyed.
class TooltipBubble final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TooltipBubble)

public:
    TooltipBubble(const QString &message, QWidget *anchor);

    QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void dismiss();

    QString m_message;
    QPointer<QWidget> m_anchor;
};

// One line of text, cut with an ellipsis; when it is cut, a long press
// shows the full text in a tooltip above it.
class TooltipText final : public TextPart {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TooltipText)

public:
    explicit TooltipText(
        const QString &text, std::optional<TextStyle> style = std::nullopt, QWidget *parent = nullptr);

    // Whether the text is wider than the part, so the tooltip is offered.
    bool isCut() const;
    TooltipBubble *tooltip() const { return m_bubble; }

    QSize sizeHint() const override;

signals:
    void tooltipShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double textWidth() const;
    void endLongPress();
    void showTooltip();

    QTimer *m_longPress;
    QPointer<TooltipBubble> m_bubble;
};

} // namespace vantrel::ui::kit
