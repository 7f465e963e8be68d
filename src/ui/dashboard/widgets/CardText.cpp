/*
 * Holds one text part in a margin-free row and swaps it for a new one when the style computed from
 * the theme differs from the one shown. The text is kept only in the part, so a swap reads it back
 * from the old one.
 */
#include "ui/dashboard/widgets/CardText.h"

#include "ui/kit/EmojiText.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/TooltipText.h"

#include <QHBoxLayout>

namespace vantrel::ui::dashboard {

CardText::CardText(const QString &text, StyleOf style, Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_style(std::move(style))
    , m_kind(kind)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_part = new kit::TooltipText(text);
    row->addWidget(m_part);
    m_listener = new kit::ThemeListener(this, [this] { restyle(); });
    // Needs the listener made just before, whose theme it reads. No style is shown yet, so this
    // first call always replaces the unstyled part.
    restyle();
}

void CardText::setText(const QString &text)
{
    m_part->setText(text);
    setAccessibleName(text);
}

QString CardText::text() const
{
    return m_part->text();
}

void CardText::restyle()
{
    const kit::TextStyle style = m_style(m_listener->theme());
    if (m_shown == style) {
        return;
    }
    m_shown = style;
    kit::TextPart *next = nullptr;
    if (m_kind == Kind::emoji) {
        next = new kit::EmojiText(m_part->text(), style, 1, kit::EmojiText::Overflow::ellipsis);
    } else {
        next = new kit::TooltipText(m_part->text(), style);
    }
    next->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // replaceWidget() hands back the old layout item, which the caller must delete, and leaves the
    // old widget alive; that goes last, after its text was read.
    delete layout()->replaceWidget(m_part, next);
    delete m_part;
    m_part = next;
    updateGeometry();
}

} // namespace vantrel::ui::dashboard
