#pragma once

#include "colour/ColorScheme.h"
#include "ui/kit/TextStyle.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::panel {

// A label in a text role and a colour role of the theme, following it; a pixel size and a
// weight may override the role's.
class SupportText final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SupportText)

public:
    SupportText(const QString &text, kit::TextRole role, colour::Role colourRole, QWidget *parent = nullptr);

    void setColourRole(colour::Role role);
    void setPixelSize(double size);
    void setWeight(int weight);
    QColor shownColor() const;

private:
    void applyTheme();

    kit::TextRole m_role;
    colour::Role m_colourRole;
    std::optional<double> m_pixelSize;
    int m_weight = 0;
    kit::ThemeListener *m_listener = nullptr;
};

// One icon glyph centred in a square box, in a colour role or a fixed colour.
class SupportIcon final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SupportIcon)

public:
    SupportIcon(const QString &name, colour::Role colourRole, double iconSize, double boxSize,
        QWidget *parent = nullptr);

    void setIcon(const QString &name, colour::Role colourRole);
    void setColour(std::optional<QColor> colour);
    // The success green of the theme's brightness.
    void setSuccessTone(bool success);
    QString name() const { return m_name; }
    QColor shownColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    colour::Role m_colourRole;
    std::optional<QColor> m_colour;
    bool m_success = false;
    double m_iconSize;
    double m_boxSize;
    kit::ThemeListener *m_listener;
};

// A rounded panel in a colour role of the theme at an opacity.
class SupportSurface final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SupportSurface)

public:
    SupportSurface(colour::Role colourRole, double radius, double opacity = 1, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    colour::Role m_colourRole;
    double m_radius;
    double m_opacity;
    kit::ThemeListener *m_listener;
};

// Green of a success mark that reads on both light and dark surfaces.
QColor supportSuccessColour(bool dark);

} // namespace vantrel::ui::panel
