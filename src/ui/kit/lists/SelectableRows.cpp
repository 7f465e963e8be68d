#include "ui/kit/lists/SelectableRows.h"

#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/controls/Divider.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/Superellipse.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

constexpr int kCheckBoxSide = 24;

TextStyle rowTextStyle(const Theme &theme, RowText::Kind kind)
{
    return kind == RowText::Kind::title ? theme.text[TextRole::bodyLarge] : theme.text.bodyMedium();
}

// The check box in its 24 by 24 box.
CommonCheckBox *rowCheckBox(bool selected, const QString &name, std::function<void()> onSelected)
{
    auto *check = new CommonCheckBox(name);
    check->setValue(selected);
    check->setFixedSize(kCheckBoxSide, kCheckBoxSide);
    QObject::connect(check, &CommonCheckBox::valueChanged, check, [onSelected = std::move(onSelected)](bool) {
        if (onSelected) {
            onSelected();
        }
    });
    return check;
}

} // namespace

RowText::RowText(const QString &text, Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_kind(kind)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_listener = new ThemeListener(this, [this] {
        updateGeometry();
        update();
    });
}

void RowText::setText(const QString &text)
{
    m_text = text;
    update();
}

QSize RowText::sizeHint() const
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    return {100, static_cast<int>(std::ceil(rowTextStyle(theme, m_kind).lineHeight))};
}

QSize RowText::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void RowText::paintEvent(QPaintEvent *)
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor colour
        = theme.color(m_kind == Kind::title ? colour::Role::onSurface : colour::Role::onSurfaceVariant);
    paintTextLine(painter, QRectF(rect()), rowTextStyle(theme, m_kind), m_text, colour);
}

CommonSelectedListItem::CommonSelectedListItem(const QString &title, bool isSelected, bool isEditing,
    std::function<void()> onSelected, std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto *text = new RowText(title);
    row->addWidget(text, 1);
    m_check = rowCheckBox(isSelected, title, onSelected);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    // At least the body text's height plus 32.
    const Theme &theme = fallbackTheme();
    content->setMinimumHeight(static_cast<int>(std::ceil(theme.text.bodyMedium().lineHeight + 32)));

    m_card = new CommonCard(model::CommonCardType::filled, content);
    m_card->setRadius(18);
    m_card->setSelected(isSelected);
    m_card->setOnPressed([isEditing, onSelected = std::move(onSelected), onPressed = std::move(onPressed)] {
        if (isEditing) {
            if (onSelected) {
                onSelected();
            }
        } else if (onPressed) {
            onPressed();
        }
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 4, 16, 4);
    outer->addWidget(m_card);
}

CommonInputListItem::CommonInputListItem(InputListItemProps props, QWidget *parent)
    : QWidget(parent)
    , m_props(std::move(props))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *tile = new QWidget;
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new RowText(m_props.title));
    if (!m_props.subtitle.isEmpty()) {
        texts->addWidget(new RowText(m_props.subtitle, RowText::Kind::subtitle));
    }
    row->addLayout(texts, 1);
    if (m_props.trailing != nullptr) {
        row->addWidget(m_props.trailing, 0, Qt::AlignVCenter);
    }
    column->addWidget(tile);
    if (!m_props.isDecorator && !m_props.isLast) {
        auto *divider = new Divider;
        divider->setIndents(14, 14);
        m_divider = divider;
        column->addWidget(divider);
    }

    m_card = new CommonCard(model::CommonCardType::filled, content);
    m_card->setRadius(0);
    m_card->setSelected(m_props.isSelected);
    if (!m_props.isDecorator) {
        const double top = topRadius();
        const double bottom = bottomRadius();
        m_card->setShape([top, bottom](const QRectF &box) { return superellipseRect(box, top, bottom); });
    }
    if (m_props.onPressed) {
        m_card->setOnPressed(m_props.onPressed);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
}

double CommonInputListItem::topRadius() const
{
    return !m_props.isDecorator && m_props.isFirst ? kEndRadius : 0;
}

double CommonInputListItem::bottomRadius() const
{
    return !m_props.isDecorator && m_props.isLast ? kEndRadius : 0;
}

CommonInputListItem *makeSelectedInputListItem(SelectedInputListItemProps props, QWidget *parent)
{
    InputListItemProps row;
    row.isDecorator = props.isDecorator;
    row.isFirst = props.isFirst;
    row.isLast = props.isLast;
    row.title = props.title;
    row.subtitle = props.subtitle;
    row.isSelected = props.isSelected;
    row.trailing = rowCheckBox(props.isSelected, props.title, props.onSelected);
    if (!props.isDecorator) {
        row.onPressed
            = [isEditing = props.isEditing, onSelected = props.onSelected, onPressed = props.onPressed] {
                  if (isEditing) {
                      if (onSelected) {
                          onSelected();
                      }
                  } else if (onPressed) {
                      onPressed();
                  }
              };
    }
    return new CommonInputListItem(std::move(row), parent);
}

} // namespace vantrel::ui::kit
