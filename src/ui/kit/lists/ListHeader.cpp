#include "ui/kit/lists/ListHeader.h"

#include "ui/kit/Colors.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/GenActions.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

TextStyle headerStyle(const Theme &theme)
{
    TextStyle style = theme.text.labelLarge();
    style.weight = 600;
    return style.withColor(opacity80(theme.color(colour::Role::onSurfaceVariant)));
}

} // namespace

QMarginsF listHeaderPadding(const Theme &theme)
{
    return {theme.ap(16), theme.ap(24), theme.ap(8), theme.ap(8)};
}

ListHeader::ListHeader(
    const QString &title, std::optional<QMarginsF> padding, QList<QWidget *> actions, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_padding(padding)
    , m_actions(genActions(actions))
{
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(m_actions, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_listener = new ThemeListener(this, [this] {
        applyInsets();
        update();
    });
    applyInsets();
}

void ListHeader::setText(const QString &title)
{
    m_title = title;
    update();
}

QMarginsF ListHeader::padding() const
{
    return m_padding ? *m_padding
                     : listHeaderPadding(m_listener != nullptr ? m_listener->theme() : fallbackTheme());
}

void ListHeader::applyInsets()
{
    if (m_listener == nullptr) {
        return;
    }
    const QMarginsF pad = padding();
    layout()->setContentsMargins(static_cast<int>(std::round(pad.left())),
        static_cast<int>(std::round(pad.top())), static_cast<int>(std::round(pad.right())),
        static_cast<int>(std::round(pad.bottom())));
    updateGeometry();
}

QSize ListHeader::sizeHint() const
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    const QMarginsF pad = padding();
    const double line
        = std::max(headerStyle(theme).lineHeight, static_cast<double>(m_actions->sizeHint().height()));
    return {200, static_cast<int>(std::ceil(pad.top() + line + pad.bottom()))};
}

void ListHeader::paintEvent(QPaintEvent *)
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    const QMarginsF pad = padding();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(pad.left(), pad.top(), m_actions->geometry().left() - pad.left(),
        height() - pad.top() - pad.bottom());
    paintTextLine(painter, box, headerStyle(theme), m_title, theme.color(colour::Role::onSurfaceVariant));
}

} // namespace vantrel::ui::kit
