#pragma once

#include "model/Enums.h"
#include "state/Derived.h"
#include "ui/editor/EditorImports.h"
#include "ui/kit/overlay/CommonPopupMenu.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

class QLineEdit;

namespace vantrel::ui::kit {
class CommonPopScope;
class CommonPopupBox;
class CommonScaffold;
class IconButton;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::editor {

class CodeEditor;
class ContextMenuControllerImpl;
class FindController;
class FindPanel;

struct EditorPageProps {
    QString label;
    QString content;
    QList<model::Language> languages;
    // Offered only when the page is editable too.
    bool allowImport = false;
    bool titleEditable = false;
    // Absent: the page is read-only.
    std::function<void(QWidget *context, const QString &title, const QString &text)> onSave;
    // Asked on back; the page closes only on true.
    std::function<QCoro::Task<bool>(QWidget *context, QString title, QString text)> onPop;
    EditorImports imports;
    // The narrow layout's flag; absent: the wide layout.
    state::Derived<bool> *isMobileView = nullptr;
};

// The full-page text editor: a title, the code view with its find bar and
// selection menu, undo and redo, and imports from a URL or a file. It knows
// nothing of what the text is; its caller saves, validates and asks about
// unsaved changes through the callbacks.
class EditorPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorPage)

public:
    static constexpr int kTitleMaxLength = 20;

    explicit EditorPage(EditorPageProps props, QWidget *parent = nullptr);
    ~EditorPage() override;

    bool readOnly() const { return m_readOnly; }
    QString title() const;
    QString text() const;
    // The text or the title differs from the opening one.
    bool isChanged() const;

    // Find mode on: the find bar opens with the focus in its field.
    void handleSearch();
    QCoro::Task<void> handleImportFormUrl();
    QCoro::Task<void> handleImportFormFile();
    // The more-menu's entries as they stand now.
    QList<kit::PopupMenuItemData> menuItems();

    CodeEditor *editor() const { return m_editor; }
    FindController &findController() const { return *m_find; }
    FindPanel *findPanel() const { return m_findPanel; }
    ContextMenuControllerImpl &selectionMenu() const { return *m_toolbar; }
    QLineEdit *titleField() const { return m_title; }
    // Null on a read-only page.
    kit::IconButton *saveButton() const { return m_save; }
    kit::CommonPopupBox *menuBox() const { return m_menu; }
    kit::CommonScaffold *scaffold() const { return m_scaffold; }

private:
    void updateSave();
    void styleTitle();
    QCoro::Task<bool> mayPop(QWidget *context);
    void importText(const QString &text);

    EditorPageProps m_props;
    bool m_readOnly;
    QByteArray m_contentBytes;
    QLineEdit *m_title;
    CodeEditor *m_editor;
    std::unique_ptr<FindController> m_find;
    FindPanel *m_findPanel;
    std::unique_ptr<ContextMenuControllerImpl> m_toolbar;
    kit::IconButton *m_save = nullptr;
    kit::CommonPopupBox *m_menu = nullptr;
    kit::CommonScaffold *m_scaffold = nullptr;
    kit::CommonPopScope *m_scope = nullptr;
    kit::ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::editor
