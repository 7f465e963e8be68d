#include "support/PointerDrag.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace vantrel::test {

bool dragInWindow(QWidget &window, QPoint from, QPoint to, const std::function<bool()> &held)
{
    QWindow *handle = window.windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step) {
        QTest::mouseMove(handle, from + (to - from) * step / kSteps, 10);
    }
    const bool answer = QTest::qWaitFor(held, 2000);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to, 10);
    return answer;
}

} // namespace vantrel::test
