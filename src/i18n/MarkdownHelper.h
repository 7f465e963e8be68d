#pragma once

#include <QString>

namespace vantrel::i18n {

// Notice texts from the panel are Markdown; the notice view shows them as HTML.
class MarkdownHelper final {
public:
    // CommonMark to HTML, ending in a line break. HTML already in the text passes
    // through as CommonMark allows, so the result belongs in a plain rich-text view
    // that runs no scripts, never in a web view.
    static QString convert(const QString &markdown);
};

} // namespace vantrel::i18n
