#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class QsciScintilla;

namespace vantrel::ui::editor {

// The editor's search: every match of the pattern found by the editor's
// own target search (positions in its UTF-8 units), marked with an
// indicator, one of them current, selected and scrolled to. A pattern that
// is empty, or not a valid expression, has no result.
class FindController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindController)

public:
    static constexpr int kIndicator = 8;
    // The current match, drawn over the others.
    static constexpr int kCurrentIndicator = 9;

    struct Match {
        long start = 0;
        long end = 0;
        bool operator==(const Match &) const = default;
    };
    struct Result {
        // Counted from 0.
        int index = 0;
        std::vector<Match> matches;
    };

    explicit FindController(QsciScintilla &editor, QObject *parent = nullptr);

    // Find mode: the find bar is open while it is on.
    bool isOpen() const { return m_open; }
    void findMode();
    void close();

    QString pattern() const { return m_pattern; }
    void setPattern(const QString &pattern);
    bool caseSensitive() const { return m_caseSensitive; }
    bool regex() const { return m_regex; }
    void toggleCaseSensitive();
    void toggleRegex();

    // None while the pattern is empty, invalid or not found.
    const std::optional<Result> &result() const { return m_result; }
    void nextMatch();
    void previousMatch();

    // Searches the whole text now; the benchmark calls it directly.
    void search(bool reveal);

signals:
    void changed();

private:
    void textChanged();
    void mark();
    void markCurrent();
    void clearMarks();
    void revealCurrent();

    QsciScintilla &m_editor;
    bool m_open = false;
    bool m_caseSensitive = false;
    bool m_regex = false;
    QString m_pattern;
    std::optional<Result> m_result;
    bool m_searchQueued = false;
};

} // namespace vantrel::ui::editor
