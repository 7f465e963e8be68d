#pragma once

#include "model/CommonRecords.h"
#include "state/RunTimeContainers.h"
#include "ui/editor/EditorImports.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace vantrel::app {
class GlobalState;
} // namespace vantrel::app

namespace vantrel::ui::kit {
class Button;
class CommonScaffold;
class CommonSelectedListItem;
class IconButton;
class NullStatus;
} // namespace vantrel::ui::kit

namespace vantrel::ui::editor {

class ScriptWarningCard;

// What the scripts screen takes from the program.
struct ScriptsContext {
    app::GlobalState &globalState;
    EditorImports imports;
};

// The user's override scripts: a warning card, one row per script, and
// adding, editing (in the editor page, as an extended sheet), renaming and
// deleting scripts with their names kept unique. One script at a time may
// be selected, under this page's own selection key.
class ScriptsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptsView)

public:
    // The text a new script starts with.
    static inline const QString kTemplate = QStringLiteral("const main = (config) => {\n  return config;\n}");
    static constexpr double kEditorMaxWidth = 720;

    explicit ScriptsView(ScriptsContext context, QWidget *parent = nullptr);
    ~ScriptsView() override;

    QString selectionKey() const { return m_key; }
    QString selectedId() const;

    void handleSelected(const QString &id);
    // Opens the editor for the script with that id, or for a new script.
    QCoro::Task<void> handleToEditor(std::optional<QString> id);
    QCoro::Task<void> handleDelScript(QString id);

    kit::CommonScaffold *scaffold() const { return m_scaffold; }
    ScriptWarningCard *warningCard() const { return m_card; }
    kit::NullStatus *emptyState() const { return m_empty; }
    QList<kit::CommonSelectedListItem *> rows() const { return m_rows; }
    // "Add" or "Edit", whichever the bar offers now.
    kit::Button *mainButton() const { return m_mainButton; }
    // Null while nothing is selected.
    kit::IconButton *deleteButton() const { return m_deleteButton; }

private:
    void rebuild();
    void rebuildActions();
    QCoro::Task<bool> backRequested();
    QCoro::Task<bool> handleEditorPop(QWidget *editor, QString title, QString text, QString initialLabel,
        QString initialContent, std::optional<model::Script> script);
    QCoro::Task<void> handleEditorSave(
        QWidget *editor, QString title, QString text, std::optional<model::Script> script);

    ScriptsContext m_context;
    QString m_key;
    std::shared_ptr<state::SelectedItem> m_selection;
    kit::CommonScaffold *m_scaffold;
    QScrollArea *m_list;
    ScriptWarningCard *m_card = nullptr;
    kit::NullStatus *m_empty = nullptr;
    QList<kit::CommonSelectedListItem *> m_rows;
    kit::Button *m_mainButton = nullptr;
    kit::IconButton *m_deleteButton = nullptr;
    bool m_hadScripts = false;
    std::vector<state::Subscription> m_subscriptions;
};

// Opens the scripts screen as a page over `context`'s navigator. The page
// belongs to its route; the pointer is for a caller that looks at it.
ScriptsView *openScripts(QWidget *context, ScriptsContext scripts);

} // namespace vantrel::ui::editor
