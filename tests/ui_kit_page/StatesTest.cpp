#include "PageTestSupport.h"
#include "ui/kit/Colors.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/lists/ScrollToEndBox.h"
#include "ui/kit/lists/SubscriptionInfoView.h"
#include "ui/kit/page/SmallParts.h"
#include "ui/kit/states/NullStatus.h"
#include "ui/kit/states/Skeleton.h"
#include "ui/kit/states/ThemeAwareSvg.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace vantrel;
using namespace vantrel::ui::kit;
using colour::Role;
using test::finishAnimations;

namespace {

Theme themeWithPrimary(QColor primary)
{
    Theme theme = test::pageTheme(ThemeMode::light);
    theme.scheme.colors[static_cast<std::size_t>(Role::primary)] = toArgb(primary);
    return theme;
}

TEST(EmptyDrawings, OnlyTheExactUpperCaseLiteralsTakeTheTheme)
{
    const Theme theme = themeWithPrimary(QColor(0, 97, 164));
    const QByteArray drawing = "<rect fill=\"#6750A4\"/><rect fill=\"#6750a4\"/><rect stroke=\"#6750A4\"/>";
    const QByteArray themed = themedSvg(drawing, theme);
    EXPECT_EQ(
        themed, QByteArray("<rect fill=\"#0061a4\"/><rect fill=\"#6750a4\"/><rect stroke=\"#0061a4\"/>"));

    const QByteArray all = themedSvg("#E8DEF8 #FDF7FF #C4C7C5", theme);
    const QByteArray expected = svgColorHex(theme.color(Role::surfaceContainerHigh)).toLatin1() + ' '
        + svgColorHex(theme.color(Role::surface)).toLatin1() + ' '
        + svgColorHex(theme.color(Role::outlineVariant)).toLatin1();
    EXPECT_EQ(all, expected);
}

TEST(EmptyDrawings, EverySevenLoadsAndAMissingOneShowsTheErrorIcon)
{
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    for (EmptyIllustration kind : {EmptyIllustration::log, EmptyIllustration::proxy, EmptyIllustration::data,
             EmptyIllustration::profile, EmptyIllustration::script, EmptyIllustration::rule,
             EmptyIllustration::connection}) {
        NullStatus status(QStringLiteral("No data"), kind, &window);
        EXPECT_TRUE(status.frame()->drawing()->isLoaded()) << emptyIllustrationPath(kind).toStdString();
    }
    auto *missing
        = new NullStatus(QStringLiteral("No data"), QStringLiteral(":/nowhere/missing.svg"), &window);
    missing->resize(400, 500);
    window.resize(400, 500);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(missing->frame()->drawing()->isLoaded());
    EXPECT_EQ(missing->label(), QStringLiteral("No data"));
    // The run sits 37.5 % down the free height.
    const double run = 200 + 16 + missing->labelRect().height();
    EXPECT_NEAR(missing->frame()->y(), (500 - run) * 0.375, 1);
    EXPECT_GT(missing->labelRect().top(), missing->frame()->geometry().bottom());
}

TEST(SkeletonState, DarkThemeUsesItsOwnGreysAndReducedMotionStopsTheSweep)
{
    QWidget window;
    auto *scope = new ThemeScope(&window, test::pageTheme(ThemeMode::dark));
    auto *boxes = new QWidget;
    auto *column = new QVBoxLayout(boxes);
    column->addWidget(new SkeletonBox(std::nullopt, 16, 4));
    column->addWidget(new SkeletonBox(120, 16, 4));
    auto *skeleton = new Skeleton(boxes, QColor(Qt::red), QColor(Qt::green), motion::Duration(1500), &window);
    skeleton->resize(300, 80);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(skeleton->baseColor(), QColor(0x42, 0x42, 0x42));
    EXPECT_EQ(skeleton->highlightColor(), QColor(0x61, 0x61, 0x61));
    EXPECT_TRUE(skeleton->isShimmering());
    EXPECT_FALSE(skeleton->boxes().isEmpty());

    scope->setReducedMotion(true);
    skeleton->syncMotion();
    EXPECT_FALSE(skeleton->isShimmering());
    const QImage picture = skeleton->grab().toImage();
    const auto *first = boxes->findChild<SkeletonBox *>();
    const QPoint inside = first->mapTo(skeleton, first->rect().center());
    EXPECT_EQ(picture.pixelColor(inside).rgb(), QColor(0x42, 0x42, 0x42).rgb());

    scope->setTheme(test::pageTheme(ThemeMode::light));
    EXPECT_EQ(skeleton->baseColor(), QColor(Qt::red));
}

TEST(SkeletonState, TheSweepRunsOnlyWhileItCanBeSeen)
{
    // On a kept page: another page over it, then the whole window in the tray.
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    auto *page = new QWidget(&window);
    auto *skeleton = new Skeleton(
        new SkeletonBox(120, 16, 4), QColor(Qt::red), QColor(Qt::green), motion::Duration(1500), page);
    skeleton->resize(300, 40);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(skeleton->isShimmering());

    page->hide();
    EXPECT_FALSE(skeleton->isShimmering()) << "behind another page";
    page->show();
    EXPECT_TRUE(skeleton->isShimmering());
    window.hide();
    EXPECT_FALSE(skeleton->isShimmering()) << "in the tray";
    window.show();
    EXPECT_TRUE(skeleton->isShimmering());
}

TEST(SkeletonState, ReducedMotionSwitchedWhileItShowsStopsOrStartsTheSweep)
{
    QWidget window;
    auto *scope = new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    scope->setReducedMotion(true);
    auto *skeleton = new Skeleton(
        new SkeletonBox(120, 16, 4), QColor(Qt::red), QColor(Qt::green), motion::Duration(1500), &window);
    skeleton->resize(300, 40);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(skeleton->isShimmering());

    scope->setReducedMotion(false);
    EXPECT_TRUE(skeleton->isShimmering()) << "the sweep starts without waiting for anything else";
    EXPECT_TRUE(QTest::qWaitFor([&] { return skeleton->sweep() > 0; }, 2000));
    scope->setReducedMotion(true);
    EXPECT_FALSE(skeleton->isShimmering());
    EXPECT_EQ(skeleton->sweep(), 0);
}

// A list that connects to its scroll bar as it is made, as the live lists do.
class ConnectedList final : public QScrollArea {
public:
    ConnectedList()
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        for (int i = 0; i < 40; ++i) {
            auto *row = new QWidget;
            row->setFixedHeight(30);
            column->addWidget(row);
        }
        setWidget(content);
        setWidgetResizable(true);
        connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { ++actions; });
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this] { ++moves; });
    }
    int actions = 0;
    int moves = 0;
};

TEST(ScrollBar, TheClientWideBehaviourKeepsWhatAListConnectedToItsBar)
{
    // Installed as the application root installs it; the list takes the behaviour when shown.
    BaseScrollBehaviorInstallation scrolling;
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    auto *list = new ConnectedList;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    QPointer<QScrollBar> first = list->verticalScrollBar();
    window.resize(200, 150);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(first.isNull()) << "the bar it connected to is still there";
    EXPECT_EQ(list->verticalScrollBar(), first.data());
    EXPECT_NE(CommonScrollBarLook::of(first), nullptr) << "with the client's look";
    EXPECT_EQ(first->width(), CommonScrollBarLook::kThickness);

    QWheelEvent wheel(QPointF(20, 20), list->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_GT(list->actions, 0);
    EXPECT_GT(list->moves, 0);
    // And the client's thumb: a press on the track pages.
    const int before = list->actions;
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(3, first->height() - 2));
    EXPECT_EQ(list->actions, before + 1);
}

// A scroll area of rows 30 high, driven by a list of numbers.
struct FollowedList {
    FollowedList()
    {
        new ThemeScope(&window, test::pageTheme(ThemeMode::light));
        area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        content = new QWidget;
        column = new QVBoxLayout(content);
        column->setSpacing(0);
        area->setWidget(content);
        area->resize(200, 150);
        applyBaseScrollBehavior(area);
        box = new ScrollToEndBox<int>(area, [this] { ++cancels; });
        window.resize(200, 150);
        window.show();
    }

    void show(const QList<int> &items, bool enable)
    {
        while (column->count() < items.size()) {
            auto *row = new QWidget;
            row->setFixedHeight(30);
            column->addWidget(row);
        }
        box->setDataSource(items, enable);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QScrollBar *bar() const { return area->verticalScrollBar(); }

    QWidget window;
    QScrollArea *area;
    QWidget *content;
    QVBoxLayout *column;
    ScrollToEndBox<int> *box;
    int cancels = 0;
};

TEST(ScrollToEnd, FollowsNewItemsButNotAnEqualList)
{
    FollowedList list;
    list.show({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false);
    list.show({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true);
    finishAnimations(list.window);
    ASSERT_GT(list.bar()->maximum(), 0);
    EXPECT_EQ(list.bar()->value(), list.bar()->maximum());
    EXPECT_EQ(list.cancels, 0);

    list.show({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true);
    EXPECT_TRUE(list.box->isAnimating());
    finishAnimations(list.window);
    EXPECT_EQ(list.bar()->value(), list.bar()->maximum());

    list.bar()->setValue(0);
    list.show({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true);
    EXPECT_FALSE(list.box->isAnimating());
    EXPECT_EQ(list.bar()->value(), 0);
}

TEST(ScrollToEnd, AWheelTurnCancelsFollowing)
{
    FollowedList list;
    list.show({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true);
    finishAnimations(list.window);
    QWheelEvent wheel(QPointF(20, 20), list.area->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
        QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list.area->viewport(), &wheel);
    EXPECT_EQ(list.cancels, 1);
    // Switched off, new items leave the list where the user put it.
    const int value = list.bar()->value();
    list.show({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, false);
    finishAnimations(list.window);
    EXPECT_EQ(list.bar()->value(), value);
}

TEST(ScrollBar, ThumbDragsAndTrackPages)
{
    FollowedList list;
    list.show(QList<int>(40, 1), false);
    QScrollBar *bar = list.bar();
    CommonScrollBarLook *look = CommonScrollBarLook::of(bar);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(bar->sizeHint().width(), 6);
    EXPECT_EQ(bar->width(), 6);
    const QRect thumb = look->thumbRect();
    ASSERT_FALSE(thumb.isEmpty());
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
    QTest::mouseMove(bar, thumb.center() + QPoint(0, 30));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb.center() + QPoint(0, 30));
    EXPECT_GT(bar->value(), 0);
    const int afterDrag = bar->value();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(3, bar->height() - 2));
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), afterDrag + bar->pageStep()));
}

TEST(SmallParts, DisabledMaskGreysThroughTheMatrix)
{
    EXPECT_EQ(QColor(disabledMaskPixel(qRgb(255, 0, 0))), QColor(84, 84, 84));
    EXPECT_EQ(QColor(disabledMaskPixel(qRgb(255, 255, 255))), QColor(255, 255, 255));

    QWidget window;
    auto *red = new QWidget;
    red->setAutoFillBackground(true);
    QPalette palette = red->palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 0));
    red->setPalette(palette);
    auto *mask = new DisabledMask(red, false, &window);
    mask->resize(40, 40);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.grab().toImage().pixelColor(20, 20), QColor(255, 0, 0));
    mask->setDisabled(true);
    EXPECT_EQ(window.grab().toImage().pixelColor(20, 20), QColor(84, 84, 84));
    EXPECT_EQ(mask->child(), red);
    mask->setDisabled(false);
    EXPECT_EQ(window.grab().toImage().pixelColor(20, 20), QColor(255, 0, 0));
}

TEST(SmallParts, ActivateBoxHoldsThePointerBackWhileInactive)
{
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    auto *button = new Button(ButtonKind::filled, QStringLiteral("Go"));
    int presses = 0;
    QObject::connect(button, &QAbstractButton::clicked, button, [&presses] { ++presses; });
    auto *box = new ActivateBox(button, false, &window);
    box->resize(120, 48);
    window.show();
    QCoreApplication::processEvents();
    QWidget *under = box->childAt(QPoint(60, 24));
    EXPECT_NE(under, button);
    box->setActive(true);
    EXPECT_EQ(box->childAt(QPoint(60, 24)), button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST(SmallParts, SubscriptionBarCapsAndTellsTheTruth)
{
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    auto *view = new SubscriptionInfoView(std::nullopt, &window);
    EXPECT_TRUE(view->text().isEmpty());
    view->setSubscriptionInfo(model::SubscriptionInfo {0, 0, 0, 0});
    EXPECT_TRUE(view->text().isEmpty());

    // 3 GB used of 2 GB, no expiry.
    const qint64 gb = 1024LL * 1024 * 1024;
    view->setSubscriptionInfo(model::SubscriptionInfo {gb, 2 * gb, 2 * gb, 0});
    EXPECT_EQ(view->bar()->value(), 1.0);
    EXPECT_EQ(view->text(), QStringLiteral("3GB / 2GB · Long term effective"));

    const qint64 expire = QDateTime(QDate(2027, 3, 4), QTime(12, 0)).toSecsSinceEpoch();
    view->setSubscriptionInfo(model::SubscriptionInfo {0, gb / 2, 2 * gb, expire});
    EXPECT_DOUBLE_EQ(*view->bar()->value(), 0.25);
    EXPECT_TRUE(view->text().endsWith(QStringLiteral(" · 2027-03-04")));
}

TEST(SmallParts, FloatLayoutPinsTheFloatingWidgetToTheCorner)
{
    auto *fab = new QWidget;
    fab->setFixedSize(56, 56);
    FloatLayout layout(new FloatWrapper(fab), new QWidget);
    layout.resize(400, 300);
    layout.show();
    QCoreApplication::processEvents();
    const QRect placed(fab->mapTo(&layout, QPoint(0, 0)), fab->size());
    EXPECT_EQ(placed, QRect(400 - 16 - 56, 300 - 16 - 56, 56, 56));
}

} // namespace
