// The override scripts screen: adding from the template, the name dialog,
// name clashes, the question about unsaved changes, selecting and deleting.
#include "EditorFixture.h"

#include "state/StateRoot.h"
#include "ui/editor/CodeEditor.h"
#include "ui/editor/ScriptWarningCard.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/SelectableRows.h"
#include "ui/kit/navigation/Route.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/states/NullStatus.h"

#include <QLineEdit>
#include <QTest>

namespace vantrel::ui::editor::test {
namespace {

// Pairs the screen with the script store behind it, so that a test can act through widgets and
// then check what was really stored.
class ScriptsTest : public EditorTest {
protected:
    state::Scripts &scripts() { return app.state->root().configStates().scriptsProvider(); }
    // Reads the store anew on each call, so an expectation placed after an action sees its effect.
    QList<model::Script> stored() { return scripts().value(); }

    // The script editor while it is the route shown.
    EditorPage *shownEditor()
    {
        // More than one editor can exist for a while, for example one that is closing, so being
        // found is not enough. An editor under a dialog is not the current route and gives null,
        // which lets the tests wait for a dialog to go away by waiting for this to return the
        // editor again.
        for (EditorPage *page : shell->window().findChildren<EditorPage *>(QStringLiteral("scriptEditor"))) {
            kit::Route *route = kit::Route::of(page);
            if (route != nullptr && route->isCurrent() && page->isVisible()) {
                return page;
            }
        }
        return nullptr;
    }
    EditorPage *waitForEditor()
    {
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. On a timeout the result is null, so callers assert on it before use.
        EXPECT_TRUE(until([&] { return shownEditor() != nullptr; }));
        return shownEditor();
    }
    // Waits until no editor widget is left at all, not just until none is shown. Once it holds, a
    // pointer from waitForEditor is dangling and must be fetched again.
    bool editorGone()
    {
        return until([&] {
            return shell->window().findChildren<EditorPage *>(QStringLiteral("scriptEditor")).isEmpty();
        });
    }
    // Writes straight to the store, past the dialogs and name checks of the screen.
    void seed(const QString &id, const QString &label, const QString &content)
    {
        scripts().setScript(model::Script {id, label, content});
    }
};

TEST_F(ScriptsTest, AddThenCloseUntouchedAsksNothingAndStoresNothing)
{
    ScriptsView *view = openScriptsView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->warningCard(), nullptr);
    EXPECT_TRUE(view->warningCard()->isExpanded()) << "expanded while there are no scripts";
    ASSERT_NE(view->emptyState(), nullptr);
    EXPECT_EQ(view->emptyState()->label(), QStringLiteral("No Script yet"));
    EXPECT_EQ(view->mainButton()->text(), QStringLiteral("Add"));

    QTest::mouseClick(view->mainButton(), Qt::LeftButton);
    EditorPage *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    // The template has no newline at its end, and the comparison is exact.
    EXPECT_EQ(editor->text().toUtf8(), QByteArray("const main = (config) => {\n  return config;\n}"));
    EXPECT_EQ(editor->title(), QString());
    EXPECT_LE(editor->width(), 720) << "a side sheet at most 720 wide on a wide window";
    EXPECT_GT(editor->width(), 400);

    // The template alone does not count as a change, so going back closes the editor directly.
    back();
    EXPECT_TRUE(editorGone());
    EXPECT_EQ(topOverlay(), nullptr) << "no question";
    EXPECT_TRUE(stored().empty());
}

TEST_F(ScriptsTest, SavingWithoutANameAsksForOneAndKeepsTheEditorWhenCancelled)
{
    seed(QStringLiteral("s1"), QStringLiteral("one"), QStringLiteral("const main = (c) => c;"));
    ScriptsView *view = openScriptsView();
    EXPECT_FALSE(view->warningCard()->isExpanded()) << "collapsed once there are scripts";
    QTest::mouseClick(view->mainButton(), Qt::LeftButton);
    EditorPage *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    // Typed at the start of the text, so the stored script must begin with "/const main"; this
    // shows that the edited text is saved and not the template.
    QTest::keyClick(editor->editor(), Qt::Key_Slash);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);

    kit::InputDialog *dialog = topInputDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->editor()->placeholderText(), QStringLiteral("Please enter a script name"));
    // Popping the dialog's route cancels the naming. The editor must come back as the same widget
    // with its text, and the store must still hold only the seeded script.
    shell->navigator().pop();
    ASSERT_TRUE(until([&] { return shownEditor() == editor; }));
    EXPECT_EQ(stored().size(), 1);

    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // The first dialog was popped, so its pointer is replaced before the field is used again.
    dialog = topInputDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(QStringLiteral("one"));
    // Validating directly yields the error text while the dialog stays open, so the same dialog
    // can then take a free name.
    EXPECT_FALSE(dialog->field()->validate());
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Current Name already exists"));
    dialog->field()->setText(QStringLiteral("two"));
    // Submitting a valid name stores the script and closes the editor along with the dialog.
    dialog->submit();
    EXPECT_TRUE(editorGone());
    ASSERT_EQ(stored().size(), 2);
    EXPECT_EQ(stored()[1].label, QStringLiteral("two"));
    EXPECT_TRUE(stored()[1].content.startsWith(QStringLiteral("/const main")));
    // 32 hex digits and 4 hyphens make 36; a UUID written with braces would be 38.
    EXPECT_EQ(stored()[1].id.size(), 36) << "a fresh UUID";
    EXPECT_TRUE(until([&] { return view->rows().size() == 2; }));
}

TEST_F(ScriptsTest, RenamingOntoAnotherNameIsRefusedAndUnsavedChangesAreAskedAbout)
{
    seed(QStringLiteral("s1"), QStringLiteral("one"), QStringLiteral("// one"));
    seed(QStringLiteral("s2"), QStringLiteral("two"), QStringLiteral("// two"));
    ScriptsView *view = openScriptsView();
    ASSERT_EQ(view->rows().size(), 2);
    // Rows follow the order of the store, so index 1 is "s2" both here and in stored().
    QTest::mouseClick(view->rows()[1]->card(), Qt::LeftButton);
    EditorPage *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("// two"));

    editor->titleField()->setText(QStringLiteral("one"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // On an existing script the clash is reported in a message dialog, not under an input field.
    ASSERT_TRUE(until([&] { return dialogTexts().contains(QStringLiteral("Current Name already exists")); }));
    // Confirm only dismisses the message; the editor stays open and the stored label is unchanged.
    ASSERT_TRUE(pressDialogButton(QStringLiteral("Confirm")));
    ASSERT_TRUE(until([&] { return shownEditor() == editor; }));
    EXPECT_EQ(stored()[1].label, QStringLiteral("two"));

    // Under its unchanged name the text is stored without a clash check.
    editor->titleField()->setText(QStringLiteral("two"));
    // Makes the text differ from the stored one, which is what brings up the question on the way
    // back.
    editor->editor()->append(QStringLiteral("\n// more"));
    back();
    ASSERT_TRUE(
        until([&] { return dialogTexts().contains(QStringLiteral("Do you want to save the changes?")); }));
    // Cancel here means leaving without saving, not staying in the editor.
    ASSERT_TRUE(pressDialogButton(QStringLiteral("Cancel")));
    EXPECT_TRUE(editorGone());
    EXPECT_EQ(stored()[1].content, QStringLiteral("// two")) << "Cancel drops the changes";

    QTest::mouseClick(view->rows()[1]->card(), Qt::LeftButton);
    // The earlier editor was destroyed when it closed, so the pointer has to be renewed.
    editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    editor->editor()->append(QStringLiteral("\n// kept"));
    back();
    ASSERT_TRUE(
        until([&] { return dialogTexts().contains(QStringLiteral("Do you want to save the changes?")); }));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("Confirm")));
    EXPECT_TRUE(editorGone());
    EXPECT_EQ(stored()[1].content, QStringLiteral("// two\n// kept"));
    // The same id and a count of 2 show that saving replaced the script and did not add a copy.
    EXPECT_EQ(stored()[1].id, QStringLiteral("s2"));
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(ScriptsTest, SelectionEditsDeletesAndIsClearedByBack)
{
    seed(QStringLiteral("s1"), QStringLiteral("one"), QStringLiteral("// one"));
    seed(QStringLiteral("s2"), QStringLiteral("two"), QStringLiteral("// two"));
    ScriptsView *view = openScriptsView();
    // The delete button does not exist without a selection, so tests check the pointer instead of
    // its visibility.
    EXPECT_EQ(view->deleteButton(), nullptr);

    // The check box starts the selection, while a tap on the card would open the editor at this
    // point.
    QTest::mouseClick(view->rows()[0]->checkBox(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return view->selectedId() == QStringLiteral("s1"); }));
    ASSERT_TRUE(until([&] { return view->mainButton()->text() == QStringLiteral("Edit"); }));
    ASSERT_NE(view->deleteButton(), nullptr);

    // In selection mode a tap moves the selection instead of opening.
    QTest::mouseClick(view->rows()[1]->card(), Qt::LeftButton);
    EXPECT_EQ(view->selectedId(), QStringLiteral("s2"));
    EXPECT_EQ(topOverlay(), nullptr);

    // Back with a selection only clears it.
    back();
    ASSERT_TRUE(until([&] { return view->selectedId().isEmpty(); }));
    // The page must use up this back step itself and stay on top, rather than be popped.
    EXPECT_TRUE(kit::Route::of(view)->isCurrent());
    EXPECT_EQ(view->mainButton()->text(), QStringLiteral("Add"));

    QTest::mouseClick(view->rows()[0]->checkBox(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return view->deleteButton() != nullptr; }));
    QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] {
        return dialogTexts().contains(QStringLiteral("Are you sure you want to delete the current Script?"));
    }));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("Confirm")));
    ASSERT_TRUE(until([&] { return stored().size() == 1; }));
    // The selection was on the first row, so "s2" is the one that must survive.
    EXPECT_EQ(stored()[0].id, QStringLiteral("s2"));
    // The deleted id must not stay selected, or the main button would go on offering to edit a
    // script that is gone.
    EXPECT_TRUE(view->selectedId().isEmpty());
    EXPECT_EQ(view->mainButton()->text(), QStringLiteral("Add"));

    // Two pages never share a selection.
    ScriptsView *second = openScriptsView();
    // The first page is still open underneath, so both keys exist at the same time and can be
    // compared.
    EXPECT_NE(second->selectionKey(), view->selectionKey());
}

} // namespace
} // namespace vantrel::ui::editor::test
