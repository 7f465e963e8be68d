#include "ui/kit/lists/SettingCards.h"

#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/IconGlyph.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::kit {

CardLabel::CardLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_listener = new ThemeListener(this, [this] {
        updateGeometry();
        update();
    });
}

void CardLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

QSize CardLabel::sizeHint() const
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    const TextStyle style = theme.text.bodyMedium();
    const QFontMetricsF metrics(style.font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))),
        static_cast<int>(std::ceil(style.lineHeight))};
}

QSize CardLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void CardLabel::paintEvent(QPaintEvent *)
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    TextStyle style = theme.text.bodyMedium();
    style.color.reset();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintTextLine(painter, QRectF(rect()), style, m_text, palette().color(QPalette::WindowText));
}

namespace {

// The plain card both setting cards are: the content inside, filling its owner.
CommonCard *fillWithPlainCard(
    QWidget &owner, QWidget *content, bool isSelected, std::function<void()> onPressed)
{
    auto *card = new CommonCard(model::CommonCardType::plain, content);
    card->setSelected(isSelected);
    card->setOnPressed(std::move(onPressed));
    auto *layout = new QVBoxLayout(&owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    return card;
}

} // namespace

SettingTextCard::SettingTextCard(
    const QString &text, bool isSelected, std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent)
    , m_label(new CardLabel(text))
{
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(12, 12, 12, 12);
    inner->addWidget(m_label);
    m_card = fillWithPlainCard(*this, content, isSelected, std::move(onPressed));
}

void SettingTextCard::setText(const QString &text)
{
    m_label->setText(text);
}

void SettingTextCard::setSelected(bool selected)
{
    m_card->setSelected(selected);
}

SettingInfoCard::SettingInfoCard(
    const Info &info, bool isSelected, std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent)
    , m_label(new CardLabel(info.label))
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    if (!info.iconName.isEmpty()) {
        m_icon = new IconGlyph(info.iconName, 24);
        // The card's content colour, as the label takes it.
        m_icon->setFollowsPalette(true);
        row->addWidget(m_icon);
    }
    row->addWidget(m_label, 1);
    m_card = fillWithPlainCard(*this, content, isSelected, std::move(onPressed));
}

void SettingInfoCard::setText(const QString &label)
{
    m_label->setText(label);
}

void SettingInfoCard::setSelected(bool selected)
{
    m_card->setSelected(selected);
}

} // namespace vantrel::ui::kit
