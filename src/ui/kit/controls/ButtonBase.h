#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QAbstractButton>
#include <QAccessible>

namespace vantrel::ui::kit {

class CircularProgress;
class StateLayer;
class ThemeListener;

// What every painted button shares: a rounded container, an optional icon
// and label, the state layer and ripple, a focus ring, the disabled look and
// Enter as well as Space to press. Each kind only chooses its style.
class ButtonBase : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ButtonBase)

public:
    // The icon font name shown before the label (or alone).
    void setIconName(const QString &name);
    QString iconName() const { return m_iconName; }
    // While busy, a small turning indicator takes the icon's place; the
    // label stays where it was.
    void setBusy(bool busy);
    bool isBusy() const;
    CircularProgress *busyIndicator() const { return m_busy; }

    // The style as painted now, after any compact theme above it.
    virtual ButtonStyle style() const = 0;
    const StateLayer &stateLayer() const { return *m_layer; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The role is set before anything can ask for the accessible object,
    // which Qt caches on first use.
    ButtonBase(QWidget *parent, QAccessible::Role role);

    const Theme &theme() const;
    // The icon drawn now; a selected filter chip swaps in its check mark.
    virtual QString shownIcon() const { return m_iconName; }
    virtual bool showsLabel() const { return true; }

    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Where the icon is drawn in the button as it is now, label and all.
    QRectF iconBox(const ButtonStyle &style) const;
    // Puts the indicator over the icon's place; it is a child widget, so it
    // has its place before the button is first painted.
    void placeBusy();

    QString m_iconName;
    CircularProgress *m_busy = nullptr;
    ThemeListener *m_listener;
    StateLayer *m_layer;
};

} // namespace vantrel::ui::kit
