/*
 * Sets up a QScintilla editor with a lexer for one language and repaints it whenever the theme
 * changes. The constructor installs the lexer, margins and scroll bars first and then calls
 * applyTheme, which restyles whatever lexer it finds. Colours are built in layers: one ground for
 * paper and plain text, then a table of exceptions for the language. Text goes in either as a
 * fresh start or as an undoable edit, and lengths and positions count UTF-8 bytes. Key and mouse
 * handlers turn user input into signals for the page and keep the focus out of a read-only editor.
 */
#include "ui/editor/CodeEditor.h"

#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/lists/ScrollBehavior.h"

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexeryaml.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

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

// One exception to the ground colours: a style number of the lexer, its colour, and whether it is
// set in italics. Style numbers mean something only within their own lexer, so each language has
// its own table.
struct StyleColour {
    int style;
    QColor colour;
    bool italic = false;
};

// Styles missing from this table, and from the two below, keep the ground's text colour, since
// applyTheme gives that to every style first.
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

// The parent owns the new lexer. A value outside the enumeration gives null, which setLexer takes
// as plain text.
QsciLexer *lexerFor(model::Language language, QObject *parent)
{
    switch (language) {
    case model::Language::yaml:
        return new QsciLexerYAML(parent);
    case model::Language::javaScript:
        return new QsciLexerJavaScript(parent);
    case model::Language::json:
        return new QsciLexerJSON(parent);
    }
    return nullptr;
}

// Has to cover the same languages as lexerFor: a language with a lexer but no table here would be
// shown in the plain text colour throughout.
QList<StyleColour> coloursOf(model::Language language)
{
    switch (language) {
    case model::Language::yaml:
        return yamlColours();
    case model::Language::javaScript:
        return javaScriptColours();
    case model::Language::json:
        return jsonColours();
    }
    return {};
}

// The ground the palette is painted on. The light one is the palette's own;
// in a dark theme the page's surface and text take its place, since the
// palette's near-black running text would vanish there, while its token
// colours stay readable.
struct Ground {
    QColor paper;
    QColor text;
    QColor gutterText;
    QColor selection;
};

Ground groundFor(const kit::Theme &theme)
{
    // A light theme's own surface colours are ignored, so the palette looks the same under every
    // light theme.
    if (!theme.dark()) {
        return {atom::kBackground, atom::kText, atom::kGutterText, atom::kSelection};
    }
    return {theme.color(colour::Role::surface), theme.color(colour::Role::onSurface),
        theme.color(colour::Role::onSurfaceVariant), theme.color(colour::Role::surfaceContainerHighest)};
}

} // namespace

CodeEditor::CodeEditor(const QList<model::Language> &languages, bool readOnly, QWidget *parent)
    : QsciScintilla(parent)
    , m_readOnly(readOnly)
    , m_listener(new kit::ThemeListener(this, [this] { applyTheme(); }))
{
    // replaceAllText hands over UTF-8 bytes, which the editor reads correctly only in this mode.
    setUtf8(true);
    setFrameShape(QFrame::NoFrame);
    // The first language colours the text; a page asks for one in practice.
    if (!languages.isEmpty()) {
        m_language = languages.first();
        // The lexer has to be in place before applyTheme runs at the end, or its styles would stay
        // at their defaults until the next theme change.
        setLexer(lexerFor(*m_language, this));
    }
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, true);
    setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    // Comes after setFolding, which gives the fold margin a default width of its own.
    setMarginWidth(2, kFoldMarginWidth);
    // Margin 1 holds symbols by default; a width of 0 hides it, so the fold margin follows the
    // line numbers directly.
    setMarginWidth(1, 0);
    setIndentationsUseTabs(false);
    setTabWidth(2);
    setAutoIndent(true);
    setWrapMode(QsciScintilla::WrapNone);
    setReadOnly(readOnly);
    if (readOnly) {
        // Keeps the Tab key from reaching a read-only editor. A mouse press needs more, which
        // mousePressEvent takes care of.
        setFocusPolicy(Qt::NoFocus);
        viewport()->setFocusPolicy(Qt::NoFocus);
    }
    // The selection menu is the page's own.
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // The client's scroll bar: the replaced bar takes its signal link with
    // it, so the new one is linked to the editor's own handler again.
    auto *bar = new kit::CommonScrollBar(Qt::Vertical);
    setVerticalScrollBar(bar);
    // The handler is a private slot of the base class, so it can be connected only by name.
    connect(bar, SIGNAL(valueChanged(int)), this, SLOT(handleVSb(int)));
    auto *across = new kit::CommonScrollBar(Qt::Horizontal);
    setHorizontalScrollBar(across);
    connect(across, SIGNAL(valueChanged(int)), this, SLOT(handleHSb(int)));
    // The width grows with the longest line seen, so short texts get no
    // horizontal bar.
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1L);
    // Needed once by hand, as the listener's callback is for later theme changes.
    applyTheme();
}

CodeEditor::~CodeEditor() = default;

// Restyles the whole editor and may run any number of times. The order matters: font and ground
// first, then the language's exceptions, then the lexer is set again, then the parts outside the
// lexer.
void CodeEditor::applyTheme()
{
    const kit::Theme &theme = m_listener->theme();
    kit::TextStyle style = theme.text[kit::TextRole::bodyLarge].toJetBrainsMono();
    // The theme's type is already grown by the text scale; the editor grows
    // at the gentler spacing rate instead.
    const double base = style.size / std::max(0.1, theme.textScale);
    // A size of 32 at a text scale of 2 goes back to 16 before ap scales it. The lower bound of
    // 0.1 above rules out a division by zero.
    style.size = theme.ap(base);
    style.lineHeight = style.size;
    style.tracking = 0;
    const QFont font = style.font();
    const Ground ground = groundFor(theme);
    setFont(font);
    if (QsciLexer *current = lexer()) {
        current->setDefaultFont(font);
        // A style of -1 means every style of the lexer. These blanket calls have to come before
        // the loop, or they would wipe out its exceptions.
        current->setFont(font, -1);
        current->setDefaultPaper(ground.paper);
        current->setPaper(ground.paper, -1);
        current->setDefaultColor(ground.text);
        current->setColor(ground.text, -1);
        QFont italic = font;
        italic.setItalic(true);
        // The constructor sets m_language together with the lexer, so the YAML fallback does not
        // apply to a lexer installed there.
        for (const StyleColour &entry : coloursOf(m_language.value_or(model::Language::yaml))) {
            current->setColor(entry.colour, entry.style);
            if (entry.italic) {
                current->setFont(italic, entry.style);
            }
        }
        // The lexer pushes its styles only when it is set again.
        setLexer(current);
    }
    // Without a lexer, this pair alone colours the text.
    setPaper(ground.paper);
    setColor(ground.text);
    setMarginsFont(font);
    setMarginsBackgroundColor(ground.paper);
    setMarginsForegroundColor(ground.gutterText);
    setFoldMarginColors(ground.paper, ground.paper);
    // The fold markers have consecutive numbers, 25 to 31, so one loop reaches all seven. Their
    // lines take the colour of the line numbers and their boxes are filled with the paper.
    for (int marker = static_cast<int>(SC_MARKNUM_FOLDEREND);
         marker <= static_cast<int>(SC_MARKNUM_FOLDEROPEN); ++marker) {
        SendScintilla(SCI_MARKERSETFORE, static_cast<unsigned long>(marker), ground.paper);
        SendScintilla(SCI_MARKERSETBACK, static_cast<unsigned long>(marker), ground.gutterText);
    }
    setSelectionBackgroundColor(ground.selection);
    setSelectionForegroundColor(ground.text);
    setCaretForegroundColor(ground.text);
    // Makes room for five digits, so numbers up to 99999 fit. The width is measured in the margin
    // font and has to be set again after that font changes.
    setMarginWidth(0, QStringLiteral("00000"));
}

void CodeEditor::setInitialText(const QString &text)
{
    const bool wasReadOnly = isReadOnly();
    // Scintilla refuses changes to a read-only document, even from code, so the lock is lifted for
    // the call and then put back as it was.
    setReadOnly(false);
    setText(text);
    setReadOnly(wasReadOnly);
}

// Unlike setInitialText this leaves the read-only state alone, so it changes nothing in a
// read-only editor.
void CodeEditor::replaceAllText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    beginUndoAction();
    SendScintilla(SCI_TARGETWHOLEDOCUMENT);
    // The length is in bytes, not characters: a single "é" counts as 2. Passing text.size() would
    // cut off such texts.
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
    endUndoAction();
    // Puts the caret at the start and drops any selection.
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
    // Without the last test an empty text would count as fully selected, since start, end and
    // length are all 0.
    return start == 0 && end == byteLength() && end > 0;
}

void CodeEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Find)) {
        emit findRequested();
        event->accept();
        return;
    }
    // Escape is reported and still handed to the base class, unlike Find, which stops here. With a
    // modifier held it is not reported.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit escapePressed();
    }
    QsciScintilla::keyPressEvent(event);
}

void CodeEditor::contextMenuEvent(QContextMenuEvent *event)
{
    // The position arrives in the viewport's coordinates.
    emit selectionMenuRequested(viewport()->mapTo(this, event->pos()));
    // The base class is not called, so its built-in menu does not appear.
    event->accept();
}

void CodeEditor::mousePressEvent(QMouseEvent *event)
{
    // The editor takes the focus itself on a press; a read-only page leaves
    // it where it was, so the keyboard never lands in a text it cannot edit.
    QPointer<QWidget> before(QApplication::focusWidget());
    QsciScintilla::mousePressEvent(event);
    if (m_readOnly && hasFocus()) {
        if (!before.isNull() && before != this) {
            before->setFocus(Qt::OtherFocusReason);
        } else {
            // Reached when nothing had the focus before, when that widget is gone, or when it was
            // this editor itself.
            clearFocus();
        }
    }
}

void CodeEditor::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class goes first so that the selection is final when it is tested below. A plain
    // click leaves none and asks for no menu.
    QsciScintilla::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && hasSelectedText()) {
        emit selectionMenuRequested(viewport()->mapTo(this, event->position().toPoint()));
    }
}

} // namespace vantrel::ui::editor
