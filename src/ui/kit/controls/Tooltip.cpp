/*
 * Watches an anchor widget's events and shows or removes a text bubble for it. One timer handle
 * serves three waits: before a hover bubble, before a long-press bubble, and before that one goes
 * after the release. m_longPressed tells the two kinds apart, so that leaving the anchor closes
 * only a hover bubble.
 */
#include "ui/kit/controls/Tooltip.h"

#include "ui/kit/TooltipText.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace vantrel::ui::kit {

Tooltip::Tooltip(QWidget *anchor, const QString &message, async::Clock &clock)
    : QObject(anchor)
    , m_anchor(anchor)
    , m_message(message)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("tooltip"));
    anchor->installEventFilter(this);
    // Spoken as the description unless the anchor has one of its own; then a new message (a
    // new language, a new state) is spoken too.
    m_describes = anchor->accessibleDescription().isEmpty();
    if (m_describes) {
        anchor->setAccessibleDescription(message);
    }
}

Tooltip::~Tooltip()
{
    delete m_bubble;
}

Tooltip *Tooltip::attach(QWidget *anchor, const QString &message, async::Clock &clock)
{
    // Finds the tooltip by the object name the constructor sets, so the two strings must match.
    // Only direct children count, or the tooltip of a widget inside the anchor could be taken for
    // its own.
    if (auto *existing
        = anchor->findChild<Tooltip *>(QStringLiteral("tooltip"), Qt::FindDirectChildrenOnly)) {
        existing->setMessage(message);
        return existing;
    }
    return new Tooltip(anchor, message, clock);
}

void Tooltip::setMessage(const QString &message)
{
    m_message = message;
    if (m_describes && m_anchor != nullptr) {
        m_anchor->setAccessibleDescription(message);
    }
    if (isShown()) {
        // A bubble gets its text when it is made, so a shown one is replaced and shown() is
        // emitted again. An empty message just leaves it hidden.
        hideNow();
        showNow();
    }
}

void Tooltip::showNow()
{
    m_timer.cancel();
    if (m_bubble != nullptr || m_message.isEmpty() || !m_anchor->isVisible()) {
        return;
    }
    m_bubble = new TooltipBubble(m_message, m_anchor);
    m_bubble->show();
    emit shown();
}

void Tooltip::hideNow()
{
    m_timer.cancel();
    if (m_bubble != nullptr) {
        m_bubble->hide();
        m_bubble->deleteLater();
        // Cleared at once, before the deferred delete runs, so isShown() is already false and
        // showNow() can make a new bubble straight away.
        m_bubble = nullptr;
    }
}

bool Tooltip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_anchor) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Enter:
        if (!isShown()) {
            m_timer = m_clock.singleShot(hoverDelay, this, [this] { showNow(); });
        }
        break;
    case QEvent::Leave:
        if (!m_longPressed) {
            hideNow();
        }
        break;
    case QEvent::MouseButtonPress:
        // A press ends a pending hover tooltip and may start a long press.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            hideNow();
            m_longPressed = false;
            m_timer = m_clock.singleShot(longPressDelay, this, [this] {
                m_longPressed = true;
                showNow();
            });
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_longPressed) {
            // With the delays in the header, a press at 0 shows the bubble at 500, and a release
            // at 800 removes it at 2300.
            m_timer = m_clock.singleShot(longPressShowTime, this, [this] {
                m_longPressed = false;
                hideNow();
            });
        } else {
            m_timer.cancel();
        }
        break;
    case QEvent::Hide:
    case QEvent::EnabledChange:
        m_longPressed = false;
        hideNow();
        break;
    default:
        break;
    }
    // The filter only observes; the anchor still gets each event.
    return false;
}

} // namespace vantrel::ui::kit
