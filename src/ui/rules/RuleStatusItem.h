#pragma once

#include "model/Rules.h"

#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {
class CommonCard;
class Switch;
} // namespace vantrel::ui::kit

namespace vantrel::ui::rules {

class RuleText;

// A rule that can be switched on and off: the rule line and a switch on a
// filled card of radius 18. The switch reports its new position; a press on
// the card reports the opposite of the shown flag.
class RuleStatusItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleStatusItem)

public:
    using OnChanged = std::function<void(bool enabled)>;

    RuleStatusItem(bool enabled, model::Rule rule, OnChanged onChanged, QWidget *parent = nullptr);

    const model::Rule &rule() const { return m_rule; }
    kit::CommonCard *card() const { return m_card; }
    kit::Switch *toggle() const { return m_switch; }
    RuleText *text() const { return m_text; }

private:
    model::Rule m_rule;
    RuleText *m_text;
    kit::Switch *m_switch;
    kit::CommonCard *m_card;
};

} // namespace vantrel::ui::rules
