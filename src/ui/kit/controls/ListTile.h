#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QAbstractButton>
#include <QPointer>

namespace vantrel::ui::kit {

class StateLayer;
class ThemeListener;

// A row of a settings list: an optional leading icon, a title, an optional
// subtitle and an optional trailing widget (a switch, a value, a chevron).
// The whole row presses like a button.
class ListTile final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListTile)

public:
    explicit ListTile(const QString &title, QWidget *parent = nullptr);

    QString title() const { return text(); }
    void setSubtitle(const QString &subtitle);
    QString subtitle() const { return m_subtitle; }
    void setLeadingIcon(const QString &iconName);
    // The tile takes the widget as its child and places it at the end.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    ListTileStyle style() const;
    const StateLayer &stateLayer() const { return *m_layer; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void placeTrailing();

    QString m_subtitle;
    QString m_leading;
    QPointer<QWidget> m_trailing;
    bool m_selected = false;
    ThemeListener *m_listener;
    StateLayer *m_layer;
};

} // namespace vantrel::ui::kit
