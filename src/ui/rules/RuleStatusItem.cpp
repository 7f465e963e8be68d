#include "ui/rules/RuleStatusItem.h"

#include "ui/kit/controls/Switch.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/rules/RuleText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantrel::ui::rules {

RuleStatusItem::RuleStatusItem(bool enabled, model::Rule rule, OnChanged onChanged, QWidget *parent)
    : QWidget(parent)
    , m_rule(std::move(rule))
    , m_text(new RuleText(m_rule.value))
    , m_switch(new kit::Switch(m_rule.value))
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    row->addWidget(m_text, 1);
    m_switch->setChecked(enabled);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // Only the user's move reports, not the position set above.
    connect(m_switch, &QAbstractButton::clicked, this, [onChanged](bool checked) {
        if (onChanged) {
            onChanged(checked);
        }
    });

    m_card = new kit::CommonCard(model::CommonCardType::filled, content);
    m_card->setRadius(18);
    m_card->setAccessibleName(m_rule.value);
    if (onChanged) {
        // As if the switch itself were moved, so it shows what was reported.
        m_card->setOnPressed([this] { m_switch->click(); });
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
}

} // namespace vantrel::ui::rules
