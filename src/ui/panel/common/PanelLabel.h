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
    // Wrapped text whose words stay whole: a word wider than the label shrinks the text, to 70 %
    // of its size at the least, rather than being cut at both edges.
    void setWordsFit(bool fit);
    // QLabel's, and a label that fits its words fits them again to the new text. Texts reach it
    // through this type (the language binding included), so hiding the base's is enough.
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QSize minimumSizeHint() const override;

private:
    void restyle();
    QFont styledFont() const;
    // The styled font made smaller while the widest word does not fit the width.
    QFont fitted(QFont font) const;

    kit::TextRole m_role;
    colour::Role m_colour;
    std::optional<QColor> m_fixed;
    std::optional<double> m_size;
    bool m_bold = false;
    bool m_medium = false;
    bool m_struck = false;
    bool m_elided = false;
    bool m_wordsFit = false;
    double m_opacity = 1;
    kit::ThemeListener *m_listener = nullptr;
};

// A glyph of the icon font in a colour role (or a fixed colour), painted rather than set as a
// label's text, so no text style of the theme can turn it back into its name.
class PanelIcon final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelIcon)

public:
    PanelIcon(const QString &name, colour::Role colour, int size, QWidget *parent = nullptr);

    void setIcon(const QString &name);
    void setIcon(const QString &name, colour::Role colour, double opacity = 1);
    void setColour(std::optional<QColor> colour);
    void setColourRole(colour::Role colour);
    void setOpacity(double opacity);
    // Turns the glyph by this many half turns (0 to 1).
    void setTurn(double halfTurns);
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    colour::Role m_colour;
    std::optional<QColor> m_fixed;
    double m_opacity = 1;
    double m_turn = 0;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::panel
