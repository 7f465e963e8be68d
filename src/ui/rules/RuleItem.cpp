/*
 * Builds one row of a rule list: the rule line and a check box inside a card, with the two ways of
 * pressing it wired to separate callbacks. The check box passes on only the rule's id, while a
 * press on the card passes on the whole rule.
 */
#include "ui/rules/RuleItem.h"

#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/rules/RuleText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantrel::ui::rules {

namespace {

// The check box's own box, as in the kit's selectable rows.
constexpr int kCheckSide = 24;

} // namespace

// The text and the check box read m_rule rather than the parameter, which has been moved from by
// then; this needs m_rule to stay declared ahead of them.
RuleItem::RuleItem(bool isSelected, model::Rule rule, OnSelected onSelected, OnEdit onEdit, QWidget *parent)
    : QWidget(parent)
    , m_rule(std::move(rule))
    , m_text(new RuleText(m_rule.value))
    , m_check(new kit::CommonCheckBox(m_rule.value))
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    row->addWidget(m_text, 1);
    // Set before the connect below, so the starting value is not reported as a selection.
    m_check->setValue(isSelected);
    m_check->setFixedSize(kCheckSide, kCheckSide);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    connect(m_check, &kit::CommonCheckBox::valueChanged, this, [this, onSelected](bool) {
        if (onSelected) {
            onSelected(m_rule.id);
        }
    });

    m_card = new kit::CommonCard(model::CommonCardType::filled, content);
    m_card->setRadius(18);
    m_card->setSelected(isSelected);
    m_card->setAccessibleName(m_rule.value);
    if (onEdit) {
        m_card->setOnPressed([this, onEdit = std::move(onEdit)] { onEdit(m_rule); });
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 4, 16, 4);
    outer->addWidget(m_card);
}

} // namespace vantrel::ui::rules
