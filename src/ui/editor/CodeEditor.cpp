#include "ui/editor/CodeEditor.h"

#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/lists/ScrollBehavior.h"

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexeryaml.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace vantrel::ui::editor {

namespace {

// The Atom One Light palette.
namespace atom {
const QColor kBackground {0xfa, 0xfa, 0xfa};
const QColor kText {0x38, 0x3a, 0x42};
const QColor kComment {0xa0, 0xa1, 0xa7};
const QColor kKeyword {0xa6, 0x26, 0xa4};
const QColor kName {0xe4, 0x56, 0x49};
const QColor kLiteral {0x01, 0x84, 0xbc};
const QColor kString {0x50, 0xa1, 0x4f};
const QColor kNumber {0x98, 0x68, 0x01};
const QColor kTitle {0x40, 0x78, 0xf2};
const QColor kBuiltIn {0xc1, 0x84, 0x01};
const QColor kGutterText {0x9d, 0x9d, 0x9f};
const QColor kSelection {0xe5, 0xe5, 0xe6};
const QColor kCaretLine {0xf0, 0xf0, 0xf1};
} // namespace atom

struct StyleColour {
    int style;
    QColor colour;
    bool italic = false;
};

QList<StyleColour> yamlColours()
{
    return {
        {QsciLexerYAML::Comment, atom::kComment, true},
        {QsciLexerYAML::Identifier, atom::kNumber},
        {QsciLexerYAML::Keyword, atom::kLiteral},
        {QsciLexerYAML::Number, atom::kNumber},
        {QsciLexerYAML::Reference, atom::kTitle},
        {QsciLexerYAML::DocumentDelimiter, atom::kTitle},
        {QsciLexerYAML::TextBlockMarker, atom::kKeyword},
        {QsciLexerYAML::SyntaxErrorMarker, atom::kName},
    };
}

QList<StyleColour> javaScriptColours()
{
    return {
        {QsciLexerJavaScript::Comment, atom::kComment, true},
        {QsciLexerJavaScript::CommentLine, atom::kComment, true},
        {QsciLexerJavaScript::CommentDoc, atom::kComment, true},
        {QsciLexerJavaScript::CommentLineDoc, atom::kComment, true},
        {QsciLexerJavaScript::CommentDocKeyword, atom::kKeyword, true},
        {QsciLexerJavaScript::Number, atom::kNumber},
        {QsciLexerJavaScript::Keyword, atom::kKeyword},
        {QsciLexerJavaScript::KeywordSet2, atom::kBuiltIn},
        {QsciLexerJavaScript::DoubleQuotedString, atom::kString},
        {QsciLexerJavaScript::SingleQuotedString, atom::kString},
        {QsciLexerJavaScript::RawString, atom::kString},
        {QsciLexerJavaScript::UnclosedString, atom::kName},
        {QsciLexerJavaScript::Regex, atom::kString},
    };
}

QList<StyleColour> jsonColours()
{
    return {
        {QsciLexerJSON::Number, atom::kNumber},
        {QsciLexerJSON::String, atom::kString},
        {QsciLexerJSON::UnclosedString, atom::kName},
        {QsciLexerJSON::Property, atom::kNumber},
        {QsciLexerJSON::EscapeSequence, atom::kLiteral},
        {QsciLexerJSON::CommentLine, atom::kComment, true},
        {QsciLexerJSON::CommentBlock, atom::kComment, true},
        {QsciLexerJSON::Keyword, atom::kLiteral},
        {QsciLexerJSON::KeywordLD, atom::kKeyword},
        {QsciLexerJSON::Error, atom::kName},
    };
}

// The lexer of a language with the palette set on every style.
QsciLexer *lexerFor(model::Language language, QObject *parent)
{
    QsciLexer *lexer = nullptr;
    QList<StyleColour> colours;
    switch (language) {
    case model::Language::yaml:
        lexer = new QsciLexerYAML(parent);
        colours = yamlColours();
        break;
    case model::Language::javaScript:
        lexer = new QsciLexerJavaScript(parent);
        colours = javaScriptColours();
        break;
    case model::Language::json:
        lexer = new QsciLexerJSON(parent);
        colours = jsonColours();
        break;
    }
    lexer->setDefaultPaper(atom::kBackground);
    lexer->setPaper(atom::kBackground, -1);
    lexer->setDefaultColor(atom::kText);
    lexer->setColor(atom::kText, -1);
    for (const StyleColour &entry : colours) {
        lexer->setColor(entry.colour, entry.style);
    }
    return lexer;
}

QList<int> italicStyles(model::Language language)
{
    QList<StyleColour> colours;
    switch (language) {
    case model::Language::yaml:
        colours = yamlColours();
        break;
    case model::Language::javaScript:
        colours = javaScriptColours();
        break;
    case model::Language::json:
        colours = jsonColours();
        break;
    }
    QList<int> styles;
    for (const StyleColour &entry : colours) {
        if (entry.italic) {
            styles.append(entry.style);
        }
    }
    return styles;
}

} // namespace

CodeEditor::CodeEditor(const QList<model::Language> &languages, bool readOnly, QWidget *parent)
    : QsciScintilla(parent)
    , m_readOnly(readOnly)
    , m_listener(new kit::ThemeListener(this, [this] { applyTheme(); }))
{
    setUtf8(true);
    setFrameShape(QFrame::NoFrame);
    // The first language colours the text; a page asks for one in practice.
    if (!languages.isEmpty()) {
        m_language = languages.first();
        setLexer(lexerFor(*m_language, this));
    }
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, true);
    setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    setMarginWidth(2, kFoldMarginWidth);
    setMarginWidth(1, 0);
    setIndentationsUseTabs(false);
    setTabWidth(2);
    setAutoIndent(true);
    setWrapMode(QsciScintilla::WrapNone);
    setReadOnly(readOnly);
    if (readOnly) {
        setFocusPolicy(Qt::NoFocus);
        viewport()->setFocusPolicy(Qt::NoFocus);
    }
    // The selection menu is the page's own.
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // The client's scroll bar: the replaced bar takes its signal link with
    // it, so the new one is linked to the editor's own handler again.
    auto *bar = new kit::CommonScrollBar(Qt::Vertical);
    setVerticalScrollBar(bar);
    connect(bar, SIGNAL(valueChanged(int)), this, SLOT(handleVSb(int)));
    applyTheme();
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::applyTheme()
{
    const kit::Theme &theme = m_listener->theme();
    kit::TextStyle style = theme.text[kit::TextRole::bodyLarge].toJetBrainsMono();
    // The theme's type is already grown by the text scale; the editor grows
    // at the gentler spacing rate instead.
    const double base = style.size / std::max(0.1, theme.textScale);
    style.size = theme.ap(base);
    style.lineHeight = style.size;
    style.tracking = 0;
    const QFont font = style.font();
    setFont(font);
    if (QsciLexer *current = lexer()) {
        current->setDefaultFont(font);
        current->setFont(font, -1);
        if (m_language) {
            QFont italic = font;
            italic.setItalic(true);
            for (int styleNumber : italicStyles(*m_language)) {
                current->setFont(italic, styleNumber);
            }
        }
        // The lexer pushes its styles only when it is set again.
        setLexer(current);
    }
    setPaper(atom::kBackground);
    setColor(atom::kText);
    setMarginsFont(font);
    setMarginsBackgroundColor(atom::kBackground);
    setMarginsForegroundColor(atom::kGutterText);
    setFoldMarginColors(atom::kBackground, atom::kBackground);
    setSelectionBackgroundColor(atom::kSelection);
    setSelectionForegroundColor(atom::kText);
    setCaretForegroundColor(atom::kText);
    setMarginWidth(0, QStringLiteral("00000"));
}

void CodeEditor::setInitialText(const QString &text)
{
    const bool wasReadOnly = isReadOnly();
    setReadOnly(false);
    setText(text);
    setReadOnly(wasReadOnly);
}

void CodeEditor::replaceAllText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    beginUndoAction();
    SendScintilla(SCI_TARGETWHOLEDOCUMENT);
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
    endUndoAction();
    SendScintilla(SCI_GOTOPOS, 0L);
}

long CodeEditor::byteLength() const
{
    return SendScintilla(SCI_GETLENGTH);
}

bool CodeEditor::wholeTextSelected() const
{
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    return start == 0 && end == byteLength() && end > 0;
}

void CodeEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Find)) {
        emit findRequested();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit escapePressed();
    }
    QsciScintilla::keyPressEvent(event);
}

void CodeEditor::contextMenuEvent(QContextMenuEvent *event)
{
    // The position arrives in the viewport's coordinates.
    emit selectionMenuRequested(viewport()->mapTo(this, event->pos()));
    event->accept();
}

void CodeEditor::mouseReleaseEvent(QMouseEvent *event)
{
    QsciScintilla::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && hasSelectedText()) {
        emit selectionMenuRequested(viewport()->mapTo(this, event->position().toPoint()));
    }
}

} // namespace vantrel::ui::editor
