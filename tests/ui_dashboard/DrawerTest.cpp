// The options drawer in the running client: its seven cards, the three
// management screens it opens, the landing card after its manager, the
// bypass switch's refusal without campus hosts, and its grid and highlight.
#include "DashboardFixture.h"

#include "i18n/AppLocalizations.h"
#include "i18n/LocaleId.h"
#include "runtime/builder/LandingProxy.h"
#include "support/WidgetShot.h"
#include "ui/dashboard/DashboardEndDrawer.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/landing/LandingProxyView.h"
#include "ui/rules/AddedRulesView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/StatusManager.h"

#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include <cstdlib>
#include <utility>

namespace vantrel::ui::dashboard::test {
namespace {

using namespace std::chrono_literals;

template <typename Screen> Screen *shownScreen(QWidget &window)
{
    for (Screen *screen : window.findChildren<Screen *>()) {
        if (screen->isVisible()) {
            return screen;
        }
    }
    return nullptr;
}

// Taps a card and waits for the screen it opens; then closes that screen.
template <typename Screen>
bool opensAndCloses(DashboardTest &test, QWidget &window, FeatureCard *card,
    const std::function<bool(const std::function<bool()> &)> &until,
    const std::function<void(Screen *)> &whileOpen = {})
{
    (void)test;
    // The drawer's grid scrolls under the pointer, which hands a press to what shows at that spot:
    // the card is scrolled into view first, as a user scrolls to it.
    for (QWidget *at = card->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(at)) {
            area->ensureWidgetVisible(card, 0, 0);
        }
    }
    QTest::mouseClick(card, Qt::LeftButton);
    Screen *screen = nullptr;
    if (!until([&] {
            screen = shownScreen<Screen>(window);
            return screen != nullptr;
        })) {
        return false;
    }
    if (whileOpen) {
        whileOpen(screen);
    }
    kit::Navigator::closeRouteOf(screen);
    return until([&] { return shownScreen<Screen>(window) == nullptr; });
}

TEST_F(DashboardTest, DrawerCardsOpenTheRulesScriptsAndLandingScreens)
{
    auto &landing = app.state->landingProxies();
    landing.loadStore(true);
    runtime::LandingProxyItem item;
    item.id = runtime::LandingProxyService::createId();
    item.name = QStringLiteral("Exit node");
    item.host = QStringLiteral("127.0.0.1");
    item.port = 1080;
    landing.upsertItem(item);

    DashboardEndDrawer *drawer = openDrawer();
    ASSERT_NE(drawer, nullptr);
    ASSERT_EQ(drawer->cards().size(), 7);
    EXPECT_EQ(drawer->card(QStringLiteral("landingCard"))->summary(), QStringLiteral("none"));
    EXPECT_EQ(drawer->card(QStringLiteral("localIpCard"))->summary().isEmpty(), false);
    shootBoth(QStringLiteral("dashboard-drawer"));

    const auto waitFor = [this](const std::function<bool()> &condition) { return until(condition); };
    QWidget &window = shell->window();
    EXPECT_TRUE(opensAndCloses<rules::AddedRulesView>(
        *this, window, drawer->card(QStringLiteral("addedRulesCard")), waitFor));
    EXPECT_TRUE(opensAndCloses<editor::ScriptsView>(
        *this, window, drawer->card(QStringLiteral("scriptsCard")), waitFor));
    EXPECT_TRUE(opensAndCloses<landing::LandingProxyView>(*this, window,
        drawer->card(QStringLiteral("landingCard")), waitFor, [&](landing::LandingProxyView *manager) {
            ASSERT_TRUE(until([&] { return !manager->isLoading(); }));
            manager->handleToggle(item);
            ASSERT_TRUE(until([&] { return manager->store().activeId == item.id; }, 50));
        }));
    EXPECT_TRUE(until([&] {
        return drawer->card(QStringLiteral("landingCard"))->summary() == QStringLiteral("Exit node");
    }));
    EXPECT_EQ(drawer->card(QStringLiteral("addedRulesCard"))->shownSummary(), QStringLiteral("0 entries"));
}

// The drawer's TUN and system proxy sheets name themselves in the language shown, after a switch too.
TEST_F(DashboardTest, TheDrawersRowSheetsFollowALanguageSwitch)
{
    for (const char *name : {"tunCard", "systemProxyCard"}) {
        DashboardEndDrawer *drawer = openDrawer();
        ASSERT_NE(drawer, nullptr);
        FeatureCard *card = drawer->card(QString::fromLatin1(name));
        ASSERT_NE(card, nullptr);
        for (QWidget *at = card->parentWidget(); at != nullptr; at = at->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(at)) {
                area->ensureWidgetVisible(card, 0, 0);
            }
        }
        QTest::mouseClick(card, Qt::LeftButton);
        kit::AdaptiveSheetScaffold *sheet = nullptr;
        ASSERT_TRUE(until([&] {
            sheet = shownScreen<kit::AdaptiveSheetScaffold>(shell->window());
            return sheet != nullptr && !sheet->titleLabel()->text().isEmpty();
        })) << name;
        const QString english = sheet->titleLabel()->text();
        i18n::AppLocalizations::load(i18n::LocaleId::fromText(QStringLiteral("zh_CN")));
        QCoreApplication::processEvents();
        const QString chinese = sheet->titleLabel()->text();
        i18n::AppLocalizations::load(i18n::LocaleId::fromText(QStringLiteral("en")));
        QCoreApplication::processEvents();
        EXPECT_NE(chinese, english) << name;
        EXPECT_TRUE(chinese == QStringLiteral("虚拟网卡") || chinese == QStringLiteral("系统代理")) << name;
        kit::Navigator::closeRouteOf(sheet);
        ASSERT_TRUE(
            until([&] { return shownScreen<kit::AdaptiveSheetScaffold>(shell->window()) == nullptr; }));
    }
}

TEST_F(DashboardTest, BypassWithoutCampusHostsShowsATipAndStaysOff)
{
    DashboardEndDrawer *drawer = openDrawer();
    ASSERT_NE(drawer, nullptr);
    FeatureCard *bypass = drawer->card(QStringLiteral("bypassCard"));

    // Hovering the switch of the card (which has no action) highlights it.
    QWidget *box = bypass->findChild<QWidget *>(QStringLiteral("switchBox"));
    ASSERT_NE(box, nullptr);
    QEnterEvent enter(
        QPointF(2, 2), box->mapTo(&shell->window(), QPointF(2, 2)), box->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(box, &enter);
    EXPECT_TRUE(bypass->isHighlighted());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(box, &leave);
    EXPECT_FALSE(bypass->isHighlighted());

    QTest::mouseClick(bypass->toggle(), Qt::LeftButton);
    EXPECT_FALSE(bypass->toggle()->isChecked()) << "nothing changes before the warning is answered";
    QLabel *warning = nullptr;
    ASSERT_TRUE(until([&] {
        warning = shell->window().findChild<QLabel *>(QStringLiteral("messageText"));
        return warning != nullptr && warning->isVisible();
    }));
    EXPECT_EQ(
        warning->text(), QStringLiteral("Bypass mode is enabled. Traffic will bypass the landing proxy."));
    EXPECT_EQ(warning->palette().color(QPalette::WindowText), QColor(0xF4, 0x43, 0x36)) << "in red";
    EXPECT_EQ(warning->font().weight(), QFont::Bold);
    ASSERT_TRUE(clickWhenShown(QStringLiteral("Confirm")));
    const QString tip = QStringLiteral("tip：No cloud host configuration");
    EXPECT_TRUE(until([&] {
        auto *card = shell->statusManager().card();
        return card != nullptr && card->text() == tip;
    })) << "the notice was not shown";
    EXPECT_FALSE(bypass->toggle()->isChecked());
    EXPECT_EQ(app.state->config().networkProps.routeMode, model::RouteMode::config);
}

// The first and last rows of ink in the band of `image` between x = left and x = right, from row 6
// (inside a card's border and above its content) down to `bottom`: ink is any pixel well off the
// colour at (left, 6), which is background.
std::pair<int, int> inkRows(const QImage &image, int left, int right, int bottom)
{
    const int background = qGray(image.pixel(left, 6));
    int first = -1;
    int last = -1;
    for (int y = 6; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (std::abs(qGray(image.pixel(x, y)) - background) > 40) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// A card's title on two lines shows whole, at the usual and a larger text: its ink spans as
// many rows as the same words painted with nothing to clip them.
TEST_F(DashboardTest, ACardsTitleOnTwoLinesShowsWhole)
{
    DashboardEndDrawer *drawer = openDrawer();
    ASSERT_NE(drawer, nullptr);
    FeatureCard *card = drawer->card(QStringLiteral("landingCard"));
    ASSERT_NE(card, nullptr);
    for (const double scale : {1.0, 1.2}) {
        SCOPED_TRACE(scale);
        editTheme([&](model::ThemeProps &theme) {
            theme.textScale.enable = true;
            theme.textScale.scale = scale;
        });
        ASSERT_TRUE(until([&] { return kit::themeOf(card).textScale == scale; }));
        // The padding, the badge and its gap on the left; the padding and the chevron on the right.
        const int left = 12 + 36 + 9;
        const int right = card->width() - 12 - 22;
        kit::TextStyle style = kit::themeOf(card).text[kit::TextRole::bodyMedium];
        style.weight = 600;
        style.lineHeight = style.size * 1.2;
        const QFontMetricsF metrics(style.font());
        ASSERT_GT(metrics.horizontalAdvance(card->title()), right - left) << "the title takes two lines";

        QImage free(card->size(), QImage::Format_RGB32);
        free.fill(Qt::white);
        QPainter painter(&free);
        painter.setFont(style.font());
        painter.setPen(Qt::black);
        painter.drawText(QRectF(left, 4, right - left, card->height() - 8),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, card->title());
        painter.end();
        const auto [freeTop, freeBottom] = inkRows(free, left, right, card->height() / 2 + 20);
        ASSERT_GT(freeBottom, freeTop);

        const QImage shown = card->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const auto [shownTop, shownBottom] = inkRows(shown, left, right, card->height() / 2);
        EXPECT_NEAR(shownBottom - shownTop, freeBottom - freeTop, 1) << "rows of ink";
        vantrel::test::saveWidgetShot(*card, QStringLiteral("dashboard-drawer-two-line-title-%1").arg(scale));
    }
    editTheme([&](model::ThemeProps &theme) { theme.textScale.enable = false; });
}

TEST_F(DashboardTest, DrawerTakesOneColumnWhenNarrowOrWithLargeText)
{
    DashboardEndDrawer *drawer = openDrawer();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->columns(), 2);
    drawer->resize(359, drawer->height());
    ASSERT_TRUE(until([&] { return drawer->columns() == 1; }));
    EXPECT_TRUE(until([&] { return drawer->cards().first()->height() == 140; }))
        << drawer->cards().first()->height();

    // Wide enough again, but with large text.
    drawer->resize(400, drawer->height());
    ASSERT_TRUE(until([&] { return drawer->columns() == 2; }));
    // The theme keeps the text scale within 0.8 to 1.4, so 1.3 is the large text a user can set.
    editTheme([&](model::ThemeProps &theme) {
        theme.textScale.enable = true;
        theme.textScale.scale = 1.3;
    });
    ASSERT_TRUE(until([&] { return shell->themeScope().theme().textScale == 1.3; }));
    EXPECT_TRUE(until([&] { return drawer->columns() == 1; }));
    vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("dashboard-drawer-large-text-light"));
    editTheme([&](model::ThemeProps &theme) { theme.textScale.enable = false; });
}

} // namespace
} // namespace vantrel::ui::dashboard::test
