// The shop page against the stand-in panel, its plan cards and its grid.
#include "PanelUiFixture.h"
#include "support/WidgetShot.h"

#include "async/UncaughtError.h"
#include "i18n/LocaleId.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/painted/CommonTabBar.h"
#include "ui/panel/commerce/PlanCard.h"
#include "ui/panel/commerce/ShopPage.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::panel::test {
namespace {

// The content field of a plan is free text, and the parser decides by its form. A list gives one
// item per entry, markup is passed on unchanged, and anything else gives neither items nor HTML.
TEST(PlanContent, ListsGiveItemsMarkupGivesHtmlAndTheRestNothing)
{
    // items is the number of entries expected; html without a value means that no markup was
    // recognised, which is not the same as an empty string.
    struct Row {
        const char *name;
        QString content;
        int items;
        std::optional<QString> html;
    };
    // The blanks before the tag and the line break after it are on purpose: the parser must hand
    // them back and not a trimmed text.
    const QString paragraph = QStringLiteral("  <p>Fast</p>\n");
    const Row rows[] = {
        {"empty list", QStringLiteral("[]"), 0, std::nullopt},
        {"blanks", QStringLiteral("  \n "), 0, std::nullopt},
        {"paragraph keeps its blanks", paragraph, 0, paragraph},
        {"no closing bracket", QStringLiteral("<p"), 0, std::nullopt},
        {"object", QStringLiteral(R"({"feature":"x"})"), 0, std::nullopt},
        {"plain text", QStringLiteral("Fast lines"), 0, std::nullopt},
        {"mixed list", QStringLiteral(R"([{"feature":"A","support":true},5,{"x":1}])"), 3, std::nullopt},
    };
    for (const Row &row : rows) {
        const PlanContentViewData data = parsePlanContent(row.content);
        // Only the number is compared. The mixed list gives 3, so the plain 5 and the object
        // without a feature each still take a place.
        EXPECT_EQ(data.items.size(), row.items) << row.name;
        EXPECT_EQ(data.html, row.html) << row.name;
    }
}

// Tests the grid by itself, without a panel. Widths are tried on both sides of each change: 679
// gives one column and 680 two, 1139 gives two and 1140 three.
TEST(PlanGridColumns, FollowTheAvailableWidth)
{
    PlanGrid grid;
    QList<PlanCard *> cards;
    // A card needs an opener to be built, but no link is clicked in this test, so this one refuses
    // everything.
    class NoOpener final : public vantrel::panel::ExternalUrlOpener {
    public:
        bool canOpen(const QUrl &) override { return false; }
        bool open(const QUrl &) override { return false; }
    } opener;
    // Five cards, one more than the largest number of columns, so that the width and not the
    // number of cards limits them.
    for (int i = 0; i < 5; ++i) {
        vantrel::panel::Plan plan;
        plan.id = i + 1;
        plan.name = QStringLiteral("Plan %1").arg(i + 1);
        cards.append(new PlanCard(opener, plan, {}));
    }
    grid.setCards(cards);
    grid.show();
    for (const auto &[available, columns] :
        std::vector<std::pair<int, int>> {{679, 1}, {680, 2}, {1139, 2}, {1140, 3}, {1520, 4}, {3000, 4}}) {
        // The grid keeps a gap on either side, so both are added to make the inner width exactly
        // the number in the table.
        grid.resize(available + 2 * PlanGrid::kGap, 400);
        EXPECT_EQ(grid.columnCount(), columns) << available;
    }
    grid.resize(1140 + 2 * PlanGrid::kGap, 400);
    // Five cards in three columns make a row of three and a row of two.
    EXPECT_EQ(grid.rowCount(), 2);
    // The limit of 1600 applies to the whole grid, and the gaps are taken off after it.
    EXPECT_EQ(PlanGrid::availableWidthFor(5000), 1600 - 2 * PlanGrid::kGap) << "never wider than 1600";
}

// Sends press and release separately to points on and off a link and counts what reaches the
// opener.
TEST(PlanDescription, ALinkOpensOnALeftClickThatStartsAndEndsOnIt)
{
    // Keeps each URL it is given and opens nothing, so the test can count the clicks that got
    // through.
    class Recorder final : public vantrel::panel::ExternalUrlOpener {
    public:
        bool canOpen(const QUrl &) override { return true; }
        bool open(const QUrl &url) override
        {
            opened.append(url);
            return true;
        }
        QList<QUrl> opened;
    } opener;
    vantrel::panel::Plan plan;
    plan.id = 1;
    plan.name = QStringLiteral("Linked");
    plan.content
        = QStringLiteral("<p><a href=\"https://example.test/terms\">Terms of sale</a> and more words "
                         "after the link</p>");
    PlanCard card(opener, plan, {});
    card.resize(400, 400);
    card.show();
    // The window has to be on screen before the view's width and its text layout are used to look
    // for the link.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    auto *view = card.findChild<PlanHtmlView *>();
    ASSERT_NE(view, nullptr);
    QPoint onLink;
    QPoint offLink;
    // Walks along one row 8 pixels down, through the first line of text, until it has a point on
    // the link and one beside it. A null point means not found yet; with y at 8 no real find can
    // be null.
    for (int x = 0; x < view->width() && (onLink.isNull() || offLink.isNull()); ++x) {
        const QPoint at(x, 8);
        const bool link = !view->document().documentLayout()->anchorAt(at).isEmpty();
        if (link && onLink.isNull()) {
            onLink = at;
        } else if (!link && offLink.isNull()) {
            offLink = at;
        }
    }
    // Without both points the table below would click at the view's corner and test nothing.
    ASSERT_FALSE(onLink.isNull());
    ASSERT_FALSE(offLink.isNull());
    // Press and release have places of their own, because the rule under test needs both of them
    // on the link.
    struct Click {
        const char *name;
        QPoint press;
        QPoint release;
        Qt::MouseButton button;
        qsizetype opens;
    };
    const Click clicks[] = {
        {"left on the link", onLink, onLink, Qt::LeftButton, 1},
        {"pressed on the link, released off it", onLink, offLink, Qt::LeftButton, 0},
        {"pressed off the link, released on it", offLink, onLink, Qt::LeftButton, 0},
        {"right on the link", onLink, onLink, Qt::RightButton, 0},
    };
    for (const Click &click : clicks) {
        // Emptied for each row, so a link opened by one click is not counted for the next.
        opener.opened.clear();
        QTest::mousePress(view, click.button, {}, click.press);
        QTest::mouseRelease(view, click.button, {}, click.release);
        EXPECT_EQ(opener.opened.size(), click.opens) << click.name;
    }
}

class Shop : public PanelUiTest {
protected:
    // Returns the page once it has left the loading state and has cards, so tests may index into
    // the grid. It puts a layout on the window and is therefore meant to be called once per test.
    ShopPage *openShop(QSize size)
    {
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new ShopPage(*context, &window,
            [this](QWidget *, const vantrel::panel::Plan &plan, std::optional<QString> period) {
                // Takes the place of the real sheet: only the plan's id and the wanted period are
                // kept.
                opened.append({plan.id, period});
            });
        layout->addWidget(page);
        EXPECT_TRUE(window.showActive());
        EXPECT_TRUE(QTest::qWaitFor(
            [page] {
                return page->shownState() != QStringLiteral("loading") && !page->grid()->cards().isEmpty();
            },
            20000));
        return page;
    }

    // The names in the grid's order with hidden cards skipped, which makes the result of a
    // category filter directly comparable.
    QStringList shownNames(ShopPage &page) const
    {
        QStringList names;
        for (const PlanCard *card : page.grid()->cards()) {
            if (card->isVisible()) {
                names.append(card->plan().name);
            }
        }
        return names;
    }

    // One entry per request to open a sheet, in the order they came. No value in the second part
    // means that no period was asked for.
    QList<std::pair<qint64, std::optional<QString>>> opened;
};

// How much of a segment's label is inked (its icon left out): the pixels that stand apart from
// what the label sits on.
int labelInk(kit::SegmentedBar &bar, int index)
{
    const QImage picture = bar.grab().toImage();
    // The picture is in device pixels while the segment's box is in widget units, so coordinates
    // are multiplied by this before they are used on the picture.
    const double ratio = picture.devicePixelRatio();
    const QRectF box = bar.segmentRect(index);
    // The text is measured in one fixed style, whether the segment is chosen or not, so both
    // measurements look at the same area and only the strokes differ.
    kit::TextStyle style = kit::themeOf(&bar).text.bodyMedium();
    style.size = 13;
    style.weight = 600;
    const double textWidth = QFontMetricsF(style.font()).horizontalAdvance(bar.labels()[index]);
    // Icon 18 and gap 6 centred with the text; the cut falls in the middle of the gap.
    const double textLeft = box.center().x() - (18 + 6 + textWidth) / 2 + 21;
    const QRect area
        = QRectF(textLeft, box.top() + 2, box.right() - 2 - textLeft, box.height() - 4).toAlignedRect();
    // The corner lies in the gap between icon and text, so it shows the plain ground, be it the
    // bar or the fill of the chosen segment.
    const QColor ground = picture.pixelColor(QPoint(area.left(), area.top()) * ratio);
    int ink = 0;
    for (int y = static_cast<int>(area.top() * ratio); y < static_cast<int>(area.bottom() * ratio); ++y) {
        for (int x = static_cast<int>(area.left() * ratio); x < static_cast<int>(area.right() * ratio); ++x) {
            const QColor at = picture.pixelColor(x, y);
            // The three channel differences are added up, from 0 to 765. Three times 40 makes 120
            // and does not count yet, which keeps the faint edges of the letters out.
            const int apart = std::abs(at.red() - ground.red()) + std::abs(at.green() - ground.green())
                + std::abs(at.blue() - ground.blue());
            ink += apart > 120 ? 1 : 0;
        }
    }
    return ink;
}

// Checks the page's content first, then the chosen category in both themes, then narrower windows,
// and last the filter and the buy button. Each part goes on from the window size and theme the one
// before left behind.
TEST_F(Shop, ListsTheSoldPlansByCategoryWithTheirLimits)
{
    startPanel();
    loadConfig();
    signIn();
    ShopPage *page = openShop({1280, 900});
    EXPECT_EQ(shownNames(*page),
        (QStringList {QStringLiteral("Basic"), QStringLiteral("Pro"), QStringLiteral("Traffic pack 50 GB")}));
    EXPECT_TRUE(page->categoryBar()->isVisible());
    // The second card is Pro, as the names compared above show.
    const PlanCard *pro = page->grid()->cards()[1];
    const QStringList texts = pro->shownTexts();
    // The device count is followed directly by the catalogue's unit.
    const QString devices = QStringLiteral("6") + i18n::appLocalizations().unitDevice();
    for (const QString &expected : {QStringLiteral("Limited Stock: 50"), QStringLiteral("1000Mbps"), devices,
             QStringLiteral("300GB"), QStringLiteral("19.90"), QStringLiteral(" / Monthly")}) {
        EXPECT_TRUE(texts.contains(expected))
            << expected.toStdString() << " in " << texts.join(QLatin1Char('|')).toStdString();
    }
    for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        window.fill(mode);
        EXPECT_EQ(page->categoryBar()->thumbColor(), panelTheme(mode).color(colour::Role::primary))
            << "the chosen category sits on the primary fill of the theme";
        // "Cyclical" chosen reads heavier than "Cyclical" beside the choice: its strokes cover
        // more of the segment.
        kit::SegmentedBar *bar = page->categoryBar();
        // The strokes of one and the same label are compared, chosen here and not chosen after the
        // next click; another label would bring its own amount of ink.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->segmentRect(1).center().toPoint());
        ASSERT_TRUE(QTest::qWaitFor([page] { return page->category() == PlanCategory::cyclical; }, 2000));
        // Lets what the new choice has posted run before the bar is grabbed.
        QCoreApplication::processEvents();
        const int chosen = labelInk(*bar, 1);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->segmentRect(0).center().toPoint());
        ASSERT_TRUE(QTest::qWaitFor([page] { return page->category() == PlanCategory::all; }, 2000));
        QCoreApplication::processEvents();
        const int beside = labelInk(*bar, 1);
        // Bold on the fill inks about 1.8 times the label beside it; the medium weight about 1.1.
        EXPECT_GT(chosen, beside * 1.4) << "the chosen category reads in bold";
        QTest::qWait(20);
        vantrel::test::saveWidgetShot(window,
            QStringLiteral("panel-shop-1280-%1")
                .arg(mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    window.resize(600, 900);
    EXPECT_TRUE(QTest::qWaitFor(
        [page] {
            // One column is confirmed by position too: the second card must lie below the first,
            // not only be counted that way.
            const auto cards = page->grid()->cards();
            return page->grid()->columnCount() == 1 && cards[1]->y() > cards[0]->y();
        },
        2000));
    // Dark comes first here so that the loop ends in light, which the picture at 360 further down
    // relies on.
    for (const auto mode : {kit::ThemeMode::dark, kit::ThemeMode::light}) {
        window.scope->setTheme(panelTheme(mode));
        window.fill(mode);
        // The cards built again for the theme and the grid's new height settle through posted
        // layout requests: no text squeezed or cut.
        EXPECT_TRUE(QTest::qWaitFor(
            [page] {
                // Parts built again for the theme are shown by posted events: let them run first.
                QCoreApplication::processEvents();
                const QList<PlanCard *> cards = page->grid()->cards();
                return std::all_of(cards.begin(), cards.end(), [](const PlanCard *card) {
                    const QList<QLabel *> labels = card->findChildren<QLabel *>();
                    // A card passes when it is shown, is as high as its width demands, and each
                    // visible label lies inside it at no less than its minimum height. Hidden
                    // labels are passed over.
                    return card->isVisible() && card->height() >= card->heightForWidth(card->width())
                        && std::all_of(labels.begin(), labels.end(), [card](const QLabel *label) {
                               // A label may sit several parents deep, so its box is brought into
                               // the card's coordinates before the two are compared.
                               const QRect box(label->mapTo(card, QPoint(0, 0)), label->size());
                               return !label->isVisible()
                                   || (card->rect().contains(box)
                                       && label->height() >= label->minimumSizeHint().height());
                           });
                });
            },
            2000))
            << "a card shorter than its content";
        for (const PlanCard *card : page->grid()->cards()) {
            EXPECT_LE(card->geometry().right(), page->grid()->width()) << "a card wider than the page";
        }
        vantrel::test::saveWidgetShot(window,
            QStringLiteral("panel-shop-600-%1")
                .arg(mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }

    // Narrower than any column: the cards wrap their texts instead of running past the page.
    window.resize(360, 900);
    // Waits for the cards to have taken the new width; measuring straight after the resize could
    // still find the old one.
    EXPECT_TRUE(QTest::qWaitFor([page] { return page->grid()->cards().front()->width() < 360; }, 2000));
    for (const PlanCard *card : page->grid()->cards()) {
        EXPECT_LE(card->geometry().right(), page->grid()->width()) << "a card wider than the page at 360";
    }
    vantrel::test::saveWidgetShot(window, QStringLiteral("panel-shop-360-light"));

    page->setCategory(PlanCategory::oneTime);
    // Read right after the category is set, with no wait: the filter must take effect within the
    // call.
    EXPECT_EQ(shownNames(*page), QStringList {QStringLiteral("Traffic pack 50 GB")});
    page->setCategory(PlanCategory::cyclical);
    EXPECT_EQ(shownNames(*page), (QStringList {QStringLiteral("Basic"), QStringLiteral("Pro")}));

    page->grid()->cards()[1]->buyButton()->click();
    ASSERT_EQ(opened.size(), 1);
    // The second card is Pro, with the id 2. No period goes along, because a plain purchase leaves
    // that choice to the sheet.
    EXPECT_EQ(opened.front().first, 2);
    EXPECT_FALSE(opened.front().second.has_value());
}

// The way to a purchase by keyboard alone, from the page itself to the request for a sheet.
TEST_F(Shop, TabReachesBuyNowAndEnterOpensTheSheet)
{
    startPanel();
    loadConfig();
    signIn();
    ShopPage *page = openShop({1280, 900});
    kit::Button *buy = page->grid()->cards().front()->buyButton();
    page->setFocus(Qt::TabFocusReason);
    // At most 30 presses, so a button that cannot be reached fails the test instead of hanging it.
    // When nothing has the focus, the key goes to the window.
    for (int press = 0; press < 30 && QApplication::focusWidget() != buy; ++press) {
        QTest::keyClick(
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window, Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), buy) << "Tab never reached Buy Now";
    QTest::keyClick(buy, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().first, page->grid()->cards().front()->plan().id);
}

// Renew and reset requests can be set elsewhere before the shop is shown. The page has to take
// them up when it opens, clear them, and also react to one that arrives while it is open.
TEST_F(Shop, PendingRequestsOpenOneSheetOrSayThePlanCannotBeRenewed)
{
    startPanel();
    loadConfig();
    signIn();
    // Both are set before the page is built, so they are found waiting and are not seen as a
    // change.
    pendingRenew.set(2);
    pendingReset.set(1);
    ShopPage *page = openShop({1280, 900});
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 5000));
    // A little more time for a second opening to show itself; the count is then asserted again,
    // and the entries can be indexed.
    QTest::qWait(20);
    ASSERT_EQ(opened.size(), 2) << "one sheet per request";
    EXPECT_EQ(opened[0], (std::pair<qint64, std::optional<QString>> {2, std::nullopt})) << "renew first";
    EXPECT_EQ(opened[1], (std::pair<qint64, std::optional<QString>> {1, QStringLiteral("reset_price")}));
    // A request left standing would open its sheet again the next time the page is built.
    EXPECT_FALSE(pendingRenew.state().has_value());
    EXPECT_FALSE(pendingReset.state().has_value());

    // Set up only now, so that it records nothing but the message for the request below.
    QSignalSpy shown(snackBars.get(), &kit::SnackBarHost::shown);
    // The panel sells no plan with this id. The request must still be cleared, or the same message
    // could come back.
    pendingRenew.set(99);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pendingRenew.state().has_value(); }, 5000));
    QTest::qWait(20);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().first().toString(), QStringLiteral("Plan cannot be renewed"));
    ASSERT_NE(snackBars->current(), nullptr);
    const kit::Theme &theme = kit::themeOf(page);
    EXPECT_EQ(snackBars->current()->style().background, theme.color(colour::Role::error));
    EXPECT_EQ(snackBars->current()->style().text, theme.color(colour::Role::onError));
    // Still the two from before: the refused request opened nothing.
    EXPECT_EQ(opened.size(), 2);
}

// Three calls during one load, two from the button and one direct, must share a single request,
// and the direct one must return only when the load has ended.
TEST_F(Shop, RefreshAndRetryDuringALoadJoinIt)
{
    startPanel();
    loadConfig();
    signIn();
    ShopPage *page = openShop({1280, 900});
    const std::string plans = "/api/v1/user/plan/fetch";
    // Opening the page has already fetched the plans, so the number is taken afterwards and only
    // the difference counts.
    const int before = requestCount(plans);
    auto *refresh = page->findChild<QAbstractButton *>(QStringLiteral("shop-refresh"));
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->accessibleName(), i18n::appLocalizations().reload())
        << "it is named for what it does: it refreshes, it does not retry";
    refresh->click();
    refresh->click();
    bool joinedEnded = false;
    // The coroutine lambda captures nothing and gets what it needs as parameters. The lambda
    // object is gone after this statement, while the coroutine goes on, and captures would have
    // gone with it. The flag is a local, so the test waits for it before it ends.
    async::detach([](vantrel::panel::ShopNotifier &notifier, bool &ended) -> QCoro::Task<void> {
        co_await notifier.fetchPlans();
        ended = true;
    }(*shop, joinedEnded));
    // Checked before the event loop runs again, so the load is known to be under way while the
    // calls join it.
    EXPECT_TRUE(shop->state().isLoading);
    EXPECT_TRUE(QTest::qWaitFor([&joinedEnded] { return joinedEnded; }, 20000));
    EXPECT_FALSE(shop->state().isLoading) << "the joined call ends with the load";
    EXPECT_TRUE(QTest::qWaitFor([page] { return page->shownState() == QStringLiteral("grid"); }, 2000));
    EXPECT_EQ(requestCount(plans), before + 1) << "three calls made one request to the panel";
}

// The category strip in the longest of the client's languages, in a window narrower than the
// three categories: every label is whole, and the strip scrolls sideways to the last one.
TEST_F(Shop, TheCategoryStripScrollsRatherThanCuttingALabel)
{
    // Puts English back when the test is left, also when an ASSERT leaves it early. The other
    // tests compare English texts and would fail in Russian.
    struct LocaleBack {
        ~LocaleBack() { i18n::AppLocalizations::load(i18n::LocaleId::fromText(QStringLiteral("en"))); }
    } back;
    // Loaded before the page is built, so that its labels are Russian from the start.
    i18n::AppLocalizations::load(i18n::LocaleId::fromText(QStringLiteral("ru")));
    startPanel();
    loadConfig();
    signIn();
    ShopPage *page = openShop({330, 800});
    auto *strip = page->findChild<QScrollArea *>(QStringLiteral("shop-category-strip"));
    ASSERT_NE(strip, nullptr);
    kit::SegmentedBar *bar = page->categoryBar();
    const auto &texts = i18n::appLocalizations();
    // Proves that the Russian catalogue is really in use; short English labels might fit into 330
    // and make the width checks below meaningless.
    ASSERT_EQ(texts.labelCyclical(), QStringLiteral("Периодические"));
    // The bar must have at least the size it asks for in both directions; anything less means
    // squeezed labels.
    const auto whole = [bar] {
        return bar->width() >= bar->sizeHint().width() && bar->height() >= bar->sizeHint().height();
    };
    for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        window.fill(mode);
        EXPECT_TRUE(QTest::qWaitFor(whole, 2000)) << "the bar is squeezed below its labels";
        // The strip is exactly as high as its content asks, so a scroll bar takes no height from
        // the labels.
        EXPECT_EQ(strip->height(), strip->widget()->sizeHint().height()) << "the strip cuts the bar's height";
        EXPECT_GT(bar->width(), strip->viewport()->width()) << "three Russian labels need more than 330";
        EXPECT_EQ(bar->thumbColor(), panelTheme(mode).color(colour::Role::primary));
        // Both themes are looked at, and photographed, from the left end of the strip.
        strip->horizontalScrollBar()->setValue(0);
        // The cards built again for the theme settle through posted layout requests.
        EXPECT_TRUE(QTest::qWaitFor(
            [page] {
                QCoreApplication::processEvents();
                const QList<PlanCard *> cards = page->grid()->cards();
                return std::all_of(cards.begin(), cards.end(), [](const PlanCard *card) {
                    return card->height() >= card->heightForWidth(card->width());
                });
            },
            2000));
        // "Без ограничения скорости" in a third of the card: each word shows whole.
        const QList<QLabel *> values = page->findChildren<QLabel *>(QStringLiteral("plan-limit-value"));
        ASSERT_EQ(values.size(), 3 * page->grid()->cards().size()) << "three limits on every plan";
        for (const QLabel *value : values) {
            EXPECT_TRUE(value->parentWidget()->rect().contains(value->geometry()))
                << value->text().toStdString() << " runs out of its tile";
            // Text may break between words but not within one, so each word is measured alone
            // against the width its label has for text. A label of three words is fine on three
            // lines as long as the longest fits.
            const QFontMetricsF metrics(value->font());
            for (const QString &word : value->text().split(u' ', Qt::SkipEmptyParts)) {
                EXPECT_LE(metrics.horizontalAdvance(word), value->contentsRect().width())
                    << "\"" << word.toStdString() << "\" is cut";
            }
        }
        vantrel::test::saveWidgetShot(window,
            QStringLiteral("panel-shop-strip-ru-330-%1")
                .arg(mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    // Scrolled to its end, the last category shows whole inside the strip.
    strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
    // The segment's box is in the bar's coordinates. Mapped to the viewport it takes the scroll
    // position into account, so it tells what can really be seen.
    const QRectF last = bar->segmentRect(2).translated(bar->mapTo(strip->viewport(), QPoint(0, 0)));
    // The box has fractional edges while the viewport is whole pixels wide, hence the half pixel.
    EXPECT_LE(last.right(), strip->viewport()->width() + 0.5);
    EXPECT_GE(last.left(), 0);
    // Being visible is not enough: the last segment must also take a click where it now stands.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->segmentRect(2).center().toPoint());
    EXPECT_EQ(page->category(), PlanCategory::oneTime);

    // Wide again: the bar keeps its own width, centred in a row of the page's width less 32.
    window.resize(1280, 800);
    // Waits until the wide layout has reached the strip; positions read before that would still be
    // the narrow ones.
    EXPECT_TRUE(QTest::qWaitFor([strip] { return strip->viewport()->width() > 1200; }, 2000));
    EXPECT_EQ(strip->widget()->width(), strip->viewport()->width());
    const QRect barBox(bar->mapTo(strip->widget(), QPoint(0, 0)), bar->size());
    // Halving whole pixel widths can shift the centre by one, so that much is allowed.
    EXPECT_LE(std::abs(barBox.center().x() - strip->widget()->width() / 2), 1) << "the bar is centred";
}

} // namespace
} // namespace vantrel::ui::panel::test
