// The editor's find bar over real text: counting and moving between
// matches, the two options, patterns that find nothing, and its layouts.
#include "EditorFixture.h"

#include "ui/editor/CodeEditor.h"
#include "ui/editor/EditorText.h"
#include "ui/editor/FindController.h"
#include "ui/editor/FindPanel.h"
#include "ui/kit/controls/IconButton.h"

#include <QLineEdit>
#include <QTest>

namespace vantrel::ui::editor::test {
namespace {

// Three "proxy" lines, one of them capitalised, after a comment whose
// characters take three bytes each.
const QString kThreeProxies = QStringLiteral("# 代理\nproxy-a: 1\nproxy-b: 2\nProxy-C: 3\nproxies: []\n");

// Replaces the whole pattern: selecting first means the typed keys overwrite what an earlier
// search left. The keys arrive one by one, so the field passes through every prefix before it
// holds the full pattern.
void type(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

TEST_F(EditorTest, FindCountsAndMovesThroughTheMatches)
{
    EditorPage *page = openEditor(editable(kThreeProxies));
    FindPanel *bar = page->findPanel();
    FindController &find = page->findController();
    EXPECT_FALSE(bar->isVisible());
    // A closed bar must ask for no height at all, or the layout would keep an empty strip for it.
    EXPECT_EQ(bar->sizeHint().height(), 0);

    QTest::keyClick(page->editor(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(find.isOpen());
    // The controller is open at once, but the bar may reach its full height later, so this one is
    // polled.
    EXPECT_TRUE(until([&] { return bar->isVisible() && bar->height() == FindPanel::kDesktopHeight; }));
    QLineEdit *field = bar->searchField();
    type(field, QStringLiteral("proxy"));
    // Read without waiting, so the count has to be up to date as soon as the last key is handled.
    // "proxies" does not contain "proxy", which leaves three matches.
    EXPECT_EQ(bar->positionText()->text(), QStringLiteral("1/3"));

    // Matches are in the editor's own units: the comment's six bytes of
    // Chinese come first.
    ASSERT_TRUE(find.result().has_value());
    // Offsets are UTF-8 bytes with an exclusive end: "# " is 2, the two characters 6 and the
    // newline 1, so the match starts at 9 and its five letters end at 14. Counting QString
    // characters would give 5 instead.
    EXPECT_EQ(find.result()->matches.front(), (FindController::Match {9, 14}));
    CodeEditor *editor = page->editor();
    // A non-zero indicator value at byte 9 means the first match is marked in the text, apart from
    // being selected.
    EXPECT_NE(
        editor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, FindController::kIndicator, 9L), 0);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("proxy"));

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(bar->positionText()->text(), QStringLiteral("2/3"));
    // Moving selects text in the editor but must leave the focus here, so that Enter can be
    // pressed repeatedly.
    EXPECT_TRUE(field->hasFocus());
    // The second match starts at byte 20, after the 9 bytes of the comment line and the 11 of
    // "proxy-a: 1" with its newline.
    EXPECT_EQ(
        editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), find.result()->matches[1].start);
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    EXPECT_EQ(bar->positionText()->text(), QStringLiteral("1/3"));
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    EXPECT_EQ(bar->positionText()->text(), QStringLiteral("3/3")) << "wraps to the last";

    // An edit of the text counts again.
    editor->append(QStringLiteral("proxy-d: 4\n"));
    // Only the total is checked, since the edit may change which match is the current one. The
    // recount need not happen within the append, hence the wait.
    EXPECT_TRUE(until([&] { return bar->positionText()->text().endsWith(QStringLiteral("/4")); }));

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(find.isOpen());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->sizeHint().height(), 0);
    EXPECT_EQ(
        editor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, FindController::kIndicator, 9L), 0)
        << "closing clears the marks";
}

TEST_F(EditorTest, FindOptionsAndPatternsWithoutAResult)
{
    EditorPage *page = openEditor(editable(kThreeProxies));
    page->handleSearch();
    FindPanel *bar = page->findPanel();
    QLineEdit *field = bar->searchField();
    // One search and the position text it must give; "none" also stands for the case where both
    // arrows are disabled.
    struct Row {
        const char *pattern;
        bool matchCase;
        bool regex;
        QString position;
    };
    // Ignoring case finds three lines and matching it drops "Proxy-C". The dot is a plain
    // character until regex is on. "proxy(" has an unclosed group and must read as no result, like
    // a pattern that matches nothing. "^prox" anchors at each line start and also takes "proxies",
    // which makes four.
    for (const Row &row : {
             Row {"proxy", false, false, QStringLiteral("1/3")},
             Row {"proxy", true, false, QStringLiteral("1/2")},
             Row {"pro.y", false, false, QStringLiteral("none")},
             Row {"pro.y", false, true, QStringLiteral("1/3")},
             Row {"pro.y", true, true, QStringLiteral("1/2")},
             Row {"proxy(", false, true, QStringLiteral("none")},
             Row {"^prox", false, true, QStringLiteral("1/4")},
             Row {"zzz", false, false, QStringLiteral("none")},
         }) {
        // The row before may have left a later selection, so the caret goes back to the start;
        // every row that finds something expects to be on match 1.
        page->editor()->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
        // A click flips the toggle and its state carries over between rows, so it is clicked only
        // when it differs from what the row wants.
        if (bar->caseToggle()->isChecked() != row.matchCase) {
            QTest::mouseClick(bar->caseToggle(), Qt::LeftButton);
        }
        if (bar->regexToggle()->isChecked() != row.regex) {
            QTest::mouseClick(bar->regexToggle(), Qt::LeftButton);
        }
        type(field, QString::fromLatin1(row.pattern));
        EXPECT_EQ(bar->positionText()->text(), row.position) << row.pattern << row.matchCase << row.regex;
        const bool found = row.position != QStringLiteral("none");
        EXPECT_EQ(bar->previousButton()->isEnabled(), found) << row.pattern;
        EXPECT_EQ(bar->nextButton()->isEnabled(), found) << row.pattern;
    }
    // Without a result Enter does nothing.
    field->setFocus();
    // The last row left "zzz" in the field, so there is no match to move to.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(bar->positionText()->text(), QStringLiteral("none"));
}

TEST_F(EditorTest, FindBarStacksItsButtonsAboveTheFieldInTheNarrowLayout)
{
    EditorPage *page = openEditor(editable(kThreeProxies));
    page->handleSearch();
    FindPanel *bar = page->findPanel();
    ASSERT_TRUE(until([&] { return bar->height() == FindPanel::kDesktopHeight; }));
    // The widgets may sit in different parents, so their centres are mapped into the bar's
    // coordinates before they are compared.
    const auto centreY = [&](QWidget *widget) { return widget->mapTo(bar, widget->rect().center()).y(); };
    EXPECT_EQ(centreY(bar->searchInput()), centreY(bar->nextButton())) << "one row on a wide window";
    EXPECT_LE(bar->searchInput()->width(), FindPanel::kMaxFieldWidth);

    // The home page is covered, so the window is resized without waiting
    // for its bars.
    shell->window().resize(600, 720);
    ASSERT_TRUE(until([&] { return bar->isMobile() && bar->height() == FindPanel::kMobileHeight; }));
    // The bar can reach its mobile height before its children are placed, so the new order is
    // awaited separately.
    ASSERT_TRUE(until([&] { return centreY(bar->nextButton()) < centreY(bar->searchInput()); }));
    // Compares the button's bottom edge with the field's top edge, which is stricter than the
    // centres: the two rows must not overlap.
    EXPECT_LT(bar->nextButton()->mapTo(bar, QPoint(0, bar->nextButton()->height())).y(),
        bar->searchInput()->mapTo(bar, QPoint(0, 0)).y());

    // Closing has to give up the height in the narrow layout too.
    page->findController().close();
    EXPECT_EQ(bar->sizeHint().height(), 0);
}

} // namespace
} // namespace vantrel::ui::editor::test
