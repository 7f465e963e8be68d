#pragma once

#include "model/Rules.h"
#include "state/Listeners.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::app {
class GlobalState;
}

namespace vantrel::state {
class SelectedItems;
}

namespace vantrel::ui::kit {
class ReorderableList;
struct MessageOptions;
} // namespace vantrel::ui::kit

namespace vantrel::ui::rules {

// Where a rule list lives: `read` gives the stored rules, `write` stores a
// whole new list in their place.
struct RuleStore {
    std::function<QList<model::Rule>()> read;
    std::function<void(QList<model::Rule>)> write;
};

struct RuleListOptions {
    // The list grows to show every row, for a page that scrolls as a whole.
    bool fitRows = false;
    // Select all on a partial selection selects exactly the list's rules,
    // dropping ids of rules removed meanwhile, instead of adding them to it.
    bool selectAllReplaces = false;
    QMargins insets;
};

// A list of rules the user adds to, edits (a tap on a row), reorders (drag
// after a long press), selects (a row's check box) and deletes. Every change
// is stored at once through the store. The selection lives in the run-time
// state under a key of this list's own, so a new list starts with nothing
// selected. The owner tells the list when the stored rules changed and
// draws its own buttons from `rebuilt`.
class RuleListEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleListEditor)

public:
    RuleListEditor(
        app::GlobalState &state, RuleStore store, RuleListOptions options, QWidget *parent = nullptr);
    ~RuleListEditor() override;

    const QString &selectionKey() const { return m_selectionKey; }
    QList<model::Rule> rules() const { return m_store.read(); }
    QSet<QString> selection() const;
    void setSelection(QSet<QString> selection);
    bool allSelected() const;
    kit::ReorderableList *list() const { return m_list; }

    QCoro::Task<void> addOrUpdate(std::optional<model::Rule> rule);
    void toggleSelected(const QString &id);
    void selectAll();
    QCoro::Task<void> deleteSelected();
    // Moves rule `from` to `to`, `to` counted before the rule is taken out.
    void reorder(int from, int to);
    // True when there was a selection to clear.
    bool clearSelection();

    // Asks a question of the user unless this list already asks one; absent
    // when it did not ask, or when the list is gone before the answer.
    QCoro::Task<std::optional<bool>> ask(kit::MessageOptions options);

    // Rows follow the store after the event that changed it: a row's own
    // check box or drag may be what is running now.
    void scheduleRebuild();

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void fitRows();
    QWidget *buildRow(int index, bool isDecorator);

    app::GlobalState &m_state;
    RuleStore m_store;
    const RuleListOptions m_options;
    const QString m_selectionKey;
    std::shared_ptr<state::SelectedItems> m_selected;
    state::ScopedSubscription m_selectionSubscription;
    // The rules the rows were built from.
    QList<model::Rule> m_shown;
    bool m_rebuildPending = false;
    bool m_asking = false;
    kit::ReorderableList *m_list;
};

} // namespace vantrel::ui::rules
