#include "ui/kit/controls/SnackBar.h"

#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/ButtonBase.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

// The action is a text button, drawn in the inverse primary colour so it
// reads on the inverse surface of the bar.
class SnackBarActionButton final : public ButtonBase {
public:
    SnackBarActionButton(const QString &label, std::optional<QColor> colour, QWidget *parent)
        : ButtonBase(parent, QAccessible::Button)
        , m_colour(std::move(colour))
    {
        setText(label);
    }

    ButtonStyle style() const override
    {
        ButtonStyle style = buttonStyle(theme(), ButtonKind::text);
        style.content = m_colour.value_or(snackBarStyle(theme()).action);
        style.stateLayer = style.content;
        return style;
    }

private:
    std::optional<QColor> m_colour;
};

// The material red of error notices.
const QColor kErrorRed = QColor::fromRgba(0xFFF44336);

} // namespace

SnackBarColours snackBarColours(SnackBarTone tone)
{
    switch (tone) {
    case SnackBarTone::error:
        return {kErrorRed, QColor(Qt::white), QColor(Qt::white)};
    case SnackBarTone::standard:
        break;
    }
    return {};
}

SnackBar::SnackBar(
    const QString &message, std::optional<SnackBarAction> action, QWidget *parent, SnackBarColours colours)
    : QWidget(parent)
    , m_message(message)
    , m_colours(std::move(colours))
    , m_listener(new ThemeListener(this, [this] {
        updateGeometry();
        update();
    }))
{
    setAccessibleName(message);
    setAttribute(Qt::WA_NoMousePropagation);
    if (action.has_value()) {
        m_action = new SnackBarActionButton(action->label, m_colours.action, this);
        connect(m_action, &QAbstractButton::clicked, this, [this, onPressed = action->onPressed] {
            if (onPressed) {
                onPressed();
            }
            emit actionPressed();
        });
    }
}

QAbstractButton *SnackBar::actionButton() const
{
    return m_action;
}

SnackBarStyle SnackBar::style() const
{
    SnackBarStyle style = snackBarStyle(m_listener->theme());
    style.background = m_colours.background.value_or(style.background);
    style.text = m_colours.text.value_or(style.text);
    return style;
}

QSize SnackBar::sizeHint() const
{
    const SnackBarStyle style = this->style();
    double width = 2 * style.padding + QFontMetricsF(style.message.font()).horizontalAdvance(m_message);
    if (m_action != nullptr) {
        width += style.actionGap + m_action->sizeHint().width() - style.padding / 2;
    }
    return QSize(static_cast<int>(std::ceil(std::min(width, style.maxWidth))),
        static_cast<int>(std::ceil(style.minHeight)));
}

void SnackBar::resizeEvent(QResizeEvent *event)
{
    if (m_action != nullptr) {
        const SnackBarStyle style = this->style();
        const QSize action = m_action->sizeHint();
        m_action->setGeometry(width() - action.width() - static_cast<int>(style.padding / 2),
            (height() - action.height()) / 2, action.width(), action.height());
    }
    QWidget::resizeEvent(event);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    const SnackBarStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), style.radius, style.radius);
    painter.fillPath(shape, style.background);
    double right = width() - style.padding;
    if (m_action != nullptr) {
        right = m_action->x() - style.actionGap;
    }
    paintTextLine(painter, QRectF(style.padding, 0, std::max(0.0, right - style.padding), height()),
        style.message, m_message, style.text);
}

SnackBarHost::SnackBarHost(QWidget *window, async::Clock &clock)
    : QObject(window)
    , m_window(window)
    , m_clock(clock)
{
    window->installEventFilter(this);
}

void SnackBarHost::show(const QString &message, std::optional<SnackBarAction> action,
    async::Duration duration, SnackBarColours colours)
{
    m_queue.enqueue(Request {message, std::move(action), duration, std::move(colours)});
    if (m_current == nullptr) {
        showNext();
    }
}

void SnackBarHost::dismiss()
{
    m_timer.cancel();
    if (m_current != nullptr) {
        const QString message = m_current->message();
        // Hidden now and deleted later: the bar may be dismissed from its
        // own action's click.
        m_current->hide();
        m_current->deleteLater();
        m_current = nullptr;
        emit hidden(message);
    }
    showNext();
}

void SnackBarHost::showNext()
{
    if (m_current != nullptr || m_queue.isEmpty()) {
        return;
    }
    const Request request = m_queue.dequeue();
    auto *bar = new SnackBar(request.message, request.action, m_window, request.colours);
    m_current = bar;
    connect(bar, &SnackBar::actionPressed, this, [this] { dismiss(); });
    place();
    bar->show();
    bar->raise();
    m_timer = m_clock.singleShot(request.duration, this, [this] { dismiss(); });
    emit shown(request.message);
}

void SnackBarHost::place()
{
    if (m_current == nullptr) {
        return;
    }
    const SnackBarStyle style = m_current->style();
    const QSize hint = m_current->sizeHint();
    const int width = std::min(hint.width(), m_window->width() - 2 * static_cast<int>(style.margin));
    m_current->setGeometry((m_window->width() - width) / 2,
        m_window->height() - hint.height() - static_cast<int>(style.margin), width, hint.height());
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        place();
    }
    return false;
}

} // namespace vantrel::ui::kit
