#pragma once

#include "../ui_shell/ShellFixture.h"
#include "ui/editor/EditorPage.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/shell/MainWindow.h"

#include <QStringList>

namespace vantrel::ui::kit {
class InputDialog;
} // namespace vantrel::ui::kit

namespace vantrel::ui::editor::test {

// The editor's screens in the running client: pages are opened over the
// window's root navigator, and the dialogs they raise are answered from the
// top of that navigator.
class EditorTest : public shell::test::ShellTest {
protected:
    // What every page here starts from: an editable YAML text.
    static EditorPageProps editable(const QString &content, const QString &label = {});

    // Pushes the page and waits until it is the one shown.
    EditorPage *openEditor(EditorPageProps props);
    // The scripts screen as the dashboard drawer opens it.
    ScriptsView *openScriptsView();
    // Back, as the window's back key asks for it.
    void back();

    // The content of the top route when it is a dialog or a sheet, else null.
    QWidget *topOverlay() const;
    kit::InputDialog *topInputDialog() const;
    // The texts of the top dialog's labels.
    QStringList dialogTexts() const;
    // Presses the top dialog's button with that text; false when there is none.
    bool pressDialogButton(const QString &text);
    // The labels of the entries of a selection menu shown now.
    QStringList selectionMenu(EditorPage &page) const;

    EditorImports imports;
};

} // namespace vantrel::ui::editor::test
