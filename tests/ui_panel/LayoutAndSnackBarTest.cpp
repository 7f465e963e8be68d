/*
 * Checks the panel's layout arithmetic, its shrinking label, its snack bars and the scroll bar of
 * its record list. Plain functions are run over tables that hold the values on both sides of each
 * limit and some senseless ones, while the label, bars and list are tried on shown widgets. Snack
 * bars take their time from a VirtualClock, so it passes only when a test advances it. Objects
 * used by reference are declared before their users and so outlive them.
 */
#include "PanelUiSupport.h"

#include "async/VirtualClock.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/panel/common/PanelLabel.h"
#include "ui/panel/common/PanelLayout.h"
#include "ui/panel/common/PanelRecordList.h"
#include "ui/panel/common/PanelSnackBar.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>

#include <cmath>
#include <limits>

namespace vantrel::ui::panel::test {
namespace {

using namespace std::chrono_literals;

// A new column starts exactly at 680, 1140 and 1520, so 679.9 still gives one and 680 gives two.
// Above 1520 the count stays at four, as 3000 shows. Zero, negative, infinite and NaN widths fall
// back to one column, so a caller can divide by the result.
TEST(PanelLayoutTest, PlanGridColumnsFollowTheWidth)
{
    const struct {
        double width;
        int columns;
    } rows[] = {{679.9, 1}, {680, 2}, {1139.9, 2}, {1140, 3}, {1519.9, 3}, {1520, 4}, {3000, 4}, {0, 1},
        {-5, 1}, {std::numeric_limits<double>::infinity(), 1}, {std::numeric_limits<double>::quiet_NaN(), 1}};
    for (const auto &row : rows) {
        EXPECT_EQ(planGridColumnCount(row.width), row.columns) << "width " << row.width;
    }
}

TEST(PanelLayoutTest, ALabelThatFitsItsWordsFitsThemAgainForANewText)
{
    PanelWindow window;
    auto *label = new PanelLabel(kit::TextRole::titleSmall, colour::Role::onSurface, &window);
    label->setWordsFit(true);
    label->setText(QStringLiteral("300GB"));
    label->setGeometry(0, 0, 70, 60);
    window.resize(100, 80);
    window.show();
    QCoreApplication::processEvents();
    // The size before any shrinking, against which the later texts are measured. QFontInfo reports
    // the size really in use, not the one asked for.
    const int full = QFontInfo(label->font()).pixelSize();
    // Lines can break at spaces, so the widest single word decides whether the text fits. The font
    // is read at each call, so the result follows the label's current size.
    const auto widestWord = [label] {
        qreal widest = 0;
        for (const QString &word : label->text().split(u' ', Qt::SkipEmptyParts)) {
            widest = std::max(widest, QFontMetricsF(label->font()).horizontalAdvance(word));
        }
        return widest;
    };
    // A precondition of the test: if "300GB" were already shrunk, full would not be the normal
    // size and the comparisons below would prove nothing.
    ASSERT_LE(widestWord(), label->contentsRect().width()) << "a short word needs no shrinking";

    // The language changes under it: the long word shrinks the text with no resize...
    label->setText(QStringLiteral("Без ограничения"));
    EXPECT_LT(QFontInfo(label->font()).pixelSize(), full);
    // The 1 allows for rounding, as the advance is fractional and the rectangle's width a whole
    // number.
    EXPECT_LE(widestWord(), label->contentsRect().width() + 1);
    // ...and a short one brings it back to its size.
    label->setText(QStringLiteral("300GB"));
    EXPECT_EQ(QFontInfo(label->font()).pixelSize(), full);
}

// The result is the current item and up to two after it, wrapped by the count and without repeats:
// 4 of 5 gives 4, 0, 1, and 0 of 2 gives only 0, 1. A negative index wraps from the end, so -7 of
// 3 is 2. The largest int is 2 modulo 5; it must be reduced before anything is added, or the sum
// would overflow. A count of zero or less gives an empty list.
TEST(PanelLayoutTest, CarouselPrefetchWrapsRoundTheItems)
{
    const struct {
        int current;
        int count;
        QList<int> indexes;
    } rows[] = {{4, 5, {4, 0, 1}}, {-1, 5, {4, 0, 1}}, {0, 2, {0, 1}}, {0, 1, {0}}, {0, 0, {}}, {3, -2, {}},
        {-7, 3, {2, 0, 1}}, {std::numeric_limits<int>::max(), 5, {2, 3, 4}}};
    for (const auto &row : rows) {
        EXPECT_EQ(carouselPrefetchIndexes(row.current, row.count), row.indexes)
            << "current " << row.current << " of " << row.count;
    }
}

TEST(PanelSnackBarTest, ToneAndGivenColoursPickTheBarsColours)
{
    const kit::Theme theme = panelTheme(kit::ThemeMode::light);
    const QColor errorContainer = theme.color(colour::Role::errorContainer);
    const QColor onErrorContainer = theme.color(colour::Role::onErrorContainer);
    const QColor green = QColor::fromRgba(0xFF4CAF50);
    const QColor given = QColor(10, 20, 30);
    const QColor givenText = QColor(200, 210, 220);
    // An empty optional in the two shown columns means that the theme's own colour is left in
    // force. Background and text are settled separately: a given colour replaces only its own half
    // of the tone's pair, and success has no text colour of its own.
    const struct {
        const char *name;
        PanelSnackBarTone tone;
        std::optional<QColor> background;
        std::optional<QColor> foreground;
        std::optional<QColor> shownBackground;
        std::optional<QColor> shownText;
    } rows[] = {
        {"neutral keeps the theme's", PanelSnackBarTone::neutral, {}, {}, {}, {}},
        {"success is green", PanelSnackBarTone::success, {}, {}, green, {}},
        {"error is the error container", PanelSnackBarTone::error, {}, {}, errorContainer, onErrorContainer},
        {"a given background wins, error text kept", PanelSnackBarTone::error, given, {}, given,
            onErrorContainer},
        {"given colours on neutral", PanelSnackBarTone::neutral, given, givenText, given, givenText},
        {"given text on success", PanelSnackBarTone::success, {}, givenText, green, givenText},
    };
    for (const auto &row : rows) {
        PanelSnackBarOptions options;
        options.tone = row.tone;
        options.backgroundColor = row.background;
        options.foregroundColor = row.foreground;
        const kit::SnackBarColours colours = panelSnackBarColours(theme, options);
        EXPECT_EQ(colours.background, row.shownBackground) << row.name;
        EXPECT_EQ(colours.text, row.shownText) << row.name;
    }

    // And the bar paints with them.
    async::VirtualClock clock;
    PanelWindow window;
    window.resize(480, 320);
    window.show();
    kit::SnackBarHost host(&window, clock);
    PanelSnackBarOptions error;
    error.tone = PanelSnackBarTone::error;
    showPanelSnackBar(host, QStringLiteral("Sign-in failed"), error);
    ASSERT_NE(host.current(), nullptr);
    // The function was checked above by itself; this shows that its colours reach the bar that is
    // on screen.
    EXPECT_EQ(host.current()->style().background, errorContainer);
    EXPECT_EQ(host.current()->style().text, onErrorContainer);
}

TEST(PanelSnackBarTest, DefaultLastsFourSecondsAndHideCurrentReplacesTheBar)
{
    async::VirtualClock clock;
    PanelWindow window;
    window.resize(480, 320);
    window.show();
    kit::SnackBarHost host(&window, clock);
    QSignalSpy hidden(&host, &kit::SnackBarHost::hidden);

    showPanelSnackBar(host, QStringLiteral("first"));
    // Stops one millisecond short of four seconds, so that the next step pins the limit exactly
    // and not just somewhere near it.
    clock.advance(3999ms);
    EXPECT_EQ(hidden.count(), 0);
    clock.advance(1ms);
    ASSERT_EQ(hidden.count(), 1);
    EXPECT_EQ(host.current(), nullptr);

    // Without hideCurrent a second message waits its turn; with it, it replaces the bar at once.
    showPanelSnackBar(host, QStringLiteral("one"));
    showPanelSnackBar(host, QStringLiteral("two"));
    EXPECT_EQ(host.current()->message(), QStringLiteral("one"));
    EXPECT_EQ(host.waiting(), 1);
    // "two" was still waiting at this point. After "three" is shown with hideCurrent, it must be
    // neither the current bar nor left in the queue.
    host.dismiss();
    PanelSnackBarOptions replace;
    replace.hideCurrent = true;
    showPanelSnackBar(host, QStringLiteral("three"), replace);
    EXPECT_EQ(host.current()->message(), QStringLiteral("three"));
    EXPECT_EQ(host.waiting(), 0);
}

// The record list gives the view's own bar the client's look instead of a new bar: the view's links
// to its bar stay, so it still asks for more records once the bar reaches its end.
TEST(PanelRecordListTest, TheViewKeepsItsOwnBarAndFetchesMoreAtItsEnd)
{
    // Claims at the root that there is always more, but only counts the requests and adds no rows.
    // The bar's maximum therefore does not move away while the test scrolls to it.
    class Growing final : public QStringListModel {
    public:
        using QStringListModel::QStringListModel;
        bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid(); }
        void fetchMore(const QModelIndex &) override { ++fetched; }
        int fetched = 0;
    };
    QStringList rows;
    for (int row = 0; row < 100; ++row) {
        rows << QString::number(row);
    }
    Growing model(rows);
    QStyledItemDelegate delegate;
    QListView view;
    // Taken before the set-up, so that the comparison below can tell whether the bar was replaced.
    QScrollBar *own = view.verticalScrollBar();
    setUpPanelRecordView(view, &model, &delegate);
    view.resize(200, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.verticalScrollBar(), own) << "the same bar";
    EXPECT_NE(kit::CommonScrollBarLook::of(own), nullptr) << "with the client's look";
    // The view lays out its rows with a delay, and until then the bar's range is empty and its end
    // cannot be reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return own->maximum() > 0; }));
    // The view may already have asked for more while it was laid out, so the count is compared
    // with this value and not with zero.
    const int before = model.fetched;
    own->setValue(own->maximum());
    EXPECT_GT(model.fetched, before) << "the end of the bar asks for more";
}

} // namespace
} // namespace vantrel::ui::panel::test
