// The mouse drags every scrolling area of the client, as touch would, and a press that does not
// move still chooses or navigates, every time. The whole client as the program builds it, each
// area opened as a user opens it in a window too short for what it holds; the pointer
// goes through the window as the platform delivers it.

#include "ProxiesSheetClientTest.h"
#include "standin_core/Curl.h"
#include "support/PointerDrag.h"
#include "support/WidgetShot.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/overlay/CommonPopupMenu.h"
#include "ui/panel/account/AccountMenu.h"
#include "ui/panel/account/AccountPage.h"
#include "ui/panel/account/NoticePage.h"
#include "ui/panel/account/V2boardInfoCard.h"
#include "ui/panel/auth/AuthEmailSuffixSelector.h"
#include "ui/panel/auth/V2boardRegisterPage.h"
#include "ui/panel/commerce/OrderHistoryPage.h"
#include "ui/panel/commerce/PurchaseSheet.h"
#include "ui/panel/common/PullToRefreshArea.h"
#include "ui/panel/support/TicketListPage.h"
#include "ui/proxies/ProxiesSetting.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>

namespace vantrel::scroll::test {
namespace {

using namespace Qt::StringLiterals;
using model::PageLabel;

// One area as a case opened it: where it scrolls, and what a still press on it does.
struct Opened {
    QAbstractScrollArea *area = nullptr;
    Qt::Orientation along = Qt::Vertical;
    // Where a still press lands in the area's viewport, found after the drag (what shows has
    // moved), and whether what it does has happened; none where the area holds nothing to press.
    std::function<std::optional<QPoint>()> pressAt;
    std::function<bool()> pressed;
};

// The middle of a widget in the area's viewport; none without one.
std::optional<QPoint> middleOf(QAbstractScrollArea *area, QWidget *widget)
{
    if (widget == nullptr) {
        return std::nullopt;
    }
    return widget->mapTo(area->viewport(), widget->rect().center());
}

// A drag that starts on text a user may select selects it: the drag starts on the area's middle
// line, as near the middle as nothing selectable is there.
QPoint gripIn(QAbstractScrollArea *area, Qt::Orientation along)
{
    QWidget *viewport = area->viewport();
    const auto selects = [viewport](QPoint at) {
        for (QWidget *widget = viewport->childAt(at); widget != nullptr && widget != viewport;
             widget = widget->parentWidget()) {
            const auto *label = qobject_cast<const QLabel *>(widget);
            if (qobject_cast<const QLineEdit *>(widget) != nullptr
                || (label != nullptr && label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse))) {
                return true;
            }
        }
        return false;
    };
    const QPoint middle = viewport->rect().center();
    for (int step = 0; step < 40; ++step) {
        const int offset = (step % 2 == 0 ? 1 : -1) * (step / 2) * 8;
        const QPoint at = along == Qt::Vertical ? middle + QPoint(0, offset) : middle + QPoint(offset, 0);
        if (viewport->rect().contains(at) && !selects(at)) {
            return at;
        }
    }
    return middle;
}

using vantrel::test::shownIn;

// Counts the releases that reach a widget.
class ReleaseCounter final : public QObject {
public:
    explicit ReleaseCounter(QWidget *widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }

    int releases = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        releases += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
        return false;
    }
};

// The scroll area that holds `widget`.
QAbstractScrollArea *areaAround(QWidget *widget)
{
    for (QWidget *at = widget != nullptr ? widget->parentWidget() : nullptr; at != nullptr;
         at = at->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(at)) {
            return area;
        }
    }
    return nullptr;
}

// Whether `inner` shows whole inside the area's viewport.
bool wholeIn(QAbstractScrollArea *area, QWidget *inner)
{
    const QRect place(inner->mapTo(area->viewport(), QPoint(0, 0)), inner->size());
    return inner->isVisible() && area->viewport()->rect().contains(place);
}

class ScrollDrag : public vantrel::test::ProxiesSheetClientTest {
protected:
    // The window at that size, as a user would leave it.
    void resizeTo(int width, int height)
    {
        window().setMinimumSize(0, 0);
        window().resize(width, height);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().size() == QSize(width, height); }, kStepLimitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
    }

    ui::panel::V2boardAccountView *accountView()
    {
        toPage(PageLabel::account);
        QWidget *page = client->shell()->homePage().pageArea()->builtPage(PageLabel::account);
        return page != nullptr ? page->findChild<ui::panel::V2boardAccountView *>() : nullptr;
    }

    // The account page's own page behind one of its entries.
    void openAccountEntry(ui::panel::AccountEntry entry)
    {
        ui::panel::V2boardAccountView *account = accountView();
        ASSERT_NE(account, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return account->entryItem(entry) != nullptr; }, kStepLimitMs));
        openRoute(account->entryItem(entry));
    }

    // A press that does not move, through the window, once nothing lies over the area there (a
    // closing page's exit is painted above what it uncovers).
    void stillPress(QAbstractScrollArea &area, QPoint inViewport)
    {
        QWidget *viewport = area.viewport();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QWidget *under = QApplication::widgetAt(viewport->mapToGlobal(inViewport));
                return under != nullptr && (under == viewport || viewport->isAncestorOf(under));
            },
            kStepLimitMs))
            << "the area shows under the pointer";
        QTest::mouseClick(
            window().windowHandle(), Qt::LeftButton, {}, viewport->mapTo(&window(), inViewport));
    }

    // A picture of the window in the dark theme, as a user turns it on.
    void shotInDark(const QString &name)
    {
        root().configStates().themeSettingProvider().updateState([](model::ThemeProps next) {
            next.themeMode = model::ThemeMode::dark;
            return next;
        });
        // The window's far corner is background wherever it is; the change fades in, and the
        // picture is taken once it has ended.
        ASSERT_TRUE(waitForAStillPicture([](const QImage &shown) {
            return shown.pixelColor(shown.width() - 4, shown.height() - 4).lightness() < 64;
        })) << "the window turns dark";
        vantrel::test::saveWidgetShot(window(), name);
    }

    // A drag up (or leftwards) from the middle of the area moves what it shows; the press it began
    // with does nothing, and a press that does not move then does what it does.
    void dragsAndStillPresses(const QString &name, const Opened &opened)
    {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(opened.area, nullptr);
        QAbstractScrollArea &area = *opened.area;
        QScrollBar *bar
            = opened.along == Qt::Vertical ? area.verticalScrollBar() : area.horizontalScrollBar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, kStepLimitMs))
            << "there is more to see than the area shows";
        bar->setValue(bar->minimum());
        const QPoint start = area.viewport()->mapTo(&window(), gripIn(&area, opened.along));
        const QPoint travel = opened.along == Qt::Vertical ? QPoint(0, -120) : QPoint(-120, 0);
        EXPECT_TRUE(vantrel::test::dragInWindow(window(), start, start + travel, [&] {
            return bar->value() > bar->minimum();
        })) << "a mouse drag moves the content";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QScroller::scroller(area.viewport())->state() == QScroller::Inactive; }, 5000));
        vantrel::test::saveWidgetShot(window(), u"scroll-drag-"_s + name);
        if (!opened.pressAt) {
            return;
        }
        EXPECT_FALSE(opened.pressed()) << "the press a drag began with did nothing";
        const std::optional<QPoint> target = opened.pressAt();
        ASSERT_TRUE(target.has_value()) << "something to press shows";
        stillPress(area, *target);
        EXPECT_TRUE(QTest::qWaitFor(opened.pressed, kStepLimitMs)) << "a still press does what it does";
    }
};

// The account page in a short window: its body moves under the mouse, and a still press on an
// entry opens the entry's page, on the first entry and the next and the first again.
TEST_F(ScrollDrag, TheAccountPageFollowsAMouseDragAndEveryStillPressOnAnEntryOpensItsPage)
{
    ASSERT_NO_FATAL_FAILURE(confirmNotice());
    ASSERT_NO_FATAL_FAILURE(resizeTo(1040, 420));
    ui::panel::V2boardAccountView *account = accountView();
    ASSERT_NE(account, nullptr);
    QAbstractScrollArea *scroll = areaAround(account->infoCard());
    ASSERT_NE(scroll, nullptr);
    const QList<ui::panel::AccountEntry> pages {ui::panel::AccountEntry::orderHistory,
        ui::panel::AccountEntry::trafficDetails, ui::panel::AccountEntry::myTickets,
        ui::panel::AccountEntry::changePassword, ui::panel::AccountEntry::networkDiagnostics};
    // The first of the entries that shows whole now.
    const auto shownEntry = [account, scroll, pages]() -> QWidget * {
        for (const ui::panel::AccountEntry entry : pages) {
            QWidget *item = account->entryItem(entry);
            if (item != nullptr && wholeIn(scroll, item)) {
                return item;
            }
        }
        return nullptr;
    };
    auto before = std::make_shared<RouteCounts>(routesNow());
    dragsAndStillPresses(u"account"_s,
        Opened {scroll, Qt::Vertical, [&] { return middleOf(scroll, shownEntry()); },
            [this, before] { return routeAdded(*before); }});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
    ASSERT_NO_FATAL_FAILURE(closeOpened());

    // Back on the account page, an entry opens its page again, then the next one, then the first
    // once more; each is scrolled into view as a user scrolls to it.
    auto *body = qobject_cast<QScrollArea *>(scroll);
    ASSERT_NE(body, nullptr);
    int opened = 0;
    for (const ui::panel::AccountEntry entry : {pages[0], pages[1], pages[0]}) {
        QWidget *item = account->entryItem(entry);
        ASSERT_NE(item, nullptr);
        SCOPED_TRACE(item->objectName().toStdString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
        body->ensureWidgetVisible(item, 0, 0);
        ASSERT_TRUE(wholeIn(scroll, item));
        *before = routesNow();
        ASSERT_NO_FATAL_FAILURE(stillPress(*scroll, *middleOf(scroll, item)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return routeAdded(*before); }, kStepLimitMs))
            << "still press " << opened + 1 << " opens its page";
        ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
        if (opened == 1) {
            vantrel::test::saveWidgetShot(window(), u"scroll-drag-account-second-entry"_s);
        }
        ++opened;
        if (navigator != nullptr) {
            ASSERT_NO_FATAL_FAILURE(closeOpened());
        }
        navigator = nullptr;
    }
}

// The panel's lists and sheets in a short window, each opened as a user opens it.
TEST_F(ScrollDrag, ThePanelListsAndSheetsFollowAMouseDragAndAStillPress)
{
    ASSERT_NO_FATAL_FAILURE(confirmNotice());
    ASSERT_NO_FATAL_FAILURE(resizeTo(1040, 330));
    const struct {
        const char *name;
        std::function<Opened()> open;
        std::function<void()> close;
    } areas[] = {
        {"order-history",
            [&] {
                openAccountEntry(ui::panel::AccountEntry::orderHistory);
                QPointer<ui::panel::OrderListView> list;
                static_cast<void>(QTest::qWaitFor(
                    [&] {
                        list = shownIn<ui::panel::OrderListView>(window(), u"order-list"_s);
                        return list != nullptr && list->model() != nullptr && list->model()->rowCount() > 0;
                    },
                    kStepLimitMs));
                if (list == nullptr) {
                    return Opened {};
                }
                QGuiApplication::clipboard()->clear();
                return Opened {list, Qt::Vertical,
                    [list]() -> std::optional<QPoint> {
                        // The copy button of an order that shows.
                        for (int row = 0; row < list->model()->rowCount(); ++row) {
                            const QRect part = list->partRect({row, ui::panel::OrderCardPart::copy});
                            if (!part.isEmpty() && list->viewport()->rect().contains(part)) {
                                return part.center();
                            }
                        }
                        return std::nullopt;
                    },
                    [] { return !QGuiApplication::clipboard()->text().isEmpty(); }};
            },
            [&] { closeOpened(); }},
        {"traffic-details",
            [&] {
                openAccountEntry(ui::panel::AccountEntry::trafficDetails);
                QListView *list = nullptr;
                static_cast<void>(QTest::qWaitFor(
                    [&] {
                        list = shownIn<QListView>(window(), u"traffic-list"_s);
                        return list != nullptr && list->model() != nullptr && list->model()->rowCount() > 0;
                    },
                    kStepLimitMs));
                if (list == nullptr) {
                    return Opened {};
                }
                // A row has nothing to do on a press: a still one reaches the list whole and
                // leaves it where it was.
                auto *heard = new ReleaseCounter(list->viewport());
                auto at = std::make_shared<int>(-1);
                const QPointer<QListView> guarded(list);
                return Opened {list, Qt::Vertical,
                    [guarded, at]() -> std::optional<QPoint> {
                        for (int row = 0; row < guarded->model()->rowCount(); ++row) {
                            const QRect shown = guarded->visualRect(guarded->model()->index(row, 0));
                            if (guarded->viewport()->rect().contains(shown.center())) {
                                *at = guarded->verticalScrollBar()->value();
                                return shown.center();
                            }
                        }
                        return std::nullopt;
                    },
                    [guarded, at, heard = QPointer<ReleaseCounter>(heard)] {
                        return guarded && heard && heard->releases > 0
                            && guarded->verticalScrollBar()->value() == *at;
                    }};
            },
            [&] { closeOpened(); }},
        {"notices",
            [&] {
                toPage(PageLabel::dashboard);
                QWidget *centre = nullptr;
                static_cast<void>(QTest::qWaitFor(
                    [&] { return (centre = shownIn<QWidget>(window(), u"noticeCentreButton"_s)) != nullptr; },
                    kStepLimitMs));
                openRoute(centre);
                QList<ui::panel::NoticeCard *> cards;
                static_cast<void>(QTest::qWaitFor(
                    [&] {
                        cards = window().findChildren<ui::panel::NoticeCard *>();
                        return cards.size() > 1 && cards.back()->isVisible();
                    },
                    kStepLimitMs));
                if (cards.isEmpty()) {
                    return Opened {};
                }
                QAbstractScrollArea *scroll = areaAround(cards.front());
                const auto shown = [cards, scroll]() -> std::optional<QPoint> {
                    for (ui::panel::NoticeCard *card : cards) {
                        if (wholeIn(scroll, card)) {
                            return middleOf(scroll, card);
                        }
                    }
                    return std::nullopt;
                };
                return Opened {scroll, Qt::Vertical, shown, [cards] {
                                   return std::any_of(cards.begin(), cards.end(),
                                       [](const ui::panel::NoticeCard *card) { return card->expanded(); });
                               }};
            },
            [&] { closeOpened(); }},
        {"purchase-sheet",
            [&] {
                toPage(PageLabel::shop);
                QAbstractButton *buy = nullptr;
                static_cast<void>(QTest::qWaitFor(
                    [&] {
                        for (QAbstractButton *each :
                            window().findChildren<QAbstractButton *>(u"plan-buy"_s)) {
                            if (each->isVisible() && each->isEnabled()) {
                                buy = each;
                                return true;
                            }
                        }
                        return false;
                    },
                    kStepLimitMs));
                openRoute(buy);
                ui::panel::PurchaseSheet *sheet = shownIn<ui::panel::PurchaseSheet>(window());
                if (sheet == nullptr) {
                    return Opened {};
                }
                const std::optional<QString> first = sheet->purchase().selectedPeriod;
                QAbstractScrollArea *scroll = areaAround(sheet);
                const QPointer<ui::panel::PurchaseSheet> guarded(sheet);
                return Opened {scroll, Qt::Vertical,
                    [guarded, scroll, first]() -> std::optional<QPoint> {
                        // Another period than the one chosen, scrolled back into view.
                        for (QWidget *option : guarded->findChildren<QWidget *>()) {
                            if (option->objectName().startsWith(u"period-"_s)
                                && option->objectName() != u"period-empty"_s
                                && option->objectName() != QString(u"period-"_s + first.value_or(QString()))
                                && option->isVisible()) {
                                if (auto *area = qobject_cast<QScrollArea *>(scroll)) {
                                    area->ensureWidgetVisible(option, 0, 0);
                                }
                                if (wholeIn(scroll, option)) {
                                    return middleOf(scroll, option);
                                }
                            }
                        }
                        return std::nullopt;
                    },
                    [guarded, first] { return guarded && guarded->purchase().selectedPeriod != first; }};
            },
            [&] { closeOpened(); }},
    };
    for (const auto &each : areas) {
        SCOPED_TRACE(each.name);
        const Opened opened = each.open();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(confirmNotice(0));
        dragsAndStillPresses(QString::fromLatin1(each.name), opened);
        ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
        if (each.close) {
            each.close();
        }
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
    }
}

// Each page with the pull in a short window, so that its body scrolls: a drag down that starts at
// the top of the body pulls and refreshes once let go past the trigger; with the body scrolled
// down, the same drag scrolls it back and refreshes nothing.
TEST_F(ScrollDrag, APullAtTheTopOfABodyThatScrollsRefreshesAndADragLowerDownScrolls)
{
    ASSERT_NO_FATAL_FAILURE(confirmNotice());
    ASSERT_NO_FATAL_FAILURE(resizeTo(1040, 400));
    // The pull area around a widget of the page, and the body it scrolls.
    const auto pullAround
        = [&](QWidget *inside) -> std::pair<ui::panel::PullToRefreshArea *, QAbstractScrollArea *> {
        for (QWidget *at = inside; at != nullptr; at = at->parentWidget()) {
            if (auto *pull = qobject_cast<ui::panel::PullToRefreshArea *>(at)) {
                return {pull, areaAround(inside)};
            }
        }
        return {nullptr, nullptr};
    };
    const auto shownNamed = [&](const QString &name) {
        QWidget *found = nullptr;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                found = shownIn<QWidget>(window(), name);
                return found != nullptr && routesSettled();
            },
            kStepLimitMs));
        return found;
    };
    const struct {
        const char *name;
        std::function<QWidget *()> open;
    } pages[] = {
        {"account",
            [&]() -> QWidget * {
                ui::panel::V2boardAccountView *account = accountView();
                return account != nullptr ? account->infoCard() : nullptr;
            }},
        {"notices",
            [&]() -> QWidget * {
                toPage(PageLabel::dashboard);
                openRoute(shownNamed(u"noticeCentreButton"_s));
                return shownNamed(u"noticeCard"_s);
            }},
        {"order-history",
            [&]() -> QWidget * {
                openAccountEntry(ui::panel::AccountEntry::orderHistory);
                QWidget *list = shownNamed(u"order-list"_s);
                return list != nullptr ? qobject_cast<QAbstractScrollArea *>(list)->viewport() : nullptr;
            }},
        {"tickets",
            [&]() -> QWidget * {
                // The demo account has two tickets: the window is short enough for them to scroll.
                resizeTo(1040, 280);
                openAccountEntry(ui::panel::AccountEntry::myTickets);
                QList<ui::panel::TicketCard *> cards;
                static_cast<void>(QTest::qWaitFor(
                    [&] {
                        cards = window().findChildren<ui::panel::TicketCard *>();
                        return !cards.isEmpty() && cards.front()->isVisible() && routesSettled();
                    },
                    kStepLimitMs));
                return cards.isEmpty() ? nullptr : cards.front();
            }},
    };
    for (const auto &page : pages) {
        SCOPED_TRACE(page.name);
        QWidget *inside = page.open();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(inside, nullptr);
        const auto found = pullAround(inside);
        const QPointer<ui::panel::PullToRefreshArea> pull = found.first;
        QPointer<QAbstractScrollArea> body = found.second;
        ASSERT_NE(pull, nullptr) << "the page has the pull";
        ASSERT_NE(body, nullptr);
        QScrollBar *bar = body->verticalScrollBar();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return bar->maximum() > 0 && !pull->isRefreshing(); }, kStepLimitMs))
            << "the body has more than it shows";
        QSignalSpy refreshed(pull, &ui::panel::PullToRefreshArea::refreshStarted);
        const auto dragDown = [&](const std::function<bool()> &held) {
            QPoint start = gripIn(body, Qt::Vertical);
            start.setY(std::min(24, body->viewport()->height() / 4));
            const QPoint from = body->viewport()->mapTo(&window(), start);
            const bool answer = vantrel::test::dragInWindow(window(), from, from + QPoint(0, 150), held);
            static_cast<void>(QTest::qWaitFor(
                [&] { return QScroller::scroller(body->viewport())->state() == QScroller::Inactive; }, 5000));
            return answer;
        };

        // At the top: a pull.
        bar->setValue(bar->minimum());
        EXPECT_TRUE(dragDown([&] {
            return pull->pullDistance() >= ui::panel::PullToRefreshArea::kTriggerDistance;
        })) << "the indicator follows the pull past its trigger";
        EXPECT_EQ(refreshed.count(), 1) << "let go, the pull refreshes";
        vantrel::test::saveWidgetShot(window(), u"scroll-pull-"_s + QString::fromLatin1(page.name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pull.isNull() && !pull->isRefreshing(); }, kStepLimitMs));
        // The page may have built its body anew from what the refresh brought.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                body = qobject_cast<QAbstractScrollArea *>(pull->body());
                if (body == nullptr) {
                    body = pull->body()->findChild<QAbstractScrollArea *>();
                }
                return body != nullptr && body->isVisible() && body->verticalScrollBar()->maximum() > 0;
            },
            kStepLimitMs));
        bar = body->verticalScrollBar();

        // Lower down: a scroll.
        bar->setValue(bar->maximum());
        const int scrolledTo = bar->value();
        EXPECT_TRUE(dragDown([&] { return bar->value() < scrolledTo; })) << "the drag scrolls the body";
        EXPECT_EQ(refreshed.count(), 1) << "and refreshes nothing";
        EXPECT_EQ(pull->pullDistance(), 0);

        ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
        if (navigator != nullptr) {
            ASSERT_NO_FATAL_FAILURE(closeOpened());
            navigator = nullptr;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
    }
}

// The proxies settings sheet at the window's least size, in Russian with the largest text: the
// sort row is too wide for the sheet and the sheet too tall for the window. A sideways drag on the
// row moves the row and not the sheet, a drag up on the same row moves the sheet and not the row,
// neither chooses anything, and a still press on a choice there chooses it.
TEST_F(ScrollDrag, TheProxiesSettingRowsFollowASidewaysDragAndTheSheetAnUpwardOne)
{
    auto &style = root().configStates().proxiesStyleSettingProvider();
    // As a user leaves them on the settings pages: the longest language and the largest text.
    ui::proxies::ProxiesSetting *sheet = openProxiesSetting(u"ru"_s, ui::kit::kMaxTextScale);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(sheet, nullptr);
    QAbstractScrollArea *row = areaAround(sheet->findChild<QWidget *>(u"choice-delay"_s));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row, static_cast<QAbstractScrollArea *>(sheet));
    QScrollBar *sideways = row->horizontalScrollBar();
    QScrollBar *down = sheet->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->maximum() > 0 && down->maximum() > 0; }, kStepLimitMs))
        << "the sort row is wider than the sheet (" << sideways->maximum() << ") and the sheet taller ("
        << down->maximum() << ")";
    const model::ProxiesSortType firstSort = style.ref().sortType;
    const auto idle = [&] {
        return QScroller::scroller(row->viewport())->state() == QScroller::Inactive
            && QScroller::scroller(sheet->viewport())->state() == QScroller::Inactive;
    };
    // A drag that starts on the middle of the row, on a choice card.
    const auto dragOnRow = [&](QPoint travel, QScrollBar *moves, QScrollBar *stays) {
        sideways->setValue(0);
        down->setValue(0);
        const QPoint start = row->viewport()->mapTo(&window(), row->viewport()->rect().center());
        ASSERT_NE(row->viewport()->childAt(row->viewport()->rect().center()), nullptr);
        const bool moved = vantrel::test::dragInWindow(
            window(), start, start + travel, [&] { return moves->value() > 0; });
        ASSERT_TRUE(QTest::qWaitFor(idle, 5000));
        EXPECT_TRUE(moved) << "the drag moves the area that goes its way";
        EXPECT_EQ(stays->value(), 0) << "the other area stays";
        EXPECT_EQ(style.ref().sortType, firstSort) << "a drag chooses nothing";
    };
    {
        SCOPED_TRACE("sideways");
        dragOnRow(QPoint(-120, 0), sideways, down);
    }
    vantrel::test::saveWidgetShot(window(), u"scroll-drag-proxies-setting-row"_s);
    {
        SCOPED_TRACE("up");
        dragOnRow(QPoint(0, -120), down, sideways);
    }
    vantrel::test::saveWidgetShot(window(), u"scroll-drag-proxies-setting"_s);

    // A still press on a sort choice that shows whole and is not the chosen one chooses it.
    down->setValue(0);
    sideways->setValue(sideways->maximum());
    QWidget *choice = nullptr;
    for (const model::ProxiesSortType each :
        {model::ProxiesSortType::name, model::ProxiesSortType::delay, model::ProxiesSortType::none}) {
        QWidget *card
            = row->findChild<QWidget *>(u"choice-"_s + QString::fromStdString(model::enumName(each)));
        if (each != firstSort && card != nullptr && wholeIn(row, card)) {
            choice = card;
            break;
        }
    }
    ASSERT_NE(choice, nullptr) << "a choice shows whole";
    ASSERT_NO_FATAL_FAILURE(stillPress(*row, *middleOf(row, choice)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return style.ref().sortType != firstSort; }, kStepLimitMs))
        << "a still press chooses";
    ASSERT_NO_FATAL_FAILURE(shotInDark(u"scroll-drag-proxies-setting-dark"_s));
}

// Signed out, with more domains allowed than the registration's domain menu holds.
class ScrollDragSignedOut : public ScrollDrag {
protected:
    ScrollDragSignedOut() { signedOut = true; }

    void preparePanel() override
    {
        // The client reads the allowed domains once, when its sign-in page first shows.
        QJsonArray domains;
        for (int each = 1; each <= 14; ++each) {
            domains.append(u"mail%1.vantrel.test"_s.arg(each));
        }
        const QByteArray body = QJsonDocument(
            QJsonObject {{u"email_whitelist_suffix"_s,
                domains}}).toJson(QJsonDocument::Compact);
        const auto run = standin::test::runCurl({"-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "-H",
            "Content-Type: application/json", "--data", body.toStdString(),
            u"http://127.0.0.1:%1/_standin/config"_s.arg(panelServer->port()).toStdString()});
        ASSERT_EQ(run.output, "200") << "the panel took the allowed domains";
    }
};

// The registration's e-mail domain menu is taller than it may be and moves under the mouse; a
// still press on a domain picks it.
TEST_F(ScrollDragSignedOut, TheEmailDomainMenuFollowsAMouseDragAndAStillPressPicksADomain)
{
    ASSERT_NE(login, nullptr);
    clickAsUser(login->registerLink());
    ASSERT_FALSE(HasFatalFailure());
    ui::panel::V2boardRegisterPage *form = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            form = shownIn<ui::panel::V2boardRegisterPage>(window());
            return form != nullptr && !form->loading() && form->suffixSelector()->isVisible()
                && form->suffixSelector()->suffixes().size() == 14 && routesSettled();
        },
        kStepLimitMs))
        << "the registration form shows the allowed domains";
    const std::optional<QString> first = form->selectedDomain();
    ASSERT_TRUE(first.has_value());
    openRoute(form->suffixSelector());
    ASSERT_FALSE(HasFatalFailure());
    auto *menu = shownIn<QAbstractScrollArea>(window(), u"authEmailSuffixMenuList"_s);
    ASSERT_NE(menu, nullptr) << "the domains open as a menu below the picker";
    vantrel::test::saveWidgetShot(window(), u"scroll-drag-email-domains-open"_s);
    ASSERT_NO_FATAL_FAILURE(shotInDark(u"scroll-drag-email-domains-open-dark"_s));
    {
        // The rows lie on the menu's own surface: the space above the first row is dark too.
        const QImage shown = window().grab().toImage();
        const QPoint above = menu->viewport()->mapTo(&window(), QPoint(8, 2));
        EXPECT_LT(shown.pixelColor(above).lightness(), 96) << "the list shows the menu's dark surface";
    }
    const QPointer<ui::panel::V2boardRegisterPage> guarded(form);
    dragsAndStillPresses(u"email-domains"_s,
        Opened {menu, Qt::Vertical,
            [menu, first]() -> std::optional<QPoint> {
                // A domain that shows whole and is not the chosen one.
                for (auto *row : menu->findChildren<ui::panel::AuthEmailSuffixRow *>()) {
                    if (row->item().suffix != first && wholeIn(menu, row)) {
                        return middleOf(menu, row);
                    }
                }
                return std::nullopt;
            },
            [guarded, first] { return guarded && guarded->selectedDomain() != first; }});
}

} // namespace
} // namespace vantrel::scroll::test
