// The editor page in the running client: when Save is offered, what a
// read-only page refuses, the selection menu, and the imports.
#include "EditorFixture.h"

#include "../async/AsyncTestSupport.h"
#include "i18n/CatalogueRegistry.h"
#include "i18n/Localization.h"
#include "i18n/MessageLookup.h"
#include "ui/editor/CodeEditor.h"
#include "ui/editor/ContextMenuControllerImpl.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/shell/FileDialogs.h"
#include "ui/shell/Picker.h"
#include "ui/shell/StatusManager.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace vantrel::ui::editor::test {
namespace {

// Keeps the order of the items, so comparing the result also checks the order of the menu.
QStringList labelsOf(const QList<kit::PopupMenuItemData> &items)
{
    QStringList labels;
    for (const kit::PopupMenuItemData &item : items) {
        labels.append(item.label);
    }
    return labels;
}

TEST_F(EditorTest, SaveIsOfferedOnlyWhileTextOrTitleDiffer)
{
    QStringList saved;
    EditorPageProps props = editable(QStringLiteral("mode: rule\n"), QStringLiteral("config"));
    // Records title and then text, so a call that swapped them or came twice would fail the
    // comparison at the end.
    props.onSave = [&](QWidget *, const QString &title, const QString &text) { saved << title << text; };
    EditorPage *page = openEditor(std::move(props));
    kit::IconButton *save = page->saveButton();
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());

    QTest::keyClick(page->editor(), Qt::Key_X);
    EXPECT_TRUE(save->isEnabled());
    // Taking the typed letter back restores the opening text, and Save goes off again: the
    // contents are compared, it is not enough that something was edited.
    QTest::keyClick(page->editor(), Qt::Key_Backspace);
    EXPECT_EQ(page->text(), QStringLiteral("mode: rule\n"));
    EXPECT_FALSE(save->isEnabled());

    QLineEdit *title = page->titleField();
    title->setFocus();
    // Puts the cursor at the end without selecting, so the S is appended and one Backspace gives
    // the old title back.
    title->end(false);
    QTest::keyClick(title, Qt::Key_S);
    EXPECT_TRUE(save->isEnabled());
    QTest::keyClick(title, Qt::Key_Backspace);
    EXPECT_FALSE(save->isEnabled());

    // The title holds at most 20 characters; a 21st is refused.
    title->clear();
    // Types the 21 letters from a to u; the field stops after t, the twentieth.
    QTest::keyClicks(title, QStringLiteral("abcdefghijklmnopqrstu"));
    EXPECT_EQ(title->text(), QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(title->placeholderText(), QStringLiteral("Unnamed"));

    // Only the title differs now, yet the callback must receive the unchanged text along with it.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(saved, (QStringList {QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("mode: rule\n")}));
}

TEST_F(EditorTest, ReadOnlyPageOffersNoSaveNoImportAndTakesNoFocus)
{
    EditorPageProps props = editable(QStringLiteral("port: 7890\n"));
    // The missing callback is what makes the page read-only; it also leaves the page without a
    // Save button.
    props.onSave = nullptr;
    props.titleEditable = false;
    EditorPage *page = openEditor(std::move(props));
    EXPECT_TRUE(page->readOnly());
    EXPECT_EQ(page->saveButton(), nullptr);
    EXPECT_FALSE(page->titleField()->isEnabled());
    // The whole list is compared, so an import entry left in the menu of a read-only page would
    // fail here.
    EXPECT_EQ(labelsOf(page->menuItems()),
        (QStringList {QStringLiteral("Search"), QStringLiteral("undo"), QStringLiteral("redo")}));

    EXPECT_EQ(page->editor()->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(page->editor()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    EXPECT_FALSE(page->editor()->hasFocus());
    // The key is sent straight to the editor although it has no focus, so it is the editor that
    // must refuse the change.
    QTest::keyClick(page->editor(), Qt::Key_X);
    EXPECT_EQ(page->text(), QStringLiteral("port: 7890\n"));
}

TEST_F(EditorTest, MenuOffersUndoAndRedoOnlyWhenPossibleAndTheImportsWhenAsked)
{
    // Both functions have to be set before openEditor, which copies the fixture's imports into the
    // page's properties.
    imports.fetchText = [this](QString url) { return app.request->getTextResponseForUrl(std::move(url)); };
    imports.pickFile
        = []() -> QCoro::Task<std::optional<app::ImportPickers::PickedFile>> { co_return std::nullopt; };
    EditorPage *page = openEditor(editable(QStringLiteral("a: 1\n")));
    QList<kit::PopupMenuItemData> items = page->menuItems();
    // The items are used by position from here on: Search, undo, redo and the import entry.
    ASSERT_EQ(items.size(), 4);
    // An entry that cannot be used stays in the menu without a handler, so the positions do not
    // shift.
    EXPECT_FALSE(items[1].onPressed) << "nothing to undo";
    EXPECT_FALSE(items[2].onPressed) << "nothing to redo";
    EXPECT_EQ(items[3].label, QStringLiteral("External fetch"));
    EXPECT_EQ(labelsOf(items[3].subItems),
        (QStringList {QStringLiteral("Import from URL"), QStringLiteral("Import from file")}));

    QTest::keyClick(page->editor(), Qt::Key_B);
    // The list is a picture of the page at the time of asking, so it is fetched anew after each
    // change.
    items = page->menuItems();
    ASSERT_TRUE(items[1].onPressed);
    items[1].onPressed();
    EXPECT_EQ(page->text(), QStringLiteral("a: 1\n"));
    items = page->menuItems();
    EXPECT_FALSE(items[1].onPressed);
    ASSERT_TRUE(items[2].onPressed);
    // Redo brings the typed letter back, so the text must differ from the opening text once more.
    items[2].onPressed();
    EXPECT_NE(page->text(), QStringLiteral("a: 1\n"));

    // A road that hands in no fetcher offers no import from a URL, which would close its dialog
    // and do nothing.
    EditorPageProps fileOnly = editable(QStringLiteral("a: 1\n"));
    // Setting one import is enough to keep openEditor from filling in the fixture's own, which
    // would add the fetcher again.
    fileOnly.imports.pickFile = imports.pickFile;
    items = openEditor(std::move(fileOnly))->menuItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(labelsOf(items[3].subItems), QStringList {QStringLiteral("Import from file")});
}

TEST_F(EditorTest, SelectionMenuFollowsTheSelectionAndThePage)
{
    struct Row {
        const char *name;
        bool readOnly;
        int selectedChars; // -1: everything
        QStringList expected;
    };
    const QString copy = QStringLiteral("Copy");
    const QString paste = QStringLiteral("Paste");
    const QString cut = QStringLiteral("Cut");
    const QString all = QStringLiteral("Select all");
    // Copy needs a selection, Paste an editable page, Cut both, and Select all a selection that
    // does not yet cover everything. With nothing selected an editable page offers only Paste, and
    // a read-only page shows no menu.
    const Row rows[] = {
        {"read-only, nothing selected", true, 0, {}},
        {"read-only, a part selected", true, 3, {copy, all}},
        {"read-only, everything selected", true, -1, {copy}},
        {"editable, nothing selected", false, 0, {paste}},
        {"editable, a part selected", false, 3, {copy, paste, cut, all}},
        {"editable, everything selected", false, -1, {copy, paste, cut}},
    };
    for (const Row &row : rows) {
        EditorPageProps props = editable(QStringLiteral("proxies: []\n"));
        if (row.readOnly) {
            props.onSave = nullptr;
        }
        EditorPage *page = openEditor(std::move(props));
        CodeEditor *editor = page->editor();
        if (row.selectedChars < 0) {
            editor->selectAll(true);
        } else if (row.selectedChars > 0) {
            // The arguments are line and column of the start, then of the end, so 3 selects the
            // first three characters of the first line.
            editor->setSelection(0, 0, 0, row.selectedChars);
        }
        // A right-click asks for the menu.
        QContextMenuEvent click(
            QContextMenuEvent::Mouse, QPoint(40, 10), editor->viewport()->mapToGlobal(QPoint(40, 10)));
        // Sent to the viewport, the widget inside the editor's scroll area that gets the real
        // mouse events.
        QApplication::sendEvent(editor->viewport(), &click);
        EXPECT_EQ(selectionMenu(*page), row.expected) << row.name;
        // Where no entries are expected the menu is not shown, and its toolbar is not touched.
        if (!row.expected.isEmpty()) {
            EXPECT_EQ(page->selectionMenu().toolbar()->parentWidget(), page)
                << "an overlay child of the page";
        }
        // Closes this row's page, then waits until the navigator has nothing left to pop, so the
        // next row starts from the same place.
        shell->navigator().pop();
        ASSERT_TRUE(until([&] { return !shell->navigator().canPop(); }));
    }
}

TEST_F(EditorTest, SelectionMenuStaysForItsFirstChangeThenGoesWithTheSelection)
{
    EditorPage *page = openEditor(editable(QStringLiteral("rules:\n  - MATCH,DIRECT\n")));
    CodeEditor *editor = page->editor();

    // A finished mouse selection shows it.
    QWidget *viewport = editor->viewport();
    // Asks the editor for the pixel position of characters 0 and 5, so the drag covers "rules"
    // whatever the font; 5 pixels down puts it inside the line instead of on its upper edge.
    const QPoint from(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 0L),
        editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, 0L) + 5);
    const QPoint to(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 5L), from.y());
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // Built by hand with the left button held, which is what makes the move a drag that selects.
    QMouseEvent move(
        QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(editor->hasSelectedText());
    EXPECT_EQ(selectionMenu(*page),
        (QStringList {QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Cut"),
            QStringLiteral("Select all")}));

    // The first change after showing never hides it; a later one that
    // leaves nothing selected does.
    page->selectionMenu().show(QPoint(10, 10));
    editor->setSelection(0, 0, 0, 2);
    EXPECT_FALSE(selectionMenu(*page).isEmpty());
    // Start and end are the same, which leaves nothing selected.
    editor->setSelection(0, 1, 0, 1);
    EXPECT_TRUE(selectionMenu(*page).isEmpty());

    // An entry runs, then the menu goes.
    editor->setSelection(0, 0, 0, 5);
    page->selectionMenu().show(QPoint(10, 10));
    const QList<kit::Button *> buttons = page->selectionMenu().toolbar()->buttons();
    ASSERT_FALSE(buttons.isEmpty());
    // Copy comes first in the menu's order, hence the check of the clipboard below.
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("rules"));
    EXPECT_TRUE(until([&] { return !page->selectionMenu().isShown(); }));
}

TEST_F(EditorTest, FileImportReplacesTheTextAsOneUndoableStepAndRefusesBrokenText)
{
    QByteArray picked = QStringLiteral("# 代理配置：中文注释\nmixed-port: 7890\n").toUtf8();
    // Holds the bytes by reference, so assigning to picked later changes what the next import
    // delivers.
    imports.pickFile = [&picked]() -> QCoro::Task<std::optional<app::ImportPickers::PickedFile>> {
        co_return app::ImportPickers::PickedFile {QStringLiteral("config.yaml"), picked};
    };
    EditorPage *page = openEditor(editable(QStringLiteral("old: text\n")));
    // A typed letter makes the text before the import differ from the opening text. An undo that
    // also took back the typing would then be noticed.
    QTest::keyClick(page->editor(), Qt::Key_Z);
    const QString before = page->text();

    auto importing = page->handleImportFormFile();
    // The import is a coroutine that goes on while events run, so the test polls it instead of
    // blocking on it.
    ASSERT_TRUE(until([&] { return importing.isReady(); }));
    EXPECT_EQ(page->text(), QString::fromUtf8(picked));
    EXPECT_TRUE(page->saveButton()->isEnabled());

    // One undo takes the whole import back, not one character of it.
    QTest::keyClick(page->editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(page->text(), before);

    // Bytes that are not UTF-8 never reach the text.
    picked = QByteArray("name: \xff\xfe broken\n");
    auto refused = page->handleImportFormFile();
    ASSERT_TRUE(until([&] { return refused.isReady(); }));
    EXPECT_EQ(page->text(), before);
    // The notice may appear later than the import ends, so it is waited for as well.
    EXPECT_TRUE(until([&] {
        const auto &shown = shell->statusManager().messages();
        return !shown.isEmpty() && shown.last().text == QStringLiteral("The file is not UTF-8 text");
    }));
}

TEST_F(EditorTest, UrlImportChecksTheValueThenTakesTheBody)
{
    imports.fetchText = [this](QString url) { return app.request->getTextResponseForUrl(std::move(url)); };
    EditorPage *page = openEditor(editable(QStringLiteral("old: text\n")));

    struct Row {
        const char *typed;
        std::optional<QString> error;
    };
    auto importing = page->handleImportFormUrl();
    // Taken without waiting: the dialog has to be on top as soon as the import call returns to the
    // test.
    kit::InputDialog *dialog = topInputDialog();
    ASSERT_NE(dialog, nullptr);
    // An empty value and one that is no URL get different messages, a leading space is refused
    // rather than trimmed, and ftp passes, so the check is not limited to http.
    for (const Row &row : {Row {"", QStringLiteral("Value cannot be empty")},
             Row {"abc", QStringLiteral("Value must be a url")},
             Row {" http://x", QStringLiteral("Value must be a url")},
             Row {"ftp://host/rules", std::nullopt}}) {
        dialog->field()->setText(QString::fromLatin1(row.typed));
        // Checks the field without submitting, so one dialog serves all the rows and the import
        // keeps waiting.
        dialog->field()->validate();
        EXPECT_EQ(dialog->field()->errorText(), row.error) << row.typed;
    }

    // Contains characters outside ASCII, so a body decoded with the wrong encoding would not
    // match.
    const QByteArray body = QStringLiteral("rules:\n  - DOMAIN,例子.cn,DIRECT\n").toUtf8();
    app.server.setAnswer(vantrel::test::FakeAnswer::text(body));
    dialog->field()->setText(app.server.url(QStringLiteral("/rules.yaml")));
    dialog->submit();
    ASSERT_TRUE(until([&] { return importing.isReady(); }));
    EXPECT_EQ(page->text(), QString::fromUtf8(body));

    // An error answer is a failed import: the text stays.
    app.server.setAnswer(vantrel::test::FakeAnswer::text("not found", 404));
    auto failing = page->handleImportFormUrl();
    dialog = topInputDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(app.server.url(QStringLiteral("/missing")));
    dialog->submit();
    ASSERT_TRUE(until([&] { return failing.isReady(); }));
    EXPECT_EQ(page->text(), QString::fromUtf8(body));

    // Cancelling changes nothing.
    auto cancelled = page->handleImportFormUrl();
    ASSERT_NE(topInputDialog(), nullptr);
    // Closes the dialog without a value; the waiting import must still come to its end, or the
    // poll below would fail.
    shell->navigator().pop();
    ASSERT_TRUE(until([&] { return cancelled.isReady(); }));
    EXPECT_EQ(page->text(), QString::fromUtf8(body));
}

// A failed import tells the user why in the language they chose, the detail kept after it: the
// status of an address that answers with an error, the path of a file that cannot be read (the
// shell's own picker, with the file gone by the time it is read).
TEST_F(EditorTest, AFailedImportSaysWhyInTheUsersLanguageWithItsDetail)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    shell::NextAnswerFileDialogs dialogs;
    // Works on the dialogs object above and is itself captured by reference in pickFile, so both
    // must live until the imports are done.
    shell::Picker picker(folder.path(), dialogs);
    imports.fetchText = [this](QString url) { return app.request->getTextResponseForUrl(std::move(url)); };
    imports.pickFile = [&picker] { return picker.pickImportFile(); };
    EditorPage *page = openEditor(editable(QStringLiteral("old: text\n")));
    // The language is changed with the page already open, so the messages must be looked up when
    // an import fails, not when the page is built.
    editApp([](model::AppSettingProps &settings) { settings.locale = QStringLiteral("ja"); });
    const i18n::MessageLookup *japanese = i18n::findExact(QStringLiteral("ja"));
    ASSERT_NE(japanese, nullptr);
    // The setting takes effect while events run; an import started earlier could still report in
    // the former language.
    ASSERT_TRUE(until([] { return i18n::Localization::instance().defaultLocale() == QStringLiteral("ja"); }));
    // Returns a copy, or an empty string while there is no notice, so it can be polled from the
    // start.
    const auto lastShown = [&] {
        const auto &shown = shell->statusManager().messages();
        return shown.isEmpty() ? QString() : shown.last().text;
    };

    app.server.setAnswer(vantrel::test::FakeAnswer::text("not found", 404));
    auto refused = page->handleImportFormUrl();
    kit::InputDialog *dialog = topInputDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(app.server.url(QStringLiteral("/missing.yaml")));
    dialog->submit();
    ASSERT_TRUE(until([&] { return refused.isReady(); }));
    // The translated sentence and then the detail, which is not translated: the status the server
    // answered with, ": HTTP 404".
    const QString status = *japanese->text(u"importUrlStatus", {}) + QStringLiteral(": HTTP 404");
    EXPECT_TRUE(until([&] { return lastShown() == status; })) << lastShown().toStdString();

    const QString gone = folder.filePath(QStringLiteral("gone.yaml"));
    // The dialog hands back a path in the temporary folder where no file was ever made, so picking
    // succeeds and reading fails.
    dialogs.setNextAnswer(gone);
    auto unread = page->handleImportFormFile();
    ASSERT_TRUE(until([&] { return unread.isReady(); }));
    // Ends at the colon after the path. What follows is not fixed by the test, which is why the
    // notice is compared by its beginning only.
    const QString notRead
        = *japanese->text(u"fileNotRead", {}) + QStringLiteral(": ") + QDir::toNativeSeparators(gone) + u':';
    // The notice before it has its time first.
    EXPECT_TRUE(until([&] { return lastShown().startsWith(notRead); }, 500)) << lastShown().toStdString();
    // Neither of the two failed imports may have touched the text.
    EXPECT_EQ(page->text(), QStringLiteral("old: text\n"));
}

} // namespace
} // namespace vantrel::ui::editor::test
