#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace vantrel::ui::kit {
class IconGlyph;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::editor {

class EditorText;

// The risk warning above the override scripts: an error-tinted rounded box
// with a heading that expands and collapses the explanation.
class ScriptWarningCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptWarningCard)

public:
    explicit ScriptWarningCard(bool initiallyExpanded, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QAbstractButton *header() const { return m_header; }
    QWidget *details() const { return m_details; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    bool m_expanded;
    QAbstractButton *m_header;
    kit::IconGlyph *m_chevron;
    QWidget *m_details;
    QList<kit::IconGlyph *> m_errorIcons;
    kit::IconGlyph *m_infoIcon;
    kit::IconGlyph *m_supportIcon;
    QWidget *m_supportBox;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::editor
