#pragma once

#include "model/Operation.h"
#include "model/Rules.h"
#include "state/Listeners.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace vantrel::app {
class GlobalState;
}

namespace vantrel::ui::kit {
class CommonScaffold;
class NullStatus;
class ReorderableList;
} // namespace vantrel::ui::kit

namespace vantrel::ui::rules {

class RuleListEditor;

// The user's global added rules, which the running configuration puts ahead
// of the profile's own: add, edit, reorder by dragging after a long press,
// delete the selected ones, and reset to the list the page opened with.
// Every change is written to the configuration at once. The selection lives
// in the run-time state under a key of this page's own.
class AddedRulesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddedRulesView)

public:
    explicit AddedRulesView(app::GlobalState &state, QWidget *parent = nullptr);
    ~AddedRulesView() override;

    const QString &selectionKey() const;
    QList<model::Rule> rules() const;
    QSet<QString> selection() const;

    kit::CommonScaffold *scaffold() const { return m_scaffold; }
    kit::ReorderableList *list() const;
    kit::NullStatus *emptyState() const { return m_empty; }
    // The bar's buttons shown now, null when not shown.
    QWidget *deleteButton() const { return m_delete; }
    QWidget *resetButton() const { return m_reset; }
    QWidget *addButton() const { return m_add; }
    QWidget *selectAllButton() const { return m_selectAll; }

    // What the bar and the rows run.
    QCoro::Task<void> addOrUpdate(std::optional<model::Rule> rule);
    void toggleSelected(const QString &id);
    void selectAll();
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> reset();
    // Moves rule `from` to `to`, `to` counted before the rule is taken out.
    void reorder(int from, int to);
    // A back request: clears a selection, else closes the page.
    void back();

private:
    void rebuildActions();

    app::GlobalState &m_state;
    const QList<model::Rule> m_originRules;
    model::Operation<void()> m_exitEdit;
    state::ScopedSubscription m_rulesSubscription;

    kit::CommonScaffold *m_scaffold;
    QStackedWidget *m_stack;
    RuleListEditor *m_rules;
    kit::NullStatus *m_empty;
    QWidget *m_delete = nullptr;
    QWidget *m_reset = nullptr;
    QWidget *m_add = nullptr;
    QWidget *m_selectAll = nullptr;
};

// Opens the added rules beside the current page (as a page of its own on a
// narrow window), as the dashboard drawer's card does; completes when the
// page is closed.
QCoro::Task<void> openAddedRules(QWidget *context, app::GlobalState &state);

} // namespace vantrel::ui::rules
