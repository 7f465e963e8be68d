#pragma once

#include "model/Rules.h"

#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {
class CommonCard;
class CommonCheckBox;
} // namespace vantrel::ui::kit

namespace vantrel::ui::rules {

class RuleText;

// A row of a rule list: the rule line on a filled card of radius 18 with a
// round check box. The box selects the rule; a press on the row edits it.
class RuleItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleItem)

public:
    using OnSelected = std::function<void(const QString &id)>;
    using OnEdit = std::function<void(const model::Rule &rule)>;

    RuleItem(
        bool isSelected, model::Rule rule, OnSelected onSelected, OnEdit onEdit, QWidget *parent = nullptr);

    const model::Rule &rule() const { return m_rule; }
    kit::CommonCard *card() const { return m_card; }
    kit::CommonCheckBox *checkBox() const { return m_check; }
    RuleText *text() const { return m_text; }

private:
    model::Rule m_rule;
    RuleText *m_text;
    kit::CommonCheckBox *m_check;
    kit::CommonCard *m_card;
};

} // namespace vantrel::ui::rules
