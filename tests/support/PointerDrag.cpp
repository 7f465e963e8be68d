#include "support/PointerDrag.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace vantrel::test {

bool dragInWindow(QWidget &window, QPoint from, QPoint to, const std::function<bool()> &held)
{
    QWindow *handle = window.windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    // The first steps follow the press at once, as a hand's quick drag does: a scroller holds a
    // press back for a moment and hands it to what lies under it when the pointer has not moved by
    // then, and on a loaded machine a wait between the steps can outlast that moment.
    constexpr int kSteps = 12;
    constexpr int kAtOnce = 4;
    for (int step = 1; step <= kSteps; ++step) {
        QTest::mouseMove(handle, from + (to - from) * step / kSteps, step <= kAtOnce ? 0 : 10);
    }
    const bool answer = QTest::qWaitFor(held, 2000);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to, 10);
    return answer;
}

bool clickAsUser(QWidget *target, int limitMs)
{
    if (target == nullptr) {
        return false;
    }
    for (QWidget *at = target->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(at)) {
            area->ensureWidgetVisible(target, 0, 0);
        }
    }
    const auto hit = [target] {
        QWidget *under = QApplication::widgetAt(target->mapToGlobal(target->rect().center()));
        return under != nullptr && (under == target || target->isAncestorOf(under));
    };
    if (!QTest::qWaitFor(hit, limitMs)) {
        return false;
    }
    QWidget *window = target->window();
    QTest::mouseClick(
        window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, target->rect().center()));
    return true;
}

} // namespace vantrel::test
