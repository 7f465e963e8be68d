#include "NavigationTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/navigation/PageRoute.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/Blur.h"
#include "ui/kit/overlay/SheetRoutes.h"
#include "ui/kit/overlay/Sheets.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

using namespace vantrel::ui::kit;
using vantrel::async::testing::resultOf;
using vantrel::test::finishAnimations;
using vantrel::test::FlatPage;
using vantrel::test::NavigatorWindow;
using vantrel::test::tapAt;

namespace {

// Builds a labelled page for whichever form the sheet asks for, and notes
// the form.
struct RecordingBuilder {
    std::optional<SheetType> asked;
    SheetBuilder builder()
    {
        return [this](SheetType type) {
            asked = type;
            return new FlatPage(sheetTypeText(type));
        };
    }
};

struct SheetCase {
    const char *name;
    QSize window;
    std::optional<double> maxWidth;
    RouteKind kind;
    QRect expected;
};

class ShowSheetTest : public ::testing::TestWithParam<SheetCase> { };

TEST_P(ShowSheetTest, ChoosesTheFormAndThePlaceByTheWindow)
{
    const SheetCase &c = GetParam();
    NavigatorWindow window(c.window);
    window.scope->setReducedMotion(true);
    window.show();
    RecordingBuilder content;
    auto shown = showSheet(window.home, content.builder(), SheetProps {c.maxWidth, false});
    auto *route = dynamic_cast<OverlayRoute *>(window.navigator->top());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->kind(), c.kind);
    EXPECT_EQ(*content.asked, c.kind == RouteKind::sheet ? SheetType::bottomSheet : SheetType::sideSheet);
    if (c.expected.isValid()) {
        EXPECT_EQ(route->content()->geometry(), c.expected);
    }
    EXPECT_TRUE(route->content()->isVisible());

    // A press on the content keeps it; a press on the scrim (where any
    // shows) closes the sheet with nothing.
    tapAt(route->layer(), route->content()->geometry().center());
    EXPECT_FALSE(shown.isReady());
    if (route->content()->geometry().contains(QPoint(2, 2))) {
        window.navigator->maybePop();
    } else {
        tapAt(route->layer(), QPoint(2, 2));
    }
    ASSERT_TRUE(shown.isReady());
    EXPECT_FALSE(resultOf(shown).has_value());
}

INSTANTIATE_TEST_SUITE_P(Windows, ShowSheetTest,
    ::testing::Values(SheetCase {"narrow600", {600, 500}, std::nullopt, RouteKind::sheet, QRect()},
        SheetCase {"wide601", {601, 500}, std::nullopt, RouteKind::sideSheet, QRect(241, 0, 360, 500)},
        SheetCase {"maxWidth760In700", {700, 500}, 760.0, RouteKind::sideSheet, QRect(0, 0, 700, 500)},
        SheetCase {"maxWidth480", {1000, 500}, 480.0, RouteKind::sideSheet, QRect(520, 0, 480, 500)}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(OverlayTest, BottomSheetSitsAtTheBottomAsHighAsItsContent)
{
    NavigatorWindow window({400, 800});
    window.scope->setReducedMotion(true);
    window.show();
    auto shown = showSheet(window.home, [](SheetType type) {
        auto *page = new FlatPage(sheetTypeText(type));
        page->setFixedHeight(200);
        return page;
    });
    auto *route = dynamic_cast<OverlayRoute *>(window.navigator->top());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->content()->geometry(), QRect(0, 600, 400, 200));
    window.navigator->pop(std::any(7));
    EXPECT_EQ(std::any_cast<int>(*resultOf(shown)), 7);
}

TEST(OverlayTest, ShowExtendPushesAPageOnNarrowWindowsOrWhenForced)
{
    struct Row {
        int width;
        bool forceFull;
        bool page;
    };
    for (const Row row : {Row {600, false, true}, Row {601, false, false}, Row {1200, true, true}}) {
        NavigatorWindow window({row.width, 500});
        window.scope->setReducedMotion(true);
        RecordingBuilder content;
        auto shown
            = showExtend(window.home, content.builder(), ExtendProps {std::nullopt, false, row.forceFull});
        EXPECT_EQ(window.navigator->top()->kind() == RouteKind::page, row.page) << row.width;
        EXPECT_EQ(*content.asked, row.page ? SheetType::page : SheetType::sideSheet) << row.width;
        window.navigator->pop();
        EXPECT_TRUE(shown.isReady());
    }
}

TEST(OverlayTest, SideSheetSlidesInOverADarkeningScrimAndOpensAtOnceWithReducedMotion)
{
    NavigatorWindow window({900, 500});
    window.show();
    auto shown = showSheet(window.home, [](SheetType type) { return new FlatPage(sheetTypeText(type)); });
    auto *route = dynamic_cast<ModalSideSheetRoute *>(window.navigator->top());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->enterDuration().count(), 300);
    EXPECT_EQ(route->exitDuration().count(), 200);
    EXPECT_TRUE(route->isAnimating());
    EXPECT_FALSE(route->content()->isVisible()) << "a picture of the sheet moves, not the sheet";
    vantrel::test::stepAnimations(window, 0.5);
    vantrel::test::saveWidgetShot(window, QStringLiteral("overlay-side-sheet-half"));
    const QImage half = route->layer()->grab().toImage();
    // Half way the scrim is part dark and the sheet still partly outside.
    const QColor scrim = half.pixelColor(10, 10);
    EXPECT_LT(scrim.lightness(), window.home->grab().toImage().pixelColor(10, 10).lightness());
    finishAnimations(window);
    EXPECT_TRUE(route->content()->isVisible());
    window.navigator->pop();
    finishAnimations(window);
    EXPECT_TRUE(shown.isReady());

    window.scope->setReducedMotion(true);
    auto instant = showSheet(window.home, [](SheetType type) { return new FlatPage(sheetTypeText(type)); });
    Route *top = window.navigator->top();
    EXPECT_EQ(top->status(), RouteStatus::completed) << "opened at once";
    window.navigator->pop();
    EXPECT_EQ(top->status(), RouteStatus::dismissed) << "closed at once";
    EXPECT_TRUE(instant.isReady());
}

TEST(OverlayTest, EscapeClosesTabStaysInsideAndFocusGoesBack)
{
    NavigatorWindow window({900, 500});
    window.scope->setReducedMotion(true);
    auto *before = new QLineEdit(window.home);
    ASSERT_TRUE(window.showActive());
    before->setFocus();
    QLineEdit *first = nullptr;
    QLineEdit *second = nullptr;
    auto shown = showSheet(window.home, [&](SheetType) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        first = new QLineEdit(page);
        second = new QLineEdit(page);
        layout->addWidget(first);
        layout->addWidget(second);
        return page;
    });
    EXPECT_EQ(QApplication::focusWidget(), first) << "focus moves into the sheet";
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first) << "Tab cycles inside the sheet";
    QTest::keyClick(first, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Escape);
    ASSERT_TRUE(shown.isReady());
    EXPECT_FALSE(resultOf(shown).has_value());
    EXPECT_EQ(QApplication::focusWidget(), before) << "focus is given back";
}

TEST(OverlayTest, BlurredBackdropOnlyWhenAsked)
{
    NavigatorWindow window({900, 500});
    window.scope->setReducedMotion(true);
    // A sharp black and white edge on the page behind.
    auto *edge = new QWidget(window.home);
    edge->setAutoFillBackground(true);
    QPalette palette = edge->palette();
    palette.setColor(QPalette::Window, Qt::black);
    edge->setPalette(palette);
    edge->setGeometry(0, 0, 100, 500);
    window.show();
    for (const bool blur : {false, true}) {
        auto shown = showExtend(window.home, [](SheetType type) { return new FlatPage(sheetTypeText(type)); },
            {std::nullopt, blur, false});
        auto *route = dynamic_cast<OverlayRoute *>(window.navigator->top());
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->backdrop().isNull(), !blur);
        if (blur) {
            const QImage backdrop = route->backdrop().toImage();
            const QColor atEdge = backdrop.pixelColor(100, 250);
            EXPECT_GT(atEdge.lightness(), 20) << "the edge is soft";
            EXPECT_LT(atEdge.lightness(), 235);
        }
        window.navigator->pop();
    }
}

TEST(OverlayTest, BlurKeepsAFlatPictureFlatAndItsSize)
{
    QImage flat(37, 21, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(40, 120, 200));
    const QImage blurred = blurImage(flat, kCommonBlurSigma);
    EXPECT_EQ(blurred.size(), flat.size());
    for (const QPoint p : {QPoint(0, 0), QPoint(36, 20), QPoint(18, 10)}) {
        const QColor c = blurred.pixelColor(p);
        EXPECT_NEAR(c.red(), 40, 2) << "mirrored edges bring in no dark border";
        EXPECT_NEAR(c.blue(), 200, 2);
    }
}

struct ScaffoldCase {
    const char *name;
    SheetType type;
    bool withActions;
    bool close;
    bool leading;
    bool centred;
};

class ScaffoldTest : public ::testing::TestWithParam<ScaffoldCase> { };

TEST_P(ScaffoldTest, BarFollowsTheForm)
{
    const ScaffoldCase &c = GetParam();
    QList<QWidget *> actions;
    if (c.withActions) {
        actions.append(new QPushButton(QStringLiteral("Act")));
    }
    AdaptiveSheetScaffold scaffold(c.type, new QWidget, QStringLiteral("Title"), actions);
    EXPECT_EQ(scaffold.closeButton() != nullptr, c.close);
    EXPECT_EQ(scaffold.leadingButton() != nullptr, c.leading);
    EXPECT_EQ(scaffold.isTitleCentred(), c.centred);
}

INSTANTIATE_TEST_SUITE_P(Forms, ScaffoldTest,
    ::testing::Values(ScaffoldCase {"sideSheetBare", SheetType::sideSheet, false, true, false, false},
        ScaffoldCase {"sideSheetWithActions", SheetType::sideSheet, true, false, true, false},
        ScaffoldCase {"bottomSheetBare", SheetType::bottomSheet, false, false, false, true},
        ScaffoldCase {"bottomSheetWithActions", SheetType::bottomSheet, true, false, false, false},
        ScaffoldCase {"page", SheetType::page, false, false, true, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(OverlayTest, SideSheetCloseButtonClosesIt)
{
    NavigatorWindow window({900, 500});
    window.scope->setReducedMotion(true);
    window.show();
    AdaptiveSheetScaffold *frame = nullptr;
    auto shown = showSheet(window.home, [&frame](SheetType type) {
        frame = new AdaptiveSheetScaffold(type, new QWidget, QStringLiteral("Settings"));
        return frame;
    });
    ASSERT_NE(frame->closeButton(), nullptr);
    QTest::mouseClick(frame->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(shown.isReady());
}

} // namespace
