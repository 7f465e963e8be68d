#pragma once

#include "colour/SystemColours.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {

class CommonCard;
class ThemeListener;
class ThemeOverride;

// Shows its child with the ambient theme's brightness and text but the
// colour scheme grown from `primaryColor`, whatever colour the user has
// chosen for the window. With no colour the seed is the system's, as the
// window takes it from `system`: its palette's primary for the brightness,
// else its accent; then `system` must hold the accent read at start-up
// (std::logic_error otherwise).
class PrimaryColorBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrimaryColorBox)

public:
    PrimaryColorBox(std::optional<QColor> primaryColor, QWidget *child, QWidget *parent = nullptr,
        colour::SystemColourState system = {});

    QWidget *child() const { return m_child; }
    const ThemeOverride &themeOverride() const { return *m_override; }

private:
    void rebuild();

    std::optional<QColor> m_primaryColor;
    colour::SystemColourState m_system;
    QWidget *m_child;
    // The override sits on this inner frame, not on the box: the box reads
    // the ambient theme the scheme is grown from, so it must stay outside.
    QWidget *m_themed;
    ThemeOverride *m_override;
    ThemeListener *m_listener = nullptr;
};

// The round preview of a colour scheme on the theme screen: left half
// primary, right half secondary over tertiary, on a selectable plain card,
// all in the previewed scheme. With no colour given it stands for the
// system's colour, grown from `system` as the window's theme is, and says
// so with an eyedropper mark.
class ColorSchemeBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColorSchemeBox)

public:
    static constexpr double kSwatch = 72;
    static constexpr double kPadding = 8;

    ColorSchemeBox(std::optional<QColor> primaryColor, bool isSelected, QWidget *parent = nullptr,
        colour::SystemColourState system = {});

    void setSelected(bool selected);
    bool isSelected() const;
    // A box of another edge than the theme screen's: the swatch shrinks or
    // grows with it, the padding stays.
    void setEdge(int edge);
    // The swatch widget, whose theme is the previewed scheme.
    QWidget *swatch() const { return m_swatch; }
    CommonCard *card() const { return m_card; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

signals:
    // A press on the card; the owner decides the selection.
    void pressed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_swatch;
    CommonCard *m_card;
    PrimaryColorBox *m_box;
};

} // namespace vantrel::ui::kit
