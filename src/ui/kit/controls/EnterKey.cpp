/*
 * Lets Enter drive a button in two steps: the press only sets it down, the release clicks it, and
 * auto-repeated events are left to the caller.
 */
#include "ui/kit/controls/EnterKey.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace vantrel::ui::kit {

namespace {

bool isEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat();
}

} // namespace

bool pressOnEnter(QAbstractButton &button, QKeyEvent *event)
{
    if (!isEnter(event)) {
        return false;
    }
    event->accept();
    button.setDown(true);
    return true;
}

bool releaseOnEnter(QAbstractButton &button, QKeyEvent *event)
{
    if (!isEnter(event)) {
        return false;
    }
    event->accept();
    // A release whose press went elsewhere is taken but clicks nothing.
    if (button.isDown()) {
        button.setDown(false);
        button.click();
    }
    return true;
}

} // namespace vantrel::ui::kit
