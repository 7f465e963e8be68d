#pragma once

#include "model/Overwrite.h"
#include "state/Listeners.h"
#include "ui/profiles/ProfilesContext.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace vantrel::ui::kit {
class CommonCard;
class InfoHeader;
class NullStatus;
class RadioGroup;
class ReorderableList;
} // namespace vantrel::ui::kit

namespace vantrel::ui::rules {
class RuleListEditor;
}

namespace vantrel::ui::profiles {

class ProfileText;

// Reads and writes one profile's override through the profiles container:
// every change is stored at once and keeps the other fields.
class OverwriteAccess final {
public:
    OverwriteAccess(app::GlobalState &state, QString id);

    // The stored override; none when no profile has the id.
    std::optional<model::Overwrite> value() const;
    void update(const std::function<model::Overwrite(const model::Overwrite &)> &change);
    const QString &id() const { return m_id; }
    app::GlobalState &state() const { return m_state; }
    viewstate::DerivedHandle<std::optional<model::Overwrite>> provider() const { return m_provider; }

private:
    app::GlobalState &m_state;
    QString m_id;
    viewstate::DerivedHandle<std::optional<model::Overwrite>> m_provider;
};

// The mode choice: a card for standard and one for script, the chosen one
// selected, and the description of the chosen mode.
class OverwriteTitle final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverwriteTitle)

public:
    OverwriteTitle(app::GlobalState &state, const QString &id, QWidget *parent = nullptr);

    void choose(model::OverwriteType type);
    kit::CommonCard *standardCard() const { return m_standard; }
    kit::CommonCard *scriptCard() const { return m_script; }
    // The row of the two mode cards, which scrolls sideways when they do not fit.
    QScrollArea *modeRow() const { return m_modeRow; }
    QString description() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    OverwriteAccess m_access;
    state::ScopedSubscription m_subscription;
    kit::CommonCard *m_standard;
    kit::CommonCard *m_script;
    QScrollArea *m_modeRow = nullptr;
    ProfileText *m_description;
};

// The profile's own added rules: add, edit, drag to reorder, select and
// delete. The selection lives under a key of this section's own.
class StandardContent final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StandardContent)

public:
    StandardContent(ProfilesContext context, const QString &id, QWidget *parent = nullptr);

    QList<model::Rule> rules() const;
    QSet<QString> selection() const;
    QCoro::Task<void> addOrUpdate(std::optional<model::Rule> rule);
    void toggleSelected(const QString &id);
    void selectAll();
    QCoro::Task<void> deleteSelected();
    void reorder(int from, int to);
    // A back request: true when it only cleared the selection.
    bool clearSelection();
    QCoro::Task<void> openGlobalRules();

    kit::ReorderableList *list() const;
    rules::RuleListEditor *ruleList() const { return m_rules; }
    QWidget *addButton() const { return m_add; }
    QWidget *deleteButton() const { return m_delete; }
    QWidget *selectAllButton() const { return m_selectAll; }
    kit::CommonCard *globalRulesCard() const { return m_globalCard; }

private:
    void rebuildActions();

    ProfilesContext m_context;
    OverwriteAccess m_access;
    state::ScopedSubscription m_overwriteSubscription;

    kit::InfoHeader *m_header = nullptr;
    QVBoxLayout *m_headerSlot;
    rules::RuleListEditor *m_rules;
    kit::CommonCard *m_globalCard;
    QWidget *m_add = nullptr;
    QWidget *m_delete = nullptr;
    QWidget *m_selectAll = nullptr;
};

// The script choice: one row per override script with a radio that can be
// toggled off, and the way to the scripts page.
class ScriptContent final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptContent)

public:
    ScriptContent(ProfilesContext context, const QString &id, QWidget *parent = nullptr);

    // Chooses the script, or clears the choice when it is the stored one.
    void chooseScript(const QString &scriptId);
    QList<kit::CommonCard *> rows() const { return m_rows; }
    kit::CommonCard *configureCard() const { return m_configure; }

private:
    void rebuild();

    ProfilesContext m_context;
    OverwriteAccess m_access;
    state::ScopedSubscription m_scriptsSubscription;
    state::ScopedSubscription m_overwriteSubscription;
    QVBoxLayout *m_rowsLayout;
    kit::RadioGroup *m_group = nullptr;
    QList<kit::CommonCard *> m_rows;
    kit::CommonCard *m_configure;
};

// The section of the chosen mode; a new mode builds a new section, so a
// selection never survives a switch.
class OverwriteContent final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverwriteContent)

public:
    OverwriteContent(ProfilesContext context, const QString &id, QWidget *parent = nullptr);

    // Null while the other mode is shown.
    StandardContent *standard() const { return m_standard; }
    ScriptContent *script() const { return m_script; }

private:
    void refresh();

    ProfilesContext m_context;
    OverwriteAccess m_access;
    state::ScopedSubscription m_subscription;
    std::optional<model::OverwriteType> m_shownType;
    QVBoxLayout *m_layout;
    StandardContent *m_standard = nullptr;
    ScriptContent *m_script = nullptr;
};

// The global added rules with a switch each: on while this profile has not
// turned the rule off.
class EditGlobalAddedRules final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditGlobalAddedRules)

public:
    EditGlobalAddedRules(app::GlobalState &state, const QString &id, QWidget *parent = nullptr);

    // Turns the rule off for this profile, or on again.
    void toggle(const QString &ruleId);
    QList<QWidget *> rows() const { return m_rows; }
    kit::NullStatus *emptyState() const { return m_empty; }

private:
    void rebuild();

    OverwriteAccess m_access;
    state::ScopedSubscription m_rulesSubscription;
    state::ScopedSubscription m_overwriteSubscription;
    QVBoxLayout *m_listLayout;
    QScrollArea *m_scroll;
    QList<QWidget *> m_rows;
    kit::NullStatus *m_empty;
};

} // namespace vantrel::ui::profiles
