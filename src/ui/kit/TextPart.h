#pragma once

#include "ui/kit/TextStyle.h"

#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {

class ThemeListener;

// What the text parts share: the string, an optional style of their own
// (else the theme's running text) and a repaint when either changes.
class TextPart : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextPart)

public:
    void setText(const QString &text);
    QString text() const { return m_text; }

    // One line high at the least.
    QSize minimumSizeHint() const override;

protected:
    TextPart(const QString &text, std::optional<TextStyle> style, QWidget *parent);

    TextStyle effectiveStyle() const;

private:
    QString m_text;
    std::optional<TextStyle> m_style;
    ThemeListener *m_listener;
};

} // namespace vantrel::ui::kit
