#pragma once

#include "ui/kit/TextStyle.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QTimer;

namespace vantrel::ui::kit {

class ThemeListener;

// A tooltip bubble over the window's content, above its anchor.
class TooltipBubble final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TooltipBubble)

public:
    TooltipBubble(const QString &message, QWidget *anchor);

    QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QString m_message;
    QPointer<QWidget> m_anchor;
};

// One line of text, cut with an ellipsis; when it is cut, a long press
// shows the full text in a tooltip above it.
class TooltipText final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TooltipText)

public:
    explicit TooltipText(
        const QString &text, std::optional<TextStyle> style = std::nullopt, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    // Whether the text is wider than the part, so the tooltip is offered.
    bool isCut() const;
    TooltipBubble *tooltip() const { return m_bubble; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tooltipShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TextStyle effectiveStyle() const;
    double textWidth() const;
    void showTooltip();

    QString m_text;
    std::optional<TextStyle> m_style;
    QTimer *m_longPress;
    QPointer<TooltipBubble> m_bubble;
    ThemeListener *m_listener;
};

} // namespace vantrel::ui::kit
