#include "ControlTestSupport.h"

#include "async/VirtualClock.h"
#include "ui/kit/CommonCircleLoading.h"
#include "ui/kit/controls/Dropdown.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/ListTile.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/controls/Slider.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/controls/TabBar.h"
#include "ui/kit/controls/Tooltip.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace vantrel::ui::kit;
using namespace std::chrono_literals;
using vantrel::test::ControlWindow;
using vantrel::test::hover;

TEST(ChoiceControlsTest, SliderStepsByKeyAndHandleNarrowsByState)
{
    ControlWindow window;
    auto *layout = new QVBoxLayout(&window);
    auto *slider = new Slider(QStringLiteral("Text scale"), &window);
    slider->setRange(0.8, 1.4);
    slider->setValue(1.0);
    layout->addWidget(slider);
    ASSERT_TRUE(window.showActive());
    QSignalSpy changed(slider, &Slider::valueChanged);

    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_NEAR(slider->value(), 1.03, 1e-9);
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->value(), 1.4) << "held to the range";
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(slider->value(), 0.8);
    EXPECT_EQ(changed.size(), 3) << "a key at the end changes nothing and reports nothing";

    // The pointer takes the handle where it presses and drags it.
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
    EXPECT_NEAR(slider->value(), 1.1, 0.01);
    QTest::mouseMove(slider, QPoint(slider->width() - 1, y));
    EXPECT_DOUBLE_EQ(slider->value(), 1.4);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, y));

    // The first matching state decides the width: disabled, hovered,
    // focused, pressed, else at rest.
    slider->clearFocus();
    EXPECT_DOUBLE_EQ(slider->handleWidth(), 4);
    slider->setFocus(Qt::TabFocusReason);
    EXPECT_DOUBLE_EQ(slider->handleWidth(), 2);
    hover(slider, true);
    EXPECT_DOUBLE_EQ(slider->handleWidth(), 4) << "hovered wins over focused";
    hover(slider, false);
    slider->setEnabled(false);
    EXPECT_DOUBLE_EQ(slider->handleWidth(), 4);
}

TEST(ChoiceControlsTest, DropdownChoosesByKeyboardAndPointer)
{
    ControlWindow window;
    window.resize(320, 400);
    auto *layout = new QVBoxLayout(&window);
    auto *dropdown = new Dropdown(QStringLiteral("Log level"), &window);
    dropdown->setItems({QStringLiteral("info"), QStringLiteral("warning"), QStringLiteral("error")});
    dropdown->setCurrentIndex(0);
    layout->addWidget(dropdown);
    layout->addStretch();
    ASSERT_TRUE(window.showActive());
    dropdown->setFocus(Qt::TabFocusReason);
    QSignalSpy changed(dropdown, &Dropdown::currentIndexChanged);

    QTest::keyClick(dropdown, Qt::Key_Down);
    EXPECT_EQ(dropdown->currentIndex(), 1);
    EXPECT_FALSE(dropdown->isOpen());

    QTest::keyClick(dropdown, Qt::Key_Space);
    ASSERT_TRUE(dropdown->isOpen());
    DropdownMenu *menu = dropdown->menu();
    EXPECT_EQ(menu->parentWidget(), &window) << "the list is a child of the window, not a new top level";
    EXPECT_EQ(QApplication::focusWidget(), menu);
    EXPECT_EQ(menu->highlighted(), 1);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_FALSE(dropdown->isOpen());
    EXPECT_EQ(dropdown->currentText(), QStringLiteral("error"));
    EXPECT_EQ(QApplication::focusWidget(), dropdown);

    // Escape closes without a change; a click on an item chooses it.
    QTest::keyClick(dropdown, Qt::Key_Return);
    ASSERT_TRUE(dropdown->isOpen());
    QTest::keyClick(dropdown->menu(), Qt::Key_Escape);
    EXPECT_FALSE(dropdown->isOpen());
    EXPECT_EQ(dropdown->currentIndex(), 2);
    // A press elsewhere, even where nothing takes the focus, closes it; a
    // press on the dropdown itself closes it too.
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_TRUE(dropdown->isOpen());
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(window.width() / 2, window.height() - 5));
    EXPECT_FALSE(dropdown->isOpen());
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_TRUE(dropdown->isOpen());
    QTest::mouseClick(dropdown, Qt::LeftButton);
    EXPECT_FALSE(dropdown->isOpen());
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_TRUE(dropdown->isOpen());
    const QRectF first = dropdown->menu()->itemRect(0);
    QTest::mouseClick(dropdown->menu(), Qt::LeftButton, {}, first.center().toPoint());
    EXPECT_EQ(dropdown->currentIndex(), 0);
    EXPECT_EQ(changed.size(), 3);
}

TEST(ChoiceControlsTest, EditableDropdownTakesATypedTextOrAChosenItem)
{
    ControlWindow window;
    window.resize(320, 500);
    auto *layout = new QVBoxLayout(&window);
    auto *dropdown = new EditableDropdown(QStringLiteral("Rule target"), &window);
    QStringList items;
    for (int i = 0; i < 8; ++i) {
        items << QStringLiteral("Target %1").arg(i);
    }
    dropdown->setItems(items);
    dropdown->setMaxMenuHeight(250);
    dropdown->setFixedWidth(200);
    dropdown->field()->setValidationMode(ValidationMode::onInteraction);
    dropdown->field()->setValidator([](const QString &text) {
        return text.isEmpty() ? std::optional<QString>(QStringLiteral("empty")) : std::nullopt;
    });
    layout->addWidget(dropdown);
    layout->addStretch();
    ASSERT_TRUE(window.showActive());
    QSignalSpy edited(dropdown, &EditableDropdown::textEdited);
    QLineEdit *editor = dropdown->field()->editor();

    // Any text is the value, an item or not.
    dropdown->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    QTest::keyClicks(editor, QStringLiteral("Proxy group"));
    EXPECT_EQ(dropdown->text(), QStringLiteral("Proxy group"));
    EXPECT_FALSE(dropdown->isOpen());
    EXPECT_LE(editor->geometry().right() - editor->textMargins().right(), dropdown->arrowButton()->x())
        << "typed text stops short of the arrow";

    // Alt+Down opens the list under the outline: as wide as the field, no
    // taller than asked, nothing highlighted beyond the first row.
    QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(dropdown->isOpen());
    DropdownMenu *menu = dropdown->menu();
    EXPECT_EQ(menu->width(), 200);
    EXPECT_LE(menu->height(), 250);
    EXPECT_GE(menu->y(), dropdown->mapTo(&window, QPoint(0, 0)).y() + 56);
    EXPECT_LT(menu->y(), dropdown->mapTo(&window, QPoint(0, dropdown->height())).y())
        << "the list opens under the outline, over the error line";
    EXPECT_EQ(menu->highlighted(), 0);
    EXPECT_EQ(dropdown->arrowButton()->iconName(), QStringLiteral("arrow_drop_up"));
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_FALSE(dropdown->isOpen());
    EXPECT_EQ(dropdown->text(), QStringLiteral("Proxy group")) << "dismissing keeps the typed text";
    EXPECT_EQ(QApplication::focusWidget(), editor);

    // A chosen item replaces the text and counts as an edit.
    dropdown->setText(QString());
    QTest::mouseClick(dropdown->arrowButton(), Qt::LeftButton);
    ASSERT_TRUE(dropdown->isOpen());
    QTest::keyClick(dropdown->menu(), Qt::Key_Down);
    QTest::keyClick(dropdown->menu(), Qt::Key_Down);
    QTest::keyClick(dropdown->menu(), Qt::Key_Return);
    EXPECT_EQ(dropdown->text(), QStringLiteral("Target 2"));
    EXPECT_EQ(edited.size(), static_cast<int>(QStringLiteral("Proxy group").size()) + 1);
    EXPECT_EQ(edited.last().at(0).toString(), QStringLiteral("Target 2"));

    // Reopened, the list marks the item the text names; a press on the
    // arrow while it is open only closes it.
    QTest::mouseClick(dropdown->arrowButton(), Qt::LeftButton);
    ASSERT_TRUE(dropdown->isOpen());
    EXPECT_EQ(dropdown->menu()->highlighted(), 2);
    QTest::mouseClick(dropdown->arrowButton(), Qt::LeftButton);
    EXPECT_FALSE(dropdown->isOpen());

    // Cleared by hand, the field checked on interaction shows its error.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(dropdown->field()->errorText(), std::optional<QString>(QStringLiteral("empty")));
}

TEST(ChoiceControlsTest, TabBarMovesByKeyAndScrollsTheChoiceIntoView)
{
    ControlWindow window;
    auto *layout = new QVBoxLayout(&window);
    auto *tabs = new TabBar(QStringLiteral("Groups"), &window);
    QStringList labels;
    for (int i = 0; i < 12; ++i) {
        labels << QStringLiteral("Group %1").arg(i);
    }
    tabs->setTabs(labels);
    tabs->setCurrentIndex(0);
    tabs->setFixedWidth(300);
    layout->addWidget(tabs);
    window.show();
    ASSERT_GT(tabs->contentWidth(), tabs->width());
    QSignalSpy changed(tabs, &TabBar::currentChanged);

    QTest::keyClick(tabs, Qt::Key_End);
    EXPECT_EQ(tabs->currentIndex(), 11);
    EXPECT_DOUBLE_EQ(tabs->scrollOffset(), tabs->contentWidth() - tabs->width());
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), 11);
    QTest::keyClick(tabs, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(tabs->scrollOffset(), 0);

    const QRectF second = tabs->tabRect(1);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, second.center().toPoint());
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(tabs->accessibleDescription(), QStringLiteral("Group 1"));
}

TEST(ChoiceControlsTest, TooltipShowsAfterHoverDelayAndOnLongPress)
{
    vantrel::async::VirtualClock clock;
    ControlWindow window;
    window.resize(300, 200);
    auto *layout = new QVBoxLayout(&window);
    auto *toggle = new Switch(QStringLiteral("TUN"), &window);
    layout->addWidget(toggle, 0, Qt::AlignCenter);
    window.show();
    Tooltip *tooltip = Tooltip::attach(toggle, QStringLiteral("Route all traffic"), clock);
    EXPECT_EQ(Tooltip::attach(toggle, QStringLiteral("Route all traffic"), clock), tooltip);

    hover(toggle, true);
    clock.advance(Tooltip::hoverDelay - 1ms);
    EXPECT_FALSE(tooltip->isShown());
    clock.advance(1ms);
    ASSERT_TRUE(tooltip->isShown());
    EXPECT_EQ(tooltip->bubble()->parentWidget(), &window);
    EXPECT_LT(tooltip->bubble()->geometry().bottom(), toggle->geometry().top()) << "shown above its widget";
    hover(toggle, false);
    EXPECT_FALSE(tooltip->isShown());

    // Leaving before the delay shows nothing.
    hover(toggle, true);
    clock.advance(100ms);
    hover(toggle, false);
    clock.advance(1s);
    EXPECT_FALSE(tooltip->isShown());

    const bool before = toggle->isChecked();
    QTest::mousePress(toggle, Qt::LeftButton);
    clock.advance(Tooltip::longPressDelay);
    EXPECT_TRUE(tooltip->isShown());
    QTest::mouseRelease(toggle, Qt::LeftButton);
    clock.advance(Tooltip::longPressShowTime - 1ms);
    EXPECT_TRUE(tooltip->isShown());
    clock.advance(1ms);
    EXPECT_FALSE(tooltip->isShown());
    EXPECT_NE(toggle->isChecked(), before) << "the press still reaches the control";
}

TEST(ChoiceControlsTest, ListTilePressesByKeyAndPlacesItsTrailingWidget)
{
    ControlWindow window;
    auto *layout = new QVBoxLayout(&window);
    auto *tile = new ListTile(QStringLiteral("System proxy"), &window);
    tile->setSubtitle(QStringLiteral("Route this device"));
    auto *toggle = new Switch(QStringLiteral("System proxy"));
    tile->setTrailing(toggle);
    layout->addWidget(tile);
    window.resize(400, 100);
    window.show();
    EXPECT_EQ(tile->height(), 72);
    EXPECT_EQ(toggle->parentWidget(), tile);
    EXPECT_EQ(toggle->geometry().right(), tile->width() - 16 - 1);
    QSignalSpy clicked(tile, &QAbstractButton::clicked);
    QTest::keyClick(tile, Qt::Key_Return);
    QTest::keyClick(tile, Qt::Key_Space);
    EXPECT_EQ(clicked.size(), 2);
}

TEST(ChoiceControlsTest, ProgressHoldsItsValueAndMovesOnlyWhileShownAndUnknown)
{
    QWidget window;
    auto *bar = new LinearProgress(&window);
    bar->setValue(1.7);
    EXPECT_EQ(bar->value(), std::optional<double>(1.0));
    bar->setValue(std::nullopt);
    EXPECT_TRUE(bar->findChildren<QVariantAnimation *>().isEmpty()) << "hidden: no motion";
    window.show();
    EXPECT_EQ(bar->findChildren<QVariantAnimation *>().size(), 1);
    bar->setValue(0.25);
    QApplication::processEvents();
    EXPECT_TRUE(bar->findChildren<QVariantAnimation *>().isEmpty());
}

TEST(ChoiceControlsTest, AVerticalBarFillsFromTheTopDown)
{
    ControlWindow window;
    auto *bar = new LinearProgress(&window);
    bar->setOrientation(Qt::Vertical);
    bar->setThickness(4);
    bar->setValue(0.5);
    EXPECT_LT(bar->sizeHint().width(), bar->sizeHint().height());
    bar->setGeometry(10, 10, 4, 100);
    window.resize(40, 140);
    window.show();
    const QImage image = bar->grab().toImage();
    const QColor indicator = bar->style().indicator;
    EXPECT_EQ(image.pixelColor(2, 20), indicator) << "the filled half is the top one";
    EXPECT_NE(image.pixelColor(2, 80), indicator);
}

TEST(ChoiceControlsTest, TheBusyStarSwellsBetweenThreeAndNinePointsOnlyWhileShown)
{
    ControlWindow window;
    window.scope->setReducedMotion(false);
    auto *star = new CommonCircleLoading(&window);
    EXPECT_FALSE(star->isRunning());
    window.show();
    EXPECT_TRUE(star->isRunning());
    EXPECT_GE(star->points(), CommonCircleLoading::kMinPoints);
    EXPECT_LE(star->points(), CommonCircleLoading::kMaxPoints);
    // The swell eases in and out: a quarter of the way up it has 3 + 6 · 0.129 points.
    for (auto *run : star->findChildren<QVariantAnimation *>()) {
        if (run->duration() == 2 * CommonCircleLoading::kPointsMs) {
            run->setCurrentTime(CommonCircleLoading::kPointsMs / 4);
        }
    }
    EXPECT_NEAR(star->points(), 3 + 6 * 0.1291, 0.03);
    // A fractional count blends the two whole stars around it, inside the
    // box and never smaller than the inner radius.
    const QRectF box(0, 0, 32, 32);
    for (const double points : {3.0, 4.5, 9.0}) {
        const QRectF bounds = CommonCircleLoading::starPath(box, points).boundingRect();
        EXPECT_TRUE(box.adjusted(-0.01, -0.01, 0.01, 0.01).contains(bounds)) << points;
        EXPECT_GT(bounds.width(), 32 * 0.8) << points;
    }
    window.hide();
    EXPECT_FALSE(star->isRunning());
}

TEST(ChoiceControlsTest, OpenListAndShownTooltipGoWithTheirWidget)
{
    vantrel::async::VirtualClock clock;
    ControlWindow window;
    window.resize(300, 300);
    auto *layout = new QVBoxLayout(&window);
    auto *dropdown = new Dropdown(QStringLiteral("Mode"), &window);
    dropdown->setItems({QStringLiteral("rule"), QStringLiteral("global")});
    layout->addWidget(dropdown);
    window.show();
    Tooltip *tooltip = Tooltip::attach(dropdown, QStringLiteral("Outbound mode"), clock);
    tooltip->showNow();
    dropdown->openMenu();
    const QPointer<DropdownMenu> menu = dropdown->menu();
    const QPointer<TooltipBubble> bubble = tooltip->bubble();
    ASSERT_FALSE(menu.isNull());
    ASSERT_FALSE(bubble.isNull());
    delete dropdown;
    EXPECT_TRUE(menu.isNull());
    EXPECT_TRUE(bubble.isNull());

    auto *editable = new EditableDropdown(QStringLiteral("Target"), &window);
    editable->setItems({QStringLiteral("DIRECT")});
    layout->addWidget(editable);
    editable->openMenu();
    const QPointer<DropdownMenu> editableMenu = editable->menu();
    ASSERT_FALSE(editableMenu.isNull());
    delete editable;
    EXPECT_TRUE(editableMenu.isNull());
}
