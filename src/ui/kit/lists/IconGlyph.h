#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {

class ThemeListener;

// One icon-font glyph as a widget of its own size, for rows and headers
// that lay icons out beside other widgets. Without a colour of its own it
// takes the theme's on-surface-variant.
class IconGlyph final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconGlyph)

public:
    explicit IconGlyph(const QString &name, double size = 24, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    void setColor(std::optional<QColor> colour);
    // Draw in the palette's text colour (a card's content colour).
    void setFollowsPalette(bool follows);
    QColor shownColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    double m_size;
    std::optional<QColor> m_colour;
    bool m_followsPalette = false;
    ThemeListener *m_listener;
};

} // namespace vantrel::ui::kit
