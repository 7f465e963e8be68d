#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QWidget>

namespace vantrel::ui::kit {

class ThemeListener;

// A hairline between groups of content, horizontal or vertical, with
// optional indents at its ends.
class Divider final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Divider)

public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    void setIndents(double leading, double trailing);
    DividerStyle style() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    double m_leading = 0;
    double m_trailing = 0;
    ThemeListener *m_listener;
};

} // namespace vantrel::ui::kit
