/*
 * Drives the painted tab bar with synthesized mouse and key events and checks three things: which
 * values it reports, which segment it marks, and where the thumb is painted. A choice travels from
 * the bar to the owner's callback, and the owner answers with setSelectedValue, so a test can also
 * look at the bar while that answer is withheld. Thumb geometry is read after a grab(), which
 * forces a paint, because the thumb rectangle belongs to the last painted state. Positions come
 * from segmentRect, so the tests do not depend on font metrics.
 */
#include "PaintedTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/painted/CommonTabBar.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vantrel::ui::kit;
using vantrel::test::PaintedWindow;

namespace {

enum class Mode { rule, global, direct };

// A bar of three modes in a window, whose owner follows every report the
// way a screen would.
struct ModeBar {
    // With still left true the thumb settles without a running animation, so geometry can be
    // checked right after an event. Pass false only when the test steps the spring itself.
    explicit ModeBar(std::optional<Mode> selected = Mode::rule, bool still = true, int width = 330)
        : window(ThemeMode::light, still)
    {
        // The window is the bar's parent and deletes it. The callback captures this, so a ModeBar
        // must stay where it was built: a copy or a move would leave the callback pointing at the
        // old object.
        bar = new CommonTabBar<Mode>(
            {{Mode::rule, QStringLiteral("Rule")}, {Mode::global, QStringLiteral("Global")},
                {Mode::direct, QStringLiteral("Direct")}},
            selected,
            [this](const Mode &mode) {
                // The report is stored before the owner reacts, so it is on record even when
                // follow is off.
                reports.push_back(mode);
                if (follow) {
                    bar->setSelectedValue(mode);
                }
            },
            TabBarLook {QMargins(4, 4, 4, 4), QColor(Qt::white), QColor(0xE8, 0xEA, 0xF0)}, &window);
        // The bar sits 10 from the left and top, and the window is 20 wider than the bar, which
        // leaves room around it for positions outside the bar.
        bar->setGeometry(10, 10, width, bar->sizeHint().height());
        window.resize(width + 20, 80);
        window.show();
    }

    // In the bar's own coordinates, as QTest's mouse calls expect. It asks the bar afresh each
    // time, so it stays right after a resize or a change of direction.
    QPoint centreOf(int index) const { return bar->segmentRect(index).center().toPoint(); }

    PaintedWindow window;
    CommonTabBar<Mode> *bar;
    std::vector<Mode> reports;
    // Turn this off to play an owner that hears the report but leaves the selection as it was.
    bool follow = true;
};

TEST(TabBarTest, TapsReportOtherSegmentsOnlyButAccessibilityAlways)
{
    ModeBar fixture;
    QTest::mouseClick(fixture.bar, Qt::LeftButton, {}, fixture.centreOf(1));
    ASSERT_EQ(fixture.reports, std::vector<Mode> {Mode::global});
    EXPECT_EQ(fixture.bar->selectedValue(), Mode::global);

    // The first tap moved the selection to Global through the callback, so this second tap lands
    // on the selected segment.
    QTest::mouseClick(fixture.bar, Qt::LeftButton, {}, fixture.centreOf(1));
    EXPECT_EQ(fixture.reports.size(), 1U) << "a tap on the selected segment reports nothing";

    // The accessible tree has one child per segment in value order, so child 1 is Global. Pressing
    // it reports Global again although it is already selected, unlike the tap above.
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(fixture.bar);
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->childCount(), 3);
    QAccessibleInterface *selected = access->child(1);
    EXPECT_TRUE(selected->state().checked);
    EXPECT_EQ(selected->text(QAccessible::Name), QStringLiteral("Global"));
    selected->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(fixture.reports, (std::vector<Mode> {Mode::global, Mode::global}));
}

TEST(TabBarTest, ArrowKeysAndSpaceChoose)
{
    ModeBar fixture;
    fixture.bar->setFocus();
    QTest::keyClick(fixture.bar, Qt::Key_Right);
    EXPECT_EQ(fixture.bar->selectedValue(), Mode::global);
    QTest::keyClick(fixture.bar, Qt::Key_Right);
    // The second Right reaches Direct, the last segment. This third one has nowhere to go: it
    // neither wraps round to Rule nor reports Direct twice.
    QTest::keyClick(fixture.bar, Qt::Key_Right);
    EXPECT_EQ(fixture.reports, (std::vector<Mode> {Mode::global, Mode::direct}));

    // From here the selection stays on Direct. Left still moves the keyboard position to Global,
    // and clearing the reports leaves Space as the only source of the one expected.
    fixture.follow = false;
    QTest::keyClick(fixture.bar, Qt::Key_Left);
    fixture.reports.clear();
    QTest::keyClick(fixture.bar, Qt::Key_Space);
    EXPECT_EQ(fixture.reports, std::vector<Mode> {Mode::global})
        << "Space chooses the segment the keys reached";
}

TEST(TabBarTest, TheFocusRingStandsOutFromTheFilledThumbItSitsOn)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        PaintedWindow window(mode);
        const Theme &theme = window.scope->theme();
        TabBarLook look {QMargins(3, 3, 3, 3), theme.color(vantrel::colour::Role::primary),
            theme.color(vantrel::colour::Role::surfaceContainerHighest)};
        look.selectedLabelColor = theme.color(vantrel::colour::Role::onPrimary);
        // Declared before it is assigned because the callback captures it by reference. The
        // callback runs only on a later choice, when the pointer has been set.
        CommonTabBar<int> *bar = nullptr;
        bar = new CommonTabBar<int>(
            {{0, QStringLiteral("All")}, {1, QStringLiteral("Cyclical")}, {2, QStringLiteral("One-time")}}, 0,
            [&](const int &value) { bar->setSelectedValue(value); }, look, &window);
        bar->setGeometry(10, 10, 330, bar->sizeHint().height());
        window.resize(350, 80);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The tab reason marks the focus as coming from the keyboard, the case in which a focus
        // ring is wanted.
        bar->setFocus(Qt::TabFocusReason);
        // The keys choose at once: the ring lands on the thumb.
        QTest::keyClick(bar, Qt::Key_Right);
        ASSERT_EQ(bar->selectedValue(), 1);
        // The thumb must have arrived at segment 1, or the sampled pixels would show it halfway.
        vantrel::test::finishAllAnimations(window);
        const QImage picture = bar->grab().toImage();
        const QRectF segment = bar->segmentRect(1);
        const int y = static_cast<int>(segment.center().y());
        // Sum of the three channel differences, from 0 for equal colours to 765 for black against
        // white. The limits below are on this scale.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
                + std::abs(a.blue() - b.blue());
        };
        // Both samples lie on the vertical middle of the segment, clear of the rounded corners: 1
        // pixel in falls on the ring, 6 pixels in falls past it on the bare thumb.
        const QColor ring = picture.pixelColor(static_cast<int>(segment.left()) + 1, y);
        const QColor fill = picture.pixelColor(static_cast<int>(segment.left()) + 6, y);
        EXPECT_LT(near(fill, look.thumbColor), 12) << "inside the ring: the thumb";
        EXPECT_LT(near(ring, look.selectedLabelColor), 60)
            << "the ring, in the colour that reads on the thumb";
        EXPECT_GT(near(ring, look.thumbColor), 150) << "so it shows";
        EXPECT_FALSE(vantrel::test::saveWidgetShot(window,
            QStringLiteral("kit5-tabbar-focus-")
                + (mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark")))
                         .isEmpty());
    }
}

// Rule is selected, so pressing segment 1 does not pick up the thumb. The pressed segment follows
// the pointer, and what counts is where the pointer is at release, not where the press began.
TEST(TabBarTest, SlideFarOutsideCancelsAndSlideAlongPicksTheSegmentAtRelease)
{
    ModeBar fixture;
    SegmentedBar *bar = fixture.bar;
    QTest::mousePress(bar, Qt::LeftButton, {}, fixture.centreOf(1));
    EXPECT_EQ(bar->pressedIndex(), 1);
    QTest::mouseMove(bar, fixture.centreOf(2));
    EXPECT_EQ(bar->pressedIndex(), 2);
    // 50 units below the bar is still near; 51 is too far.
    QTest::mouseMove(bar, QPoint(fixture.centreOf(2).x(), bar->height() + 50));
    EXPECT_EQ(bar->pressedIndex(), 2);
    QTest::mouseMove(bar, QPoint(fixture.centreOf(2).x(), bar->height() + 51));
    EXPECT_EQ(bar->pressedIndex(), std::nullopt);
    // Released while no segment is pressed, so nothing may be reported, not even the segment the
    // press started on.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(fixture.centreOf(2).x(), bar->height() + 51));
    EXPECT_TRUE(fixture.reports.empty());

    QTest::mousePress(bar, Qt::LeftButton, {}, fixture.centreOf(1));
    QTest::mouseMove(bar, fixture.centreOf(2));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, fixture.centreOf(2));
    EXPECT_EQ(fixture.reports, std::vector<Mode> {Mode::direct});
}

TEST(TabBarTest, LongPressWithoutMovementSelects)
{
    ModeBar fixture;
    // Found by type alone, so this relies on the long-press timer being the first QTimer among the
    // bar's children.
    QTimer *longPress = fixture.bar->findChild<QTimer *>();
    ASSERT_NE(longPress, nullptr);
    EXPECT_EQ(longPress->interval(), 500);
    // The spy has to exist before the press starts the timer. The wait of 2000 leaves ample slack
    // over the 500 interval.
    QSignalSpy fired(longPress, &QTimer::timeout);
    QTest::mousePress(fixture.bar, Qt::LeftButton, {}, fixture.centreOf(2));
    ASSERT_TRUE(fired.wait(2000));
    QTest::mouseRelease(fixture.bar, Qt::LeftButton, {}, fixture.centreOf(2));
    // One report for the whole gesture: the timeout and the release that follows must not both
    // report the segment.
    EXPECT_EQ(fixture.reports, std::vector<Mode> {Mode::direct});
}

TEST(TabBarTest, DraggedThumbStaysOnTheEndsAndIgnoresTheOwner)
{
    // Global starts out selected, so the press on segment 1 lands on the thumb and begins a drag
    // instead of an ordinary press.
    ModeBar fixture(Mode::global);
    SegmentedBar *bar = fixture.bar;
    QTest::mousePress(bar, Qt::LeftButton, {}, fixture.centreOf(1));
    EXPECT_TRUE(bar->thumbDragged());
    EXPECT_NEAR(bar->thumbScale(), SegmentedBar::kDragScale, 1e-3);
    // 40 past the right edge is outside the bar, yet the highlight stays on the last segment: a
    // dragged thumb is held to the ends of the row.
    QTest::mouseMove(bar, QPoint(bar->width() + 40, fixture.centreOf(1).y()));
    EXPECT_EQ(bar->highlightedIndex(), 2);

    // The owner moving the selection mid-drag does not take the thumb.
    fixture.bar->setSelectedValue(Mode::rule);
    EXPECT_EQ(bar->highlightedIndex(), 2);

    QTest::mouseMove(bar, QPoint(-40, fixture.centreOf(1).y()));
    EXPECT_EQ(bar->highlightedIndex(), 0);
    QTest::mouseMove(bar, QPoint(-40, fixture.centreOf(1).y()));
    // The thumb ends on segment 0, and the owner chose Rule in mid-drag. The release is compared
    // with the owner's present selection, not with Global where the drag began, so there is no
    // report.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(-40, fixture.centreOf(1).y()));
    EXPECT_TRUE(fixture.reports.empty()) << "released on the owner's own choice";
    EXPECT_FALSE(bar->thumbDragged());
    EXPECT_NEAR(bar->thumbScale(), 1.0, 1e-3);

    // Past the right end it reports the last segment.
    QTest::mousePress(bar, Qt::LeftButton, {}, fixture.centreOf(0));
    QTest::mouseMove(bar, QPoint(bar->width() + 40, 5));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() + 40, 5));
    EXPECT_EQ(fixture.reports, std::vector<Mode> {Mode::direct});
    bar->grab();
    // The thumb is 1 wider than its segment on each side, so its right edge is 1 further out and
    // its width is 2 more.
    EXPECT_DOUBLE_EQ(bar->thumbRect().right(), bar->segmentRect(2).right() + 1);
    EXPECT_DOUBLE_EQ(bar->thumbRect().width(), bar->segmentRect(2).width() + 2);
}

TEST(TabBarTest, EqualWidthsAndRowHeight)
{
    ModeBar wide;
    const QSize natural = wide.bar->sizeHint();
    // A row is at least 28 high, plus the 4 of margin above and below.
    EXPECT_GE(natural.height(), 28 + 8);

    // Narrower than the contents need: each segment gets an equal share.
    ModeBar narrow(Mode::rule, true, 100);
    // The 100 wide bar loses 4 of margin on each side, leaving 92. Two separators of 1 take 2
    // more, so each of the three segments is 90 / 3 = 30 wide.
    const double inner = 100 - 8;
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(narrow.bar->segmentRect(i).width(), (inner - 2) / 3) << i;
    }
    EXPECT_DOUBLE_EQ(narrow.bar->segmentRect(1).left() - narrow.bar->segmentRect(0).right(), 1);
    // A press in a separator belongs to the segment after it.
    EXPECT_EQ(narrow.bar->indexAt(narrow.bar->segmentRect(0).right() + 0.5), 1);
}

TEST(TabBarTest, RightToLeftMirrorsTheSegments)
{
    ModeBar fixture;
    fixture.bar->setLayoutDirection(Qt::RightToLeft);
    EXPECT_LT(fixture.bar->segmentRect(2).left(), fixture.bar->segmentRect(0).left());
    // 12 from the left edge is past the margin of 4 and inside the leftmost segment, which now
    // holds index 2.
    QTest::mouseClick(fixture.bar, Qt::LeftButton, {}, QPoint(12, fixture.bar->height() / 2));
    EXPECT_EQ(fixture.reports, std::vector<Mode> {Mode::direct}) << "the leftmost segment is the last value";
    fixture.bar->grab();
    EXPECT_DOUBLE_EQ(fixture.bar->thumbRect().left(), fixture.bar->segmentRect(2).left() - 1);
}

// A resize moves the spring's target while the thumb is under way. The thumb has to keep its
// painted position and head for the new target, neither restarting nor snapping to the end.
TEST(TabBarTest, ResizeDuringTheSpringRetargetsWithoutAJump)
{
    ModeBar fixture(Mode::rule, false);
    SegmentedBar *bar = fixture.bar;
    // Paints the thumb at rest on segment 0 first, so the spring has a place to start from.
    bar->grab();
    QTest::mouseClick(bar, Qt::LeftButton, {}, fixture.centreOf(2));
    ASSERT_FALSE(vantrel::test::runningAnimations(*bar).isEmpty());
    vantrel::test::stepAnimationsTo(*bar, 80);
    bar->grab();
    const QRectF before = bar->thumbRect();
    // Strictly between both resting places, which proves that the resize below really happens in
    // mid-flight.
    EXPECT_GT(before.left(), bar->segmentRect(0).left());
    EXPECT_LT(before.left(), bar->segmentRect(2).left() - 1);

    bar->resize(bar->width() + 120, bar->height());
    bar->grab();
    const QRectF after = bar->thumbRect();
    EXPECT_NEAR(after.left(), before.left(), 1.0) << "the thumb continues from where it was";

    vantrel::test::stepAnimationsTo(*bar, 160);
    bar->grab();
    EXPECT_GT(bar->thumbRect().left(), after.left());
    vantrel::test::finishAllAnimations(*bar);
    bar->grab();
    // At rest the thumb's left edge is 1 before the segment's, measured against the new width.
    EXPECT_NEAR(bar->thumbRect().left(), bar->segmentRect(2).left() - 1, 0.01);
}

TEST(TabBarTest, Shots)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        PaintedWindow window(mode);
        auto *layout = new QVBoxLayout(&window);
        const Theme &theme = window.scope->theme();
        const TabBarLook look {QMargins(3, 3, 3, 3), theme.color(vantrel::colour::Role::surface),
            theme.color(vantrel::colour::Role::surfaceContainerHighest)};
        auto *two = new CommonTabBar<int>(
            {{0, QStringLiteral("Rule")}, {1, QStringLiteral("Global")}}, 0, [](const int &) {}, look);
        auto *three = new CommonTabBar<int>(
            {{0, QStringLiteral("Rule")}, {1, QStringLiteral("Global")}, {2, QStringLiteral("Direct")}}, 2,
            [](const int &) {}, look);
        // Without a selected value the bar has no segment to put the thumb on, and the shot
        // records that state too.
        auto *none = new CommonTabBar<int>(
            {{0, QStringLiteral("A")}, {1, QStringLiteral("Longer label")}}, std::nullopt, [](const int &) {},
            look);
        layout->addWidget(two);
        layout->addWidget(three);
        layout->addWidget(none);
        window.setStyleSheet({});
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, theme.color(vantrel::colour::Role::surfaceContainerLow));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(320, 150);
        window.show();
        // A press on the thumb shows the shrunken thumb.
        QTest::mousePress(three, Qt::LeftButton, {}, three->segmentRect(2).center().toPoint());
        const QString name = mode == ThemeMode::light ? QStringLiteral("kit5-tabbar-light")
                                                      : QStringLiteral("kit5-tabbar-dark");
        EXPECT_FALSE(vantrel::test::saveWidgetShot(window, name).isEmpty());
        // The thumb is back at full size once released, so the picture has to be taken before this
        // line.
        QTest::mouseRelease(three, Qt::LeftButton, {}, three->segmentRect(2).center().toPoint());
    }
}

} // namespace
