#include "ui/kit/TextPart.h"

#include "ui/kit/Styles.h"
#include "ui/kit/ThemeListener.h"

#include <cmath>

namespace vantrel::ui::kit {

TextPart::TextPart(const QString &text, std::optional<TextStyle> style, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(std::move(style))
    , m_listener(new ThemeListener(this, [this] {
        updateGeometry();
        update();
    }))
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextPart::setText(const QString &text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

TextStyle TextPart::effectiveStyle() const
{
    return m_style ? *m_style : plainTextStyle(m_listener->theme());
}

QSize TextPart::minimumSizeHint() const
{
    return QSize(0, static_cast<int>(std::ceil(effectiveStyle().lineHeight)));
}

} // namespace vantrel::ui::kit
