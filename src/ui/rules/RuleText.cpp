/*
 * Draws one rule as wrapped monospaced text and reports the height it needs at a given width.
 * Measuring and painting both go through layOutRule with the same style, so the height given to
 * the parent's layout matches the lines that are drawn. A theme change asks for a new size as well
 * as a repaint, since the font and line height come from the theme.
 */
#include "ui/rules/RuleText.h"

#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace vantrel::ui::rules {

namespace {

kit::TextStyle ruleTextStyle(const kit::Theme &theme)
{
    return theme.text[kit::TextRole::bodyLarge].toJetBrainsMono();
}

// Lays the text out in lines no wider than `width`; returns the height.
double layOutRule(QTextLayout &layout, double width, double lineHeight)
{
    QTextOption option;
    // Breaks at a word boundary where there is one and inside a word only when it would not fit
    // otherwise.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least one pixel, so a widget without a width yet still gets a valid line width.
        line.setLineWidth(std::max(1.0, width));
        // Every line takes the style's line height, centred as one line is.
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        // Advances by the style's height and not the font's: with a line height of 24 and a
        // natural height of 20, each line is shifted by 2, and three lines take 72.
        y += lineHeight;
    }
    layout.endLayout();
    // Empty text still takes up one line.
    return std::max(y, lineHeight);
}

} // namespace

RuleText::RuleText(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    // Presses fall through to the widget underneath, so the card around the text receives them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_listener = new kit::ThemeListener(this, [this] {
        updateGeometry();
        update();
    });
}

int RuleText::heightForWidth(int width) const
{
    // The listener is assigned last in the constructor; a size asked for before that uses the
    // fallback theme.
    const kit::TextStyle style
        = ruleTextStyle(m_listener != nullptr ? m_listener->theme() : kit::fallbackTheme());
    QTextLayout layout(m_text, style.font());
    return static_cast<int>(std::ceil(layOutRule(layout, width, style.lineHeight)));
}

QSize RuleText::sizeHint() const
{
    const kit::TextStyle style
        = ruleTextStyle(m_listener != nullptr ? m_listener->theme() : kit::fallbackTheme());
    // A single line's height at a nominal width; the height for wrapped text comes from
    // heightForWidth.
    return {200, static_cast<int>(std::ceil(style.lineHeight))};
}

QSize RuleText::minimumSizeHint() const
{
    // No minimum width, so a long rule wraps instead of forcing its row wider.
    return {0, sizeHint().height()};
}

void RuleText::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener != nullptr ? m_listener->theme() : kit::fallbackTheme();
    const kit::TextStyle style = ruleTextStyle(theme);
    QTextLayout layout(m_text, style.font());
    layOutRule(layout, width(), style.lineHeight);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(style.color.value_or(theme.color(colour::Role::onSurface)));
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace vantrel::ui::rules
