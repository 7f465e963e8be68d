#pragma once

#include "model/Enums.h"

#include <QAbstractButton>

namespace vantrel::ui::kit {
class StateLayer;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::shell {

// One destination of the home navigation: the page's icon over its title,
// the selected one on a rounded indicator. The sidebar's rail and the
// bottom bar share it; each place has its own sizes and colours. Focusable,
// so Tab reaches it and Space or Enter chooses it.
class NavigationDestination final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigationDestination)

public:
    enum class Place { rail, bar };

    NavigationDestination(Place place, model::PageLabel page, const QString &icon, QWidget *parent = nullptr);

    model::PageLabel page() const { return m_page; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool showsLabel() const { return m_showLabel; }
    void setShowLabel(bool show);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF indicatorBox() const;

    Place m_place;
    model::PageLabel m_page;
    QString m_icon;
    QString m_title;
    bool m_selected = false;
    bool m_showLabel = true;
    kit::ThemeListener *m_listener;
    kit::StateLayer *m_layer;
};

} // namespace vantrel::ui::shell
