#pragma once

#include "colour/ColorScheme.h"
#include "ui/kit/TextStyle.h"

#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::panel {

// A plain-text label in a role of the theme's type scale and a colour role, restyled when the
// theme changes. Panel data (plan names, messages) is shown through it, never as markup.
class CommerceLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommerceLabel)

public:
    CommerceLabel(kit::TextRole role, colour::Role colour, QWidget *parent = nullptr);

    void setBold(bool bold);
    void setColourRole(colour::Role colour);
    void setStruckOut(bool struck);
    void setOpacity(double opacity);

private:
    void restyle();

    kit::TextRole m_role;
    colour::Role m_colour;
    bool m_bold = false;
    bool m_struck = false;
    double m_opacity = 1;
    kit::ThemeListener *m_listener = nullptr;
};

// A glyph of the icon font in a colour role.
class CommerceIcon final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommerceIcon)

public:
    CommerceIcon(const QString &name, colour::Role colour, int size, QWidget *parent = nullptr);

    void setIcon(const QString &name, colour::Role colour, double opacity = 1);
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    colour::Role m_colour;
    double m_opacity = 1;
    kit::ThemeListener *m_listener;
};

// The QR code of the text as black modules on white with a quiet zone of two modules, one pixel
// per module; a null image when the text cannot be encoded.
QImage renderQrCodeImage(const QString &text);

} // namespace vantrel::ui::panel
