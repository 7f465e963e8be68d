/*
 * Opens editor screens over the running client's root navigator and works the dialogs that appear
 * on top of them. Opening waits until the new route is current and visible, so a test can use the
 * page at once. The dialog helpers all start from whatever route is on top at the time of the
 * call, so their answer changes as routes come and go, and they give null, false or an empty list
 * when no overlay is there.
 */
#include "EditorFixture.h"

#include "ui/editor/ContextMenuControllerImpl.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/overlay/OverlayRoute.h"

#include <QLabel>
#include <QTest>

namespace vantrel::ui::editor::test {

EditorPageProps EditorTest::editable(const QString &content, const QString &label)
{
    EditorPageProps props;
    props.label = label;
    props.content = content;
    props.languages = {model::Language::yaml};
    props.titleEditable = true;
    props.allowImport = true;
    // Does nothing but must be set: a page without onSave is read-only.
    props.onSave = [](QWidget *, const QString &, const QString &) {};
    return props;
}

EditorPage *EditorTest::openEditor(EditorPageProps props)
{
    // The fixture's imports step in only when the test set neither function, so a page given just
    // a file picker keeps its missing fetcher.
    if (!props.imports.fetchText && !props.imports.pickFile) {
        props.imports = imports;
    }
    if (props.isMobileView == nullptr) {
        props.isMobileView = &runTime().isMobileViewProvider();
    }
    auto *page = new EditorPage(std::move(props));
    kit::BaseNavigator::pushPage(shell->navigator().home(), page);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the page is
    // returned even if the wait fails.
    EXPECT_TRUE(until([&] {
        kit::Route *route = kit::Route::of(page);
        return route != nullptr && route->isCurrent() && page->isVisible();
    }));
    return page;
}

ScriptsView *EditorTest::openScriptsView()
{
    // Guarded because the wait runs events, during which the view could be deleted; null is
    // returned then.
    QPointer<ScriptsView> view = openScripts(shell->navigator().home(), ScriptsContext {*app.state, imports});
    EXPECT_TRUE(until([&] {
        kit::Route *route = view.isNull() ? nullptr : kit::Route::of(view);
        return route != nullptr && route->isCurrent() && view->isVisible();
    }));
    return view;
}

void EditorTest::back()
{
    shell->navigator().maybePop();
}

QWidget *EditorTest::topOverlay() const
{
    auto *route = dynamic_cast<kit::OverlayRoute *>(shell->navigator().top());
    return route != nullptr ? route->content() : nullptr;
}

kit::InputDialog *EditorTest::topInputDialog() const
{
    QWidget *content = topOverlay();
    if (content == nullptr) {
        return nullptr;
    }
    // The dialog may be the overlay's content itself or sit somewhere inside it, so both are
    // tried.
    if (auto *dialog = qobject_cast<kit::InputDialog *>(content)) {
        return dialog;
    }
    return content->findChild<kit::InputDialog *>();
}

QStringList EditorTest::dialogTexts() const
{
    QStringList texts;
    if (QWidget *content = topOverlay()) {
        for (const QLabel *label : content->findChildren<QLabel *>()) {
            texts.append(label->text());
        }
    }
    return texts;
}

bool EditorTest::pressDialogButton(const QString &text)
{
    QWidget *content = topOverlay();
    if (content == nullptr) {
        return false;
    }
    for (kit::Button *button : content->findChildren<kit::Button *>()) {
        if (button->text() == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            // Returns right after the click, which may close the dialog and delete the buttons
            // still in the list.
            return true;
        }
    }
    return false;
}

QStringList EditorTest::selectionMenu(EditorPage &page) const
{
    ContextMenuControllerImpl &menu = page.selectionMenu();
    // A hidden menu and one never shown both give an empty list, so the toolbar is asked only once
    // the menu is up.
    return menu.isShown() && menu.toolbar()->isVisible() ? menu.toolbar()->labels() : QStringList();
}

} // namespace vantrel::ui::editor::test
