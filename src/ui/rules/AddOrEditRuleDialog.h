#pragma once

#include "model/Enums.h"
#include "model/Rules.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {
class Button;
class CommonDialog;
class EditableDropdown;
class OutlinedTextField;
class SettingTextCard;
} // namespace vantrel::ui::kit

namespace vantrel::ui::rules {

// The rule types a user may pick for an added rule: every type in order but
// RULE-SET, SUB-RULE and MATCH.
const QList<model::RuleAction> &addedRuleActions();

// Writes one added rule: its type, content, target and, for the types that
// take them, the source-IP and no-resolve options. It closes its route with
// the finished model::Rule; an edited rule keeps its id. A rule whose type
// is none of the offered ones keeps its keyword as written until the user
// picks a type.
class AddOrEditRuleDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddOrEditRuleDialog)

public:
    explicit AddOrEditRuleDialog(std::optional<model::Rule> rule = std::nullopt, QWidget *parent = nullptr);

    // Checks the fields, showing every error; when they pass, closes with
    // the rule.
    void submit();
    // Asks for the type in a list of the offered ones; dismissing it keeps
    // the type.
    QCoro::Task<void> chooseType();

    model::RuleAction ruleAction() const { return m_ruleAction; }
    // What the type button shows: the keyword of the type, or the one kept
    // from the edited line.
    QString keyword() const;
    bool src() const { return m_src; }
    bool noResolve() const { return m_noResolve; }
    // The rule line the fields make now.
    QString ruleLine() const;

    kit::CommonDialog *dialog() const { return m_dialog; }
    kit::Button *typeButton() const { return m_type; }
    kit::OutlinedTextField *contentField() const { return m_content; }
    kit::EditableDropdown *targetDropdown() const { return m_target; }
    // The two option cards, in a row that shows only for types with options.
    QWidget *optionsRow() const { return m_options; }
    kit::SettingTextCard *sourceIpCard() const { return m_sourceIp; }
    kit::SettingTextCard *noResolveCard() const { return m_noResolveCard; }
    kit::Button *confirmButton() const { return m_confirm; }

private:
    void initState();
    void setRuleAction(model::RuleAction action);
    bool takesOptions() const;
    void refresh();

    std::optional<model::Rule> m_rule;
    model::RuleAction m_ruleAction = model::RuleAction::DOMAIN;
    // The edited line's own keyword while it names no offered type (or the
    // line did not parse); cleared once the user picks a type.
    std::optional<QString> m_keptKeyword;
    bool m_noResolve = false;
    bool m_src = false;
    QStringList m_targetEntries;

    kit::Button *m_type;
    kit::OutlinedTextField *m_content;
    kit::EditableDropdown *m_target;
    QWidget *m_options;
    kit::SettingTextCard *m_sourceIp;
    kit::SettingTextCard *m_noResolveCard;
    kit::Button *m_confirm;
    kit::CommonDialog *m_dialog;
    bool m_choosing = false;
};

} // namespace vantrel::ui::rules
