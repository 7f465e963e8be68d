#pragma once

#include "ui/kit/TextStyle.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel::ui::kit {
class TextPart;
class ThemeListener;
struct Theme;
} // namespace vantrel::ui::kit

namespace vantrel::ui::dashboard {

// One line of a card's text whose style comes from the theme. The kit's
// text parts keep the style they were made with, so a new theme (another
// brightness or type scale) brings a new part in the same place.
class CardText final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardText)

public:
    using StyleOf = std::function<kit::TextStyle(const kit::Theme &)>;
    // Emoji are drawn in the colour-emoji face; plain text is cut with an
    // ellipsis and offers its full text on a long press.
    enum class Kind { plain, emoji };

    CardText(const QString &text, StyleOf style, Kind kind = Kind::plain, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    kit::TextPart *part() const { return m_part; }
    kit::TextStyle style() const { return m_shown.value_or(kit::TextStyle {}); }

private:
    void restyle();

    StyleOf m_style;
    Kind m_kind;
    kit::TextPart *m_part = nullptr;
    std::optional<kit::TextStyle> m_shown;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::dashboard
