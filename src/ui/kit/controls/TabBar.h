#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace vantrel::ui::kit {

class StateLayer;
class ThemeListener;

// A row of tabs that scrolls sideways when it is wider than its place. The
// indicator slides to the chosen tab; Left, Right, Home and End move the
// choice, and the chosen tab is scrolled into view.
class TabBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabBar)

public:
    explicit TabBar(const QString &accessibleName, QWidget *parent = nullptr);

    void setTabs(const QStringList &labels);
    QStringList tabs() const { return m_labels; }
    int count() const { return static_cast<int>(m_labels.size()); }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    // The tab's place in the bar's contents (before scrolling).
    QRectF tabRect(int index) const;
    double scrollOffset() const { return m_offset; }
    double contentWidth() const;

    TabBarStyle style() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int tabAt(QPointF point) const;
    void setOffset(double offset);
    void ensureVisible(int index);
    void slideIndicator(int from, int to);

    QStringList m_labels;
    int m_current = -1;
    int m_hovered = -1;
    int m_pressed = -1;
    double m_offset = 0;
    // The indicator between two tabs while it slides, 0..1.
    int m_slideFrom = -1;
    double m_slide = 1;
    QPointer<QVariantAnimation> m_slideAnimation;
    ThemeListener *m_listener;
    StateLayer *m_layer;
};

} // namespace vantrel::ui::kit
