#pragma once

#include "colour/ColorScheme.h"
#include "ui/kit/TextStyle.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {
class ThemeListener;
struct Theme;
} // namespace vantrel::ui::kit

namespace vantrel::ui::editor {

// Plain text painted in a style of the theme, wrapped to the width when
// asked, with a height that follows the width. Data and messages alike are
// drawn as plain text.
class EditorText final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorText)

public:
    using StyleOf = std::function<kit::TextStyle(const kit::Theme &)>;
    using ColourOf = std::function<QColor(const kit::Theme &)>;

    EditorText(StyleOf style, ColourOf colour, bool wrap, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // At most this many lines, cut with an ellipsis; 0 for no limit.
    void setMaxLines(int lines);

    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont font() const;

    StyleOf m_style;
    ColourOf m_colour;
    bool m_wrap;
    int m_maxLines = 0;
    QString m_text;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::editor
