#include "ui/kit/overlay/CommonDialog.h"

#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/overlay/OverlayStyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::kit {

CommonDialog::CommonDialog(const QString &title, QWidget *child, QList<QWidget *> actions,
    std::optional<QMarginsF> padding, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_child(child)
    , m_scroll(new QScrollArea(this))
    , m_actionRow(new QWidget(this))
    , m_padding(padding)
{
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(child);
    child->setAutoFillBackground(false);

    child->installEventFilter(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_title);
    // The content's insets lie around its box, not inside it.
    auto *contentRow = new QHBoxLayout;
    contentRow->setObjectName(QStringLiteral("contentInsets"));
    contentRow->addWidget(m_scroll);
    column->addLayout(contentRow);
    column->addWidget(m_actionRow);
    auto *row = new QHBoxLayout(m_actionRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    setActions(std::move(actions));
    new ThemeListener(this, [this] { applyTheme(); });
    fitToWindow();
}

QSize CommonDialog::contentBoxFor(QSize window)
{
    const DialogStyle style;
    const int width = std::max(0,
        std::min(
            static_cast<int>(style.maxContentWidth), window.width() - static_cast<int>(style.windowMargin)));
    const int height = std::max(0,
        std::min(static_cast<int>(style.maxContentHeight),
            window.height() - static_cast<int>(style.windowMargin)));
    return {width, height};
}

void CommonDialog::setActions(QList<QWidget *> actions)
{
    auto *row = static_cast<QHBoxLayout *>(m_actionRow->layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item;
    }
    for (QWidget *old : m_actions) {
        if (!actions.contains(old)) {
            old->deleteLater();
        }
    }
    m_actions = std::move(actions);
    row->addStretch(1);
    for (QWidget *action : m_actions) {
        action->setParent(m_actionRow);
        row->addWidget(action);
        action->show();
    }
    m_actionRow->setVisible(!m_actions.isEmpty());
    updateGeometry();
}

void CommonDialog::setActionSpacing(int spacing)
{
    m_actionRow->layout()->setSpacing(spacing);
}

void CommonDialog::applyTheme()
{
    const Theme &theme = themeOf(this);
    const DialogStyle style = dialogStyle(theme);
    m_title->setFont(style.title.font());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, *style.title.color);
    m_title->setPalette(palette);
    const QMarginsF outer = style.padding;
    m_title->setContentsMargins(
        static_cast<int>(outer.left()), static_cast<int>(outer.top()), static_cast<int>(outer.right()), 0);
    const QMargins inner = m_padding.value_or(style.contentPadding).toMargins();
    if (auto *contentRow = findChild<QHBoxLayout *>(QStringLiteral("contentInsets"))) {
        contentRow->setContentsMargins(inner);
    }
    m_actionRow->setContentsMargins(
        static_cast<int>(outer.left()), 0, static_cast<int>(outer.right()), static_cast<int>(outer.bottom()));
    fitToWindow();
    update();
}

void CommonDialog::fitToWindow()
{
    const QWidget *top = window();
    const QSize box = contentBoxFor(top != nullptr && top != this ? top->size() : QSize(340, 540));
    m_scroll->setFixedWidth(box.width());
    // A child without a layout may have no size hint, only a minimum.
    int wanted = std::max(
        {m_child->sizeHint().height(), m_child->minimumSizeHint().height(), m_child->minimumHeight()});
    if (m_child->hasHeightForWidth()) {
        wanted = std::max(wanted, m_child->heightForWidth(box.width()));
    }
    m_scroll->setFixedHeight(std::min(wanted, box.height()));
    // Content that fits has no bar. Told now, the area drops a bar it raised for content that
    // just grew before the box grew with it; otherwise the bar stays a moment and narrows the
    // content, cutting off its right edge. Not before the first polish, which gives the area
    // the client's bar only while a bar may show.
    if (m_scroll->testAttribute(Qt::WA_WState_Polished)) {
        m_scroll->setVerticalScrollBarPolicy(
            wanted <= box.height() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }
    updateGeometry();
}

QSize CommonDialog::sizeHint() const
{
    return layout()->sizeHint();
}

bool CommonDialog::event(QEvent *event)
{
    // Placed in a window: the content box follows that window from now on.
    if (event->type() == QEvent::ParentChange) {
        fitToWindow();
    }
    return QWidget::event(event);
}

void CommonDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *top = window();
    if (top != m_window) {
        if (m_window) {
            m_window->removeEventFilter(this);
        }
        m_window = top;
        if (top != this) {
            top->installEventFilter(this);
        }
    }
    fitToWindow();
}

bool CommonDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        fitToWindow();
    }
    if (watched == m_child && event->type() == QEvent::LayoutRequest) {
        fitToWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void CommonDialog::paintEvent(QPaintEvent *)
{
    const DialogStyle style = dialogStyle(themeOf(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.background);
    painter.drawRoundedRect(QRectF(rect()), style.radius, style.radius);
}

} // namespace vantrel::ui::kit
