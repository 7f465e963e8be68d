#include "ui/kit/lists/InfoHeader.h"

#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/TooltipText.h"
#include "ui/kit/lists/CardStyle.h"
#include "ui/kit/lists/GenActions.h"
#include "ui/kit/lists/IconGlyph.h"

#include <QHBoxLayout>

#include <cmath>

namespace vantrel::ui::kit {

InfoHeader::InfoHeader(Info info, QList<QWidget *> actions, std::optional<QMarginsF> padding, QWidget *parent)
    : QWidget(parent)
    , m_padding(padding)
    , m_hasActions(!actions.isEmpty())
    , m_label(new TooltipText(info.label))
{
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    if (!info.iconName.isEmpty()) {
        m_icon = new IconGlyph(info.iconName, 24);
        row->addWidget(m_icon);
        row->addSpacing(8);
    }
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_label, 1);
    row->addSpacing(8);
    if (m_hasActions) {
        m_actions = genActions(actions);
        row->addWidget(m_actions, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_listener = new ThemeListener(this, [this] { applyTheme(); });
    applyTheme();
}

void InfoHeader::setLabel(const QString &label)
{
    m_label->setText(label);
}

QMarginsF InfoHeader::insets() const
{
    const Theme &theme = m_listener->theme();
    QMarginsF insets = m_padding ? *m_padding : baseInfoEdgeInsets(theme);
    if (m_hasActions) {
        insets.setTop(insets.top() - theme.ap(8));
        insets.setBottom(insets.bottom() - theme.ap(8));
    }
    return insets;
}

void InfoHeader::applyTheme()
{
    if (m_listener == nullptr) {
        return;
    }
    const Theme &theme = m_listener->theme();
    const QMarginsF in = insets();
    layout()->setContentsMargins(static_cast<int>(std::round(in.left())),
        static_cast<int>(std::round(in.top())), static_cast<int>(std::round(in.right())),
        static_cast<int>(std::round(in.bottom())));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, theme.color(colour::Role::onSurfaceVariant));
    setPalette(palette);
    // A text part keeps the style it was made with, so a new type scale
    // needs a new label.
    TextStyle style = theme.text.titleSmall();
    style.color.reset();
    if (m_labelStyle != style) {
        m_labelStyle = style;
        auto *label = new TooltipText(m_label->text(), style);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        delete layout()->replaceWidget(m_label, label);
        delete m_label;
        m_label = label;
    }
    if (m_actions != nullptr) {
        double lineHeight = theme.text.titleSmall().lineHeight;
        if (ThemeScope *scope = ThemeScope::of(this)) {
            lineHeight = scope->measure().titleSmallHeight();
        }
        m_actions->setFixedHeight(static_cast<int>(std::ceil(lineHeight + theme.ap(16))));
    }
}

} // namespace vantrel::ui::kit
