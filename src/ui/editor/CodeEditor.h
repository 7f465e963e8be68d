#pragma once

#include "model/Enums.h"

#include <Qsci/qsciscintilla.h>

#include <QList>
#include <QPoint>

#include <optional>

class QsciLexer;

namespace vantrel::ui::kit {
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::editor {

// The code view of the editor page: highlighting in the Atom One Light
// colours, line numbers, a fold margin and the client's scroll bar. It tells
// the page when the user asks for the find bar or the selection menu.
class CodeEditor final : public QsciScintilla {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeEditor)

public:
    static constexpr int kFoldMarginWidth = 20;

    CodeEditor(const QList<model::Language> &languages, bool readOnly, QWidget *parent = nullptr);
    ~CodeEditor() override;

    // Sets the whole text and forgets the undo history: the opening text.
    void setInitialText(const QString &text);
    // Replaces the whole text as one step that a single undo takes back.
    void replaceAllText(const QString &text);
    // The text's length in the editor's own units (bytes of UTF-8).
    long byteLength() const;
    bool wholeTextSelected() const;
    // The lexer in use for the first of the languages, or null for plain text.
    QsciLexer *codeLexer() const { return lexer(); }

signals:
    void findRequested();
    void escapePressed();
    // At a point of the editor: a right-click, or the end of a mouse selection.
    void selectionMenuRequested(QPoint at);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyTheme();

    bool m_readOnly;
    std::optional<model::Language> m_language;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::editor
