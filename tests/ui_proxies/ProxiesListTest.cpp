// The list layout of the proxies page against the stand-in core: the
// arithmetic of the pinned header and the folding jump, folding per
// profile, locating, the header's delay test and the keyboard, with
// screenshots.
#include "ProxiesFixture.h"
#include "support/PointerDrag.h"

#include "../platform_http/FakeHttpServer.h"
#include "app/NetworkImageFileCache.h"
#include "platform/http/Request.h"
#include "ui/kit/painted/CommonTargetIcon.h"
#include "ui/kit/painted/ImageCacheWidget.h"

#include "ui/kit/Measure.h"
#include "ui/proxies/DelayTestButton.h"
#include "ui/proxies/ProxiesListView.h"
#include "ui/proxies/ProxyMetrics.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <QWindow>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace vantrel::ui::proxies::test {
namespace {

// Three select groups of 40, 5 and 12 proxies.
QByteArray listProfile()
{
    // The groups all draw on the same proxies from n0 up, so n4 is in all three while n5 is
    // missing from Five alone, which the delay test relies on. The {port} text is left as it is
    // here.
    QByteArray yaml = "proxies:\n";
    const auto members = [](int count) {
        QByteArray names;
        for (int i = 0; i < count; ++i) {
            names += (i == 0 ? "" : ", ") + QByteArray("n") + QByteArray::number(i);
        }
        return names;
    };
    for (int i = 0; i < 40; ++i) {
        yaml += "  - {name: n" + QByteArray::number(i) + ", type: socks5, server: 127.0.0.1, port: {port}}\n";
    }
    yaml += "proxy-groups:\n"
            "  - {name: Forty, type: select, proxies: ["
        + members(40) + "]}\n  - {name: Five, type: select, proxies: [" + members(5)
        + "]}\n  - {name: Twelve, type: select, proxies: [" + members(12) + "]}\nrules:\n  - MATCH,Forty\n";
    return yaml;
}

// The gap of 8 below a header counts towards the push, which is offset + 60 + 8 less the next
// header's offset, once that is above zero. At 433 it is 433 + 68 - 500 = 1 and at 432 it is 0. At
// 500 the next header takes over and the push is 0 again. After the last header nothing pushes, so
// 5000 gives index 2 and 0.
TEST(ProxiesListArithmetic, PinnedHeaderAndFoldJump)
{
    const std::vector<double> offsets {0, 500, 700};
    const double header = 60;
    const struct {
        double offset;
        double push;
        int index;
    } pins[] = {{0, 0, 0}, {432, 0, 0}, {433, 1, 0}, {482, 50, 0}, {499, 67, 0}, {500, 0, 1}, {640, 8, 1},
        {700, 0, 2}, {5000, 0, 2}};
    for (const auto &c : pins) {
        const auto state = pinnedHeaderAt(offsets, c.offset, header);
        EXPECT_DOUBLE_EQ(state.offset, c.push) << c.offset;
        EXPECT_EQ(state.currentIndex, c.index) << c.offset;
    }
    // With no groups there is no header to pin, told by index -1.
    EXPECT_EQ(pinnedHeaderAt({}, 10, header).currentIndex, -1);

    // View of 400 at `current`; the header spans [top, top + 60].
    const struct {
        const char *name;
        double current;
        double top;
        double target;
    } jumps[] = {{"whole in view", 100, 200, 100}, {"above", 500, 300, 300}, {"below", 0, 600, 284},
        {"half above: top edge", 330, 300, 300}, {"mostly below: bottom edge", 0, 380, 64}};
    // A header that reaches out below is brought in with 24 to spare: with its top at 600, 660 -
    // 400 + 24 = 284, and at 380, 440 - 400 + 24 = 64. One that reaches out above is aligned by
    // its top edge, and one wholly in view leaves the offset alone.
    for (const auto &c : jumps) {
        EXPECT_DOUBLE_EQ(scrollToMakeVisibleWithPadding(400, c.top + header, c.current, c.top), c.target)
            << c.name;
    }
}

class ProxiesList : public ProxiesTest {
protected:
    // The profile and the list type are set before the core is connected and the page is opened
    // last, so the page comes up as a list and listView() can be checked at once.
    void SetUp() override
    {
        writeProfile(QStringLiteral("1"), listProfile());
        h.global->root().configStates().proxiesStyleSettingProvider().updateState(
            [](const model::ProxiesStyle &style) {
                model::ProxiesStyle next = style;
                next.type = model::ProxiesType::list;
                return next;
            });
        connectAndLoad();
        // 700 px wide: three columns.
        openPage({700, 640});
        ASSERT_TRUE(page->listView() != nullptr);
        ASSERT_TRUE(until([&] { return list().groups().size() == 3; }));
    }

    ProxiesListView &list() { return *page->listView(); }

    // Hands the controller one whole set built from the names, then waits until the list itself
    // reports each as unfolded. A failed ASSERT leaves only this helper, not the test that called
    // it.
    void unfold(const QStringList &names)
    {
        util::OrderedSet<QString> set;
        for (const QString &name : names) {
            set.insert(name);
        }
        h.controller->updateCurrentUnfoldSet(set);
        ASSERT_TRUE(until([&] {
            return std::all_of(
                names.begin(), names.end(), [&](const QString &n) { return list().isUnfolded(n); });
        }));
        settle();
    }

    QStringList shownNames()
    {
        QStringList names;
        for (const model::Group &group : list().groups()) {
            names << group.name;
        }
        return names;
    }
};

TEST_F(ProxiesList, ExtentsRowsAndThePinnedHeader)
{
    ASSERT_EQ(shownNames(), (QStringList {u"Forty"_s, u"Five"_s, u"Twelve"_s}));
    EXPECT_EQ(list().columns(), 3);
    EXPECT_TRUE(page->testButton()->isHidden()) << "no floating button in the list layout";
    EXPECT_FALSE(page->locateButton() != nullptr && page->locateButton()->isVisibleTo(page));
    unfold({u"Forty"_s, u"Five"_s, u"Twelve"_s});
    const double hh = list().listHeaderHeight();
    const double ih = list().itemHeight();
    // Each header takes hh + 8 and each row ih + 8. In three columns 40 proxies make 14 rows, the
    // last with one card, and 5 make 2, so the third header comes after two headers and 16 rows.
    const std::vector<double> expected {0, hh + 8 + 14 * (ih + 8), 2 * (hh + 8) + 16 * (ih + 8)};
    ASSERT_EQ(list().headerOffsets().size(), 3u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(list().headerOffsets()[i], expected[i], 1e-6) << i;
    }
    // Five proxies in three columns: two rows, the second with two cards and one empty slot.
    const QRectF first = list().cardRect(1, 0);
    const QRectF fourth = list().cardRect(1, 3);
    EXPECT_GT(fourth.top(), first.top());
    EXPECT_EQ(list().cardRect(1, 4).top(), fourth.top());
    EXPECT_TRUE(list().cardRect(1, 5).isEmpty());
    // The x of card 2 and the y of card 3 meet in the third slot of the second row, where cards 3
    // and 4 fill only the first two.
    EXPECT_EQ(list().hitAt(QPointF(list().cardRect(1, 2).center().x(), fourth.center().y())).part,
        ProxiesListView::Part::none)
        << "the empty slot";

    // At 0 the first header is pinned exactly over the list's own.
    EXPECT_EQ(list().pinnedHeaderRect(), list().headerRect(0));
    const double next = list().headerOffsets()[1];
    // From this offset on the next header and its gap of 8 push the pinned one up. The last step,
    // start + hh, is still 8 short of next, so index 0 stays current throughout.
    const double start = next - (hh + 8);
    for (const double past : {0.0, 1.0, 17.0, hh}) {
        list().setScrollOffset(start + past);
        ASSERT_TRUE(list().headerState().has_value());
        EXPECT_EQ(list().headerState()->currentIndex, 0);
        // The scroll offset falls on whole pixels while start may not, so the push is taken from
        // the rounded offset: with start at 700.4 and past at 1, round(701.4) - 700.4 = 0.6.
        EXPECT_NEAR(list().headerState()->offset, std::round(start + past) - start, 1e-6) << past;
        // Without a push the pinned header sits at 16, so a push of 17 puts its top at -1, partly
        // out of view.
        EXPECT_NEAR(list().pinnedHeaderRect().top(), 16 - (std::round(start + past) - start), 1e-6);
    }
    list().setScrollOffset(next);
    EXPECT_EQ(list().headerState()->currentIndex, 1);
    EXPECT_EQ(list().headerState()->offset, 0);
    // The pinned header takes the taps over the list below it.
    const QRectF pinned = list().pinnedHeaderRect();
    EXPECT_EQ(list().hitAt(pinned.center()).group, 1);
    EXPECT_EQ(list().hitAt(pinned.center()).part, ProxiesListView::Part::header);
}

TEST_F(ProxiesList, AMouseDragMovesTheRowsAndChoosesNothingWhileAStillPressChooses)
{
    unfold({u"Forty"_s});
    QScrollBar *bar = list().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto chosen = [&] { return h.controller->currentSelectedMap().value(u"Forty"_s); };
    // The choice is read and not assumed, so the test holds whichever proxy the group starts with.
    const QString before = chosen();

    const QPoint start = list().viewport()->mapTo(window.get(), list().cardRect(0, 7).center().toPoint());
    EXPECT_TRUE(vantrel::test::dragInWindow(
        *window, start, start - QPoint(0, 160), [&] { return bar->value() > 0; }));
    // The view glides on after the release, and a card position read before the scroller is
    // inactive would be out of date by the time of the click.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QScroller::scroller(list().viewport())->state() == QScroller::Inactive; }, 5000));
    EXPECT_EQ(chosen(), before) << "a drag that moved chose nothing";

    // A press that does not move chooses the row's card it landed on. Where the drag's fling ended
    // decides which cards show, and the pinned header covers the top of the view: the card pressed
    // is one whose middle the header leaves uncovered.
    int proxy = -1;
    // A card counts only if it lies wholly in the viewport and hitAt() at its middle gives that
    // same card; under the pinned header it would give the header. If none fits, proxy stays -1
    // and the ASSERT below stops the test.
    for (int i = 0; i < 40 && proxy < 0; ++i) {
        const QRectF card = list().cardRect(0, i);
        const ProxiesListView::Hit hit = list().hitAt(card.center());
        if (!card.isEmpty() && list().viewport()->rect().contains(card.toRect()) && i != 0
            && hit.part == ProxiesListView::Part::card && hit.proxy == i) {
            proxy = i;
        }
    }
    ASSERT_GE(proxy, 0);
    const QPoint on = list().viewport()->mapTo(window.get(), list().cardRect(0, proxy).center().toPoint());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, on);
    EXPECT_TRUE(until([&] { return chosen() == u"n%1"_s.arg(proxy); }));
}

TEST_F(ProxiesList, FoldingJumpsByThePartlyVisibleRuleAndIsKeptPerProfile)
{
    unfold({u"Forty"_s, u"Five"_s, u"Twelve"_s});
    const double hh = list().listHeaderHeight();
    const double top = list().headerOffsets()[1];
    // The list must scroll further than this, or the offset would be clamped and the header would
    // not lie half above the top edge.
    ASSERT_GT(list().maxScrollExtent(), top + hh);
    list().setScrollOffset(top + std::floor(hh / 2));
    // Five is unfolded, so this folds it. The jump is done when the call returns, while the fold
    // reaches the list later, hence the wait.
    list().handleChange(u"Five"_s);
    EXPECT_EQ(list().scrollOffset(), top) << "aligned to the top edge";
    ASSERT_TRUE(until([&] { return !list().isUnfolded(u"Five"_s); }));
    EXPECT_TRUE(list().isUnfolded(u"Forty"_s));

    // Another profile has its own set; coming back brings this one back.
    writeProfile(QStringLiteral("2"), listProfile());
    // Nothing else here switches to profile 2, so writeProfile() also makes it the current one. It
    // has no unfold set yet, and Forty shows folded.
    ASSERT_TRUE(until([&] { return !list().isUnfolded(u"Forty"_s); }));
    h.global->root().configStates().currentProfileIdProvider().set(QStringLiteral("1"));
    ASSERT_TRUE(until([&] { return list().isUnfolded(u"Forty"_s); }));
    // The fold made before the switch was kept with profile 1, so Five comes back folded.
    EXPECT_FALSE(list().isUnfolded(u"Five"_s));
}

TEST_F(ProxiesList, LocateLandsOnTheSelectedRowClamped)
{
    unfold({u"Forty"_s, u"Five"_s, u"Twelve"_s});
    kit::Measure &measure = window->scope->measure();
    const double ih = list().itemHeight();
    h.controller->updateCurrentSelectedMap(u"Forty"_s, u"n30"_s);
    list().setScrollOffset(0);
    list().scrollToGroupSelected(u"Forty"_s);
    settle();
    // n30 is in row 10, and rowOffset() counts 10 rows and the 9 gaps between them. Adding 8 gives
    // 10 * (ih + 8). The row itself starts hh + 8 further down, so it lands just below the pinned
    // header.
    EXPECT_EQ(list().scrollOffset(), std::round(8 + ProxyMetrics::rowOffset(30, 3, ih)));
    EXPECT_EQ(ProxyMetrics::rowOffset(30, 3, ih), 10 * ih + 9 * 8);

    // n11 is in the last of Twelve's four rows, with too little content below it to bring it up
    // that far.
    h.controller->updateCurrentSelectedMap(u"Twelve"_s, u"n11"_s);
    list().scrollToGroupSelected(u"Twelve"_s);
    settle();
    EXPECT_EQ(list().scrollOffset(), list().maxScrollExtent()) << "clamped to the end";
    Q_UNUSED(measure);
}

TEST_F(ProxiesList, ASecondTestPressWhileOneRunsDoesNothing)
{
    unfold({u"Five"_s});
    // The flag is set before the call returns, so it can be checked, and the second press made,
    // with nothing driven yet.
    auto first = list().delayTest(u"Five"_s);
    EXPECT_TRUE(list().isTesting(u"Five"_s));
    auto second = list().delayTest(u"Five"_s);
    EXPECT_TRUE(second.isReady()) << "returns at once";
    EXPECT_FALSE(first.isReady());
    EXPECT_FALSE(list().isTesting(u"Forty"_s)) << "each header has its own flag";
    h.drive(first);
    EXPECT_FALSE(list().isTesting(u"Five"_s));
    const QString url = h.controller->getRealTestUrl(std::nullopt);
    auto &delays = run().delayDataSourceProvider();
    // Zero marks a pending test and an absent value is read as zero too, so only a measured time
    // passes.
    EXPECT_TRUE(h.driveUntil([&] { return delays.delayOf({url, u"n4"_s}).value_or(0) > 0; }));
    EXPECT_FALSE(delays.delayOf({url, u"n5"_s}).has_value()) << "only the group's own proxies";
}

TEST_F(ProxiesList, TheKeyboardAloneFoldsAndChooses)
{
    // A widget has the keyboard focus only while its window is active, so this comes first.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    list().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list().hasFocus());
    QTest::keyClick(&list(), Qt::Key_Home);
    QTest::keyClick(&list(), Qt::Key_Space);
    ASSERT_TRUE(until([&] { return list().isUnfolded(u"Forty"_s); }));
    // Down goes from the header to card 0, Right to card 1, and Down one row on to 1 + 3 = 4.
    QTest::keyClick(&list(), Qt::Key_Down);
    QTest::keyClick(&list(), Qt::Key_Right);
    QTest::keyClick(&list(), Qt::Key_Down);
    EXPECT_EQ(list().focusedItem(), (ProxiesListView::Hit {ProxiesListView::Part::card, 0, 4}));
    QTest::keyClick(&list(), Qt::Key_Return);
    EXPECT_EQ(h.controller->currentSelectedMap().value(u"Forty"_s), u"n4"_s);
    // Card 4 leads up to card 1 and then to the header. Folding uses Enter on the keypad where
    // choosing used Return, so both keys are covered.
    QTest::keyClick(&list(), Qt::Key_Up);
    QTest::keyClick(&list(), Qt::Key_Up);
    EXPECT_EQ(list().focusedItem().part, ProxiesListView::Part::header);
    QTest::keyClick(&list(), Qt::Key_Enter);
    ASSERT_TRUE(until([&] { return !list().isUnfolded(u"Forty"_s); }));
    QTest::keyClick(&list(), Qt::Key_Down);
    EXPECT_EQ(list().focusedItem(), (ProxiesListView::Hit {ProxiesListView::Part::header, 1, -1}))
        << "past a folded group to the next header";
}

class ProxiesListShots : public ProxiesList, public ::testing::WithParamInterface<kit::ThemeMode> { };

TEST_P(ProxiesListShots, PinnedHeaderMidPush)
{
    const QString mode
        = GetParam() == kit::ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
    // SetUp() has already opened a page, without naming a theme. It is opened again in the one
    // under test, and the unfolding is waited for on the new list.
    openPage({700, 640}, GetParam());
    unfold({u"Forty"_s, u"Five"_s, u"Twelve"_s});
    h.controller->updateCurrentSelectedMap(u"Forty"_s, u"n3"_s);
    const QString url = h.controller->getRealTestUrl(std::nullopt);
    // The end of Forty will be in view, with n36 to n38 in row 12 and n39 alone in row 13. They
    // show a low delay, a high one, a timeout (-1) and a pending test (0), and n0 opens Five below
    // them.
    h.controller->setDelays({{u"n36"_s, url, 120}, {u"n37"_s, url, 700}, {u"n38"_s, url, -1},
                                {u"n39"_s, url, 0}, {u"n0"_s, url, 45}},
        h.controller->delayEpoch());
    const double hh = list().listHeaderHeight();
    // Pushes the pinned header up by about half its height, so the picture holds both headers; the
    // ASSERT makes sure the push has begun.
    list().setScrollOffset(list().headerOffsets()[1] - (hh + 8) + std::round(hh / 2));
    ASSERT_GT(list().headerState()->offset, 0);
    EXPECT_FALSE(shot(QStringLiteral("proxies-list-") + mode).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ProxiesListShots, ::testing::Values(kit::ThemeMode::light, kit::ThemeMode::dark));

} // namespace
} // namespace vantrel::ui::proxies::test

namespace vantrel::ui::proxies::test {
namespace {

// Group icons given as web addresses, served by a stand-in server on
// loopback: each is fetched once into the file cache and drawn in its
// group's header; a picture that cannot be had keeps the drawn target.
class GroupIcons : public ProxiesTest {
protected:
    GroupIcons()
        : server(h.clock)
    {
        // The cache dates its files by the client's clock and the icons judge
        // them by the calendar: the two agree here as they do in the program.
        h.clock.setWallTime(QDateTime::currentDateTimeUtc());
        // One flat, opaque colour, so that a scaled copy still gives exactly this value when a
        // pixel is compared.
        QImage square(48, 48, QImage::Format_ARGB32);
        square.fill(QColor(0xE5, 0x39, 0x35));
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        square.save(&png, "PNG");
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>"
                               "<circle cx='12' cy='12' r='11' fill='#1E88E5'/></svg>";
        // The pictures are captured by value, as the buffer is gone when the constructor ends and
        // the server answers later. The space after each path ends the match, so a longer path
        // falls through to the 404.
        server.setHandler([png = png.data(), svg](const QByteArray &head) {
            if (head.startsWith("GET /icons/red.png ")) {
                return vantrel::test::FakeAnswer::with(200, {{"Content-Type", "image/png"}}, png);
            }
            if (head.startsWith("GET /icons/blue.svg ")) {
                return vantrel::test::FakeAnswer::with(200, {{"Content-Type", "image/svg+xml"}}, svg);
            }
            return vantrel::test::FakeAnswer::text("missing", 404);
        });
        http = std::make_unique<platform::http::HttpClient>(h.clock, platform::http::ClientOptions {});
        app::NetworkImageFileCacheLimits limits;
        limits.request = platform::http::RequestSettings {}.downloadLimits;
        // The cache belongs to the fixture and not to a page, so its files are still there when
        // the second theme opens a new page.
        cache = std::make_unique<app::NetworkImageFileCache>(
            QDir(h.services->paths().homeDirPath()).filePath(QStringLiteral("group_icons")), *http, h.clock,
            limits);
    }

    void SetUp() override
    {
        QByteArray yaml = "proxies:\n"
                          "  - {name: n0, type: socks5, server: 127.0.0.1, port: {port}}\n"
                          "proxy-groups:\n"
                          "  - {name: Red, type: select, icon: '{icons}/red.png', proxies: [n0]}\n"
                          "  - {name: Blue, type: select, icon: '{icons}/blue.svg', proxies: [n0]}\n"
                          "  - {name: Gone, type: select, icon: '{icons}/gone.png', proxies: [n0]}\n"
                          "rules:\n  - MATCH,Red\n";
        // The icon addresses need the running server's own, so it is filled in here. The page is
        // left to open(), as the test wants one for each theme.
        yaml.replace("{icons}", server.url(QStringLiteral("/icons")).toUtf8());
        writeProfile(QStringLiteral("1"), yaml);
        h.global->root().configStates().proxiesStyleSettingProvider().updateState(
            [](const model::ProxiesStyle &style) {
                model::ProxiesStyle next = style;
                next.type = model::ProxiesType::list;
                return next;
            });
        connectAndLoad();
    }

    void open(kit::ThemeMode mode)
    {
        openPage({700, 480}, mode);
        page->setImageCache(cache.get());
        ASSERT_NE(page->listView(), nullptr);
        ASSERT_TRUE(until([&] { return page->listView()->groups().size() == 3; }));
        page->listView()->viewport()->repaint();
    }

    kit::CommonTargetIcon *icon(const QString &path)
    {
        return page->listView()->groupIcon(server.url(QStringLiteral("/icons/") + path));
    }

    // Members are destroyed from the last to the first, so the cache goes before the client it was
    // given, and the client before the server. Keep this order.
    vantrel::test::FakeHttpServer server;
    std::unique_ptr<platform::http::HttpClient> http;
    std::unique_ptr<app::NetworkImageFileCache> cache;
};

TEST_F(GroupIcons, AreFetchedOnceThroughTheCacheAndDrawnInTheirHeaders)
{
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        open(mode);
        for (const QString &path : {u"red.png"_s, u"blue.svg"_s, u"gone.png"_s}) {
            ASSERT_NE(icon(path), nullptr) << path.toStdString();
            EXPECT_EQ(icon(path)->source(), kit::CommonTargetIcon::Source::network);
        }
        // The files are written on a worker thread: waited for in real time.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // gone.png is left out of this wait because it never shows; the request count
                // below covers it.
                return icon(u"red.png"_s)->networkImage()->showsImage()
                    && icon(u"blue.svg"_s)->networkImage()->showsImage();
            },
            10000))
            << server.requests() << " requests; shown "
            << icon(u"red.png"_s)->networkImage()->shownFile().toStdString();
        // The second page finds both pictures in the cache, still fresh:
        // only the missing one is asked for again.
        const int expected = mode == kit::ThemeMode::light ? 3 : 4;
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests() == expected; }, 10000))
            << server.requests();
        EXPECT_FALSE(icon(u"gone.png"_s)->networkImage()->showsImage())
            << "a missing picture keeps the target";

        // The red picture is in the first header's icon block.
        settle();
        const QImage drawn = page->listView()->viewport()->grab().toImage();
        const QRectF header = page->listView()->headerRect(0);
        // The grab and headerRect() share the viewport's coordinates. In a header 60 high the
        // point is 16 + 30 - 12 = 34 from the left edge and 30 down.
        const QPoint inIcon
            = (header.topLeft() + QPointF(16 + header.height() / 2 - 12, header.height() / 2)).toPoint();
        EXPECT_EQ(drawn.pixelColor(inIcon), QColor(0xE5, 0x39, 0x35));
        shot(u"proxies-group-icons-"_s + (mode == kit::ThemeMode::light ? u"light"_s : u"dark"_s));
    }
    EXPECT_EQ(server.requests(), 4);
}

} // namespace
} // namespace vantrel::ui::proxies::test
