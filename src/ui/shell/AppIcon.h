#pragma once

#include <QWidget>

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::shell {

// The framed application icon at the top of the sidebar: the client's mark
// inside a rounded square of the low surface-container colour with a faint
// outline.
class AppIcon final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppIcon)

public:
    explicit AppIcon(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The client's mark, drawn to fill the box.
    static void paintMark(QPainter &painter, const QRectF &box);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::shell
