#include "ui/panel/support/TicketParts.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/panel/common/PanelSnackBar.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>

namespace vantrel::ui::panel {

namespace {

constexpr int kTicketErrorLine = 20;
constexpr int kTicketFieldPadding = 12;

} // namespace

PanelSnackBarOptions ticketErrorTone()
{
    PanelSnackBarOptions options;
    options.backgroundColor = kTicketErrorRed;
    return options;
}

TicketStatusKind ticketStatusKind(const vantrel::panel::Ticket &ticket, bool answeredBySupport)
{
    if (ticket.status == 1) {
        return TicketStatusKind::closed;
    }
    return answeredBySupport ? TicketStatusKind::replied : TicketStatusKind::pending;
}

QString ticketStatusText(TicketStatusKind kind)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    switch (kind) {
    case TicketStatusKind::closed:
        return texts.ticketStatusClosed();
    case TicketStatusKind::replied:
        return texts.ticketStatusReplied();
    case TicketStatusKind::pending:
        return texts.ticketStatusPending();
    }
    return texts.ticketStatusPending();
}

QColor ticketStatusColour(TicketStatusKind kind)
{
    switch (kind) {
    case TicketStatusKind::closed:
        return {0x9E, 0x9E, 0x9E};
    case TicketStatusKind::replied:
        return {0x4C, 0xAF, 0x50};
    case TicketStatusKind::pending:
        return {0xFF, 0x98, 0x00};
    }
    return {0xFF, 0x98, 0x00};
}

QString ticketLevelText(qint64 level)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    switch (level) {
    case 0:
        return texts.ticketPriorityLow();
    case 1:
        return texts.ticketPriorityMedium();
    case 2:
        return texts.ticketPriorityHigh();
    default:
        return texts.ticketStatusUnknown();
    }
}

TicketTextArea::TicketTextArea(int minLines, int maxLines, TicketTextAreaLook look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_minLines(minLines)
    , m_maxLines(std::max(minLines, maxLines))
    , m_editor(new QPlainTextEdit(this))
{
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    m_editor->setTabChangesFocus(true);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (m_maxLines == 1) {
        m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_editor->installEventFilter(this);
    }
    setFocusProxy(m_editor);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        emit textChanged();
    });
    m_listener = new kit::ThemeListener(this, [this] { applyStyle(); });
    applyStyle();
}

QString TicketTextArea::text() const
{
    return m_editor->toPlainText();
}

void TicketTextArea::setText(const QString &text)
{
    m_editor->setPlainText(text);
}

void TicketTextArea::setHint(const QString &hint)
{
    m_editor->setPlaceholderText(hint);
}

void TicketTextArea::setErrorText(std::optional<QString> error)
{
    m_error = std::move(error);
    fitHeight();
    update();
}

bool TicketTextArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // One line: Enter moves on rather than breaking the line.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TicketTextArea::applyStyle()
{
    const kit::Theme &theme = m_listener != nullptr ? m_listener->theme() : kit::themeOf(this);
    m_editor->setFont(theme.text[kit::TextRole::bodyLarge].font());
    QPalette shades = m_editor->palette();
    shades.setColor(QPalette::Text, theme.color(colour::Role::onSurface));
    QColor hint = theme.color(colour::Role::onSurfaceVariant);
    hint.setAlphaF(0.6F);
    shades.setColor(QPalette::PlaceholderText, hint);
    shades.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(shades);
    fitHeight();
    update();
}

void TicketTextArea::fitHeight()
{
    const QFontMetricsF metrics(m_editor->font());
    const double line = metrics.lineSpacing();
    int lines = m_minLines;
    if (m_maxLines > m_minLines) {
        const int used = static_cast<int>(m_editor->document()->size().height());
        lines = std::clamp(used, m_minLines, m_maxLines);
    }
    const int editorHeight = qRound(line * lines + 2 * m_editor->document()->documentMargin()) + 2;
    const int boxHeight = editorHeight + 2 * kTicketFieldPadding;
    m_editor->setGeometry(kTicketFieldPadding, kTicketFieldPadding,
        std::max(0, width() - 2 * kTicketFieldPadding), editorHeight);
    setFixedHeight(boxHeight + (m_error ? kTicketErrorLine : 0));
}

void TicketTextArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_editor->setGeometry(kTicketFieldPadding, kTicketFieldPadding,
        std::max(0, width() - 2 * kTicketFieldPadding), m_editor->height());
}

void TicketTextArea::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = kit::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, width() - 1.0, m_editor->height() + 2.0 * kTicketFieldPadding - 1.0);
    QColor fill = theme.color(m_look.fill);
    fill.setAlphaF(static_cast<float>(m_look.fillOpacity));
    painter.setBrush(fill);
    if (m_look.outlined) {
        const bool focused = m_editor->hasFocus();
        const colour::Role role = m_error ? colour::Role::error
            : focused                     ? colour::Role::primary
                                          : colour::Role::outline;
        painter.setPen(QPen(theme.color(role), focused ? 2 : 1));
    } else {
        painter.setPen(Qt::NoPen);
    }
    const double radius = std::min(m_look.radius, box.height() / 2);
    painter.drawRoundedRect(box, radius, radius);
    if (m_error) {
        painter.setFont(theme.text.bodySmall().font());
        painter.setPen(theme.color(colour::Role::error));
        painter.drawText(QRectF(kTicketFieldPadding, box.bottom() + 2, width() - 2 * kTicketFieldPadding,
                             kTicketErrorLine - 2),
            Qt::AlignLeft | Qt::AlignVCenter, *m_error);
    }
}

} // namespace vantrel::ui::panel
