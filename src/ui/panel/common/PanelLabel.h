#pragma once

#include "colour/ColorScheme.h"
#include "ui/kit/TextStyle.h"

#include <QColor>
#include <QLabel>

#include <optional>

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::panel {

// A plain-text label in a role of the theme's type scale and a colour role, restyled when the
// theme changes. Panel data (plan names, messages) is shown through it, never as markup.
class PanelLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelLabel)

public:
    PanelLabel(kit::TextRole role, colour::Role colour, QWidget *parent = nullptr);

    void setBold(bool bold);
    void setColourRole(colour::Role colour);
    // A fixed colour in place of the role.
    void setColour(std::optional<QColor> colour);
    void setPointSize(std::optional<double> pixelSize);
    void setMediumWeight(bool medium);
    void setStruckOut(bool struck);
    void setOpacity(double opacity);
    // One line cut with an ellipsis at the end.
    void setElided(bool elided);

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize minimumSizeHint() const override;

private:
    void restyle();

    kit::TextRole m_role;
    colour::Role m_colour;
    std::optional<QColor> m_fixed;
    std::optional<double> m_size;
    bool m_bold = false;
    bool m_medium = false;
    bool m_struck = false;
    bool m_elided = false;
    double m_opacity = 1;
    kit::ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::panel
