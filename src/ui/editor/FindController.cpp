/*
 * Finds the matches of a pattern in a Scintilla editor and keeps them in m_result, together with
 * the index of the current one. Changes of pattern or options run search(), which rebuilds the
 * result, redraws the indicators through mark() and, when asked, selects the current match through
 * revealCurrent(). Edits to the text only queue a search for the next turn of the event loop.
 * m_result is set only when there is at least one match, and the stepping and marking methods rely
 * on that. Listeners learn of new state through changed(), which the callers of search() emit, not
 * search() itself.
 */
#include "ui/editor/FindController.h"

#include <Qsci/qsciscintilla.h>

#include <QTimer>

#include <algorithm>

namespace vantrel::ui::editor {

FindController::FindController(QsciScintilla &editor, QObject *parent)
    : QObject(parent)
    , m_editor(editor)
{
    // Both indicators are drawn as boxes under the text, so the letters stay readable. The current
    // match gets the higher opacity, 160 against 110 for the fill.
    m_editor.SendScintilla(
        QsciScintillaBase::SCI_INDICSETSTYLE, kIndicator, QsciScintillaBase::INDIC_ROUNDBOX);
    m_editor.SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kIndicator, QColor(0xf2, 0xb7, 0x05));
    m_editor.SendScintilla(QsciScintillaBase::SCI_INDICSETALPHA, kIndicator, 110L);
    m_editor.SendScintilla(QsciScintillaBase::SCI_INDICSETOUTLINEALPHA, kIndicator, 200L);
    m_editor.SendScintilla(QsciScintillaBase::SCI_INDICSETUNDER, kIndicator, 1L);
    m_editor.SendScintilla(
        QsciScintillaBase::SCI_INDICSETSTYLE, kCurrentIndicator, QsciScintillaBase::INDIC_ROUNDBOX);
    m_editor.SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kCurrentIndicator, QColor(0xf0, 0x8c, 0x00));
    m_editor.SendScintilla(QsciScintillaBase::SCI_INDICSETALPHA, kCurrentIndicator, 160L);
    m_editor.SendScintilla(QsciScintillaBase::SCI_INDICSETOUTLINEALPHA, kCurrentIndicator, 255L);
    m_editor.SendScintilla(QsciScintillaBase::SCI_INDICSETUNDER, kCurrentIndicator, 1L);
    connect(&m_editor, &QsciScintilla::textChanged, this, &FindController::textChanged);
}

void FindController::findMode()
{
    if (!m_open) {
        // Must be set before the search, which yields nothing while find mode is off. When it is
        // already on, only changed() is emitted.
        m_open = true;
        search(true);
    }
    emit changed();
}

void FindController::close()
{
    if (!m_open) {
        return;
    }
    // The pattern and the options survive closing, so the next findMode() searches for the same
    // thing again.
    m_open = false;
    m_result.reset();
    clearMarks();
    emit changed();
}

void FindController::setPattern(const QString &pattern)
{
    if (pattern == m_pattern) {
        return;
    }
    m_pattern = pattern;
    search(true);
    emit changed();
}

void FindController::toggleCaseSensitive()
{
    m_caseSensitive = !m_caseSensitive;
    search(true);
    emit changed();
}

void FindController::toggleRegex()
{
    m_regex = !m_regex;
    search(true);
    emit changed();
}

void FindController::nextMatch()
{
    if (!m_result) {
        return;
    }
    const int count = static_cast<int>(m_result->matches.size());
    // Wraps from the last match to the first: with 3 matches, index 2 gives 3 % 3 = 0. The count
    // cannot be 0 here.
    m_result->index = (m_result->index + 1) % count;
    revealCurrent();
    emit changed();
}

void FindController::previousMatch()
{
    if (!m_result) {
        return;
    }
    const int count = static_cast<int>(m_result->matches.size());
    // Adding the count first keeps the value from going negative: with 3 matches, index 0 gives (0
    // + 3 - 1) % 3 = 2.
    m_result->index = (m_result->index + count - 1) % count;
    revealCurrent();
    emit changed();
}

void FindController::textChanged()
{
    // Many edits in one turn (an import, a paste) cost one search.
    if (!m_open || m_searchQueued) {
        return;
    }
    m_searchQueued = true;
    // With this as its context, the timer does not fire into a destroyed controller.
    QTimer::singleShot(0, this, [this] {
        m_searchQueued = false;
        // Find mode may have been closed since the edit. The search does not reveal, as selecting
        // a match would move the caret while the user types.
        if (m_open) {
            search(false);
            emit changed();
        }
    });
}

void FindController::search(bool reveal)
{
    // Taken before the reset, so that a search after an edit can stay near the same match.
    const int previousIndex = m_result ? m_result->index : 0;
    m_result.reset();
    const QByteArray needle = m_pattern.toUtf8();
    if (!m_open || needle.isEmpty()) {
        clearMarks();
        return;
    }
    long flags = m_caseSensitive ? QsciScintillaBase::SCFIND_MATCHCASE : 0;
    if (m_regex) {
        flags |= QsciScintillaBase::SCFIND_REGEXP | QsciScintillaBase::SCFIND_CXX11REGEX;
    }
    m_editor.SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, flags);
    const long length = m_editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    std::vector<Match> matches;
    long from = 0;
    while (from <= length) {
        // Set again on each round, because a successful search moves the target onto the match.
        m_editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, from, length);
        // The length is in bytes of UTF-8, not characters. The return is the start of the match,
        // -1 for none or -2 for a bad expression.
        const long start = m_editor.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
            static_cast<unsigned long>(needle.size()), needle.constData());
        if (start == -2) {
            // Not a valid expression: no result at all.
            matches.clear();
            break;
        }
        if (start < 0) {
            break;
        }
        const long end = m_editor.SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
        if (end > start) {
            matches.push_back({start, end});
            // The search goes on behind the match, so matches do not overlap: "aa" in "aaaa" gives
            // 0 to 2 and 2 to 4.
            from = end;
        } else {
            // An empty match marks nothing; step over one character so the
            // search moves on.
            const long next = m_editor.SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, end);
            // At the end of the text there is no later position, and going on would loop forever.
            if (next <= end) {
                break;
            }
            from = next;
        }
    }
    if (!matches.empty()) {
        Result result;
        if (reveal) {
            // The first match at or after the caret's selection start.
            const long caret = m_editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
            // The matches are in ascending order, as the binary search needs. With starts 2, 8 and
            // 15, a selection start of 9 gives index 2, and 20 wraps to index 0.
            const auto at = std::lower_bound(matches.begin(), matches.end(), caret,
                [](const Match &match, long position) { return match.start < position; });
            result.index = at == matches.end() ? 0 : static_cast<int>(at - matches.begin());
        } else {
            // Clamped, as an edit may have removed matches: index 4 with 3 matches left becomes 2.
            result.index = std::min(previousIndex, static_cast<int>(matches.size()) - 1);
        }
        result.matches = std::move(matches);
        m_result = std::move(result);
    }
    // Called without a result too, to remove the marks of the previous search.
    mark();
    if (reveal) {
        revealCurrent();
    }
}

void FindController::clearMarks()
{
    const long length = m_editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // The order matters: kIndicator comes last and so stays Scintilla's current indicator, which
    // mark() then fills without choosing it again.
    for (const int indicator : {kCurrentIndicator, kIndicator}) {
        m_editor.SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, indicator);
        m_editor.SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0L, length);
    }
}

void FindController::mark()
{
    clearMarks();
    if (!m_result) {
        return;
    }
    for (const Match &match : m_result->matches) {
        m_editor.SendScintilla(
            QsciScintillaBase::SCI_INDICATORFILLRANGE, match.start, match.end - match.start);
    }
    markCurrent();
}

void FindController::markCurrent()
{
    m_editor.SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kCurrentIndicator);
    // Only the current match's indicator is cleared, so stepping leaves the marks of the other
    // matches in place.
    m_editor.SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0L,
        m_editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    if (!m_result) {
        return;
    }
    const Match &current = m_result->matches[static_cast<std::size_t>(m_result->index)];
    m_editor.SendScintilla(
        QsciScintillaBase::SCI_INDICATORFILLRANGE, current.start, current.end - current.start);
}

void FindController::revealCurrent()
{
    if (!m_result) {
        return;
    }
    markCurrent();
    const Match &current = m_result->matches[static_cast<std::size_t>(m_result->index)];
    m_editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, current.start, current.end);
    // The second position takes priority: when the match does not fit into the view, its start is
    // shown.
    m_editor.SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, current.end, current.start);
}

} // namespace vantrel::ui::editor
