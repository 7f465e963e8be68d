#include "ControlTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/TooltipText.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QVBoxLayout>

using namespace vantrel::ui::kit;

namespace {

// A short long-press, so the bubble shows without a real second's hold.
class ShortLongPress final {
public:
    ShortLongPress() { QGuiApplication::styleHints()->setMousePressAndHoldInterval(10); }
    ~ShortLongPress() { QGuiApplication::styleHints()->setMousePressAndHoldInterval(m_previous); }
    ShortLongPress(const ShortLongPress &) = delete;
    ShortLongPress &operator=(const ShortLongPress &) = delete;

private:
    int m_previous = QGuiApplication::styleHints()->mousePressAndHoldInterval();
};

enum class SourceFate { destroyed, hidden, rowHidden, movedToAnotherWindow };

TEST(TooltipLifetimeTest, BubbleGoesWithItsSourceDuringALongPress)
{
    const ShortLongPress shortPress;
    for (const SourceFate fate : {SourceFate::destroyed, SourceFate::hidden, SourceFate::rowHidden,
             SourceFate::movedToAnotherWindow}) {
        SCOPED_TRACE(static_cast<int>(fate));
        vantrel::test::ControlWindow window;
        window.resize(360, 160);
        // A connection row, rebuilt every second while the user holds it.
        auto *row = new QWidget(&window);
        row->setGeometry(20, 80, 200, 40);
        auto *text = new TooltipText(QStringLiteral("A rather long proxy group name"), std::nullopt, row);
        text->setGeometry(0, 10, 120, text->sizeHint().height());
        ASSERT_TRUE(window.showActive());
        ASSERT_TRUE(text->isCut());

        QSignalSpy shown(text, &TooltipText::tooltipShown);
        QTest::mousePress(text, Qt::LeftButton);
        ASSERT_TRUE(shown.wait(2000));
        QPointer<TooltipBubble> bubble = text->tooltip();
        ASSERT_TRUE(bubble && bubble->isVisible());
        if (fate == SourceFate::destroyed) {
            vantrel::test::saveWidgetShot(window, QStringLiteral("tooltip-long-press"));
        }

        QWidget elsewhere;
        switch (fate) {
        case SourceFate::destroyed:
            delete row;
            break;
        case SourceFate::hidden:
            text->hide();
            break;
        case SourceFate::rowHidden:
            row->hide();
            break;
        case SourceFate::movedToAnotherWindow:
            text->setParent(&elsewhere);
            break;
        }
        EXPECT_TRUE(!bubble || !bubble->isVisible()) << "the bubble goes at once";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(bubble) << "and is deleted";
        if (fate == SourceFate::rowHidden) {
            // The press that began before is over; showing the row again
            // brings no stale bubble back.
            row->show();
            QCoreApplication::processEvents();
            EXPECT_EQ(text->tooltip(), nullptr);
        }
    }
}

} // namespace
