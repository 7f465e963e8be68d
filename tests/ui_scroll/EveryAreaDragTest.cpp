// Every scrolling area of the client follows a mouse drag and lets a still press through, unless
// it is one of the text areas that the scroll behaviour names: the whole client as the program
// builds it, each page, sheet and dialog the fixture reaches opened as a user opens it, and every
// scroll area that shows in the window looked at once. An area added without the drag fails here.

#include "ProxiesSheetClientTest.h"
#include "support/PointerDrag.h"
#include "support/ToolPages.h"
#include "support/WidgetShot.h"
#include "ui/dashboard/DashboardEndDrawer.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/landing/LandingProxyView.h"
#include "ui/panel/account/AccountMenu.h"
#include "ui/panel/account/AccountPage.h"
#include "ui/profiles/ProfileItem.h"
#include "ui/profiles/ProfilesView.h"
#include "ui/tools/ToolsView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <cstdio>

namespace vantrel::scroll::test {
namespace {

using namespace Qt::StringLiterals;
using model::PageLabel;
using vantrel::test::shownIn;

// Counts the presses and releases that reach one widget.
class PressCounter final : public QObject {
public:
    explicit PressCounter(QWidget *widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }

    int presses = 0;
    int releases = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
        releases += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
        return false;
    }
};

// Whether a press there does nothing but reach the area: what lies under it is the viewport, the
// area's content or a plain text on plain containers, nothing that acts or selects.
bool inert(QWidget *under, QAbstractScrollArea *area)
{
    const auto *scroll = qobject_cast<QScrollArea *>(area);
    for (QWidget *at = under; at != nullptr && at != area->viewport(); at = at->parentWidget()) {
        if (scroll != nullptr && at == scroll->widget()) {
            return true;
        }
        const auto *label = qobject_cast<const QLabel *>(at);
        const bool plain = at->metaObject() == &QWidget::staticMetaObject
            || at->metaObject() == &QFrame::staticMetaObject
            || (label != nullptr && !label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)
                && label->metaObject() == &QLabel::staticMetaObject);
        if (!plain) {
            return false;
        }
    }
    return under != nullptr;
}

// Whether a drag that starts on `under` selects text rather than moving the area, as the scroll
// behaviour's guard sees it.
bool selectsText(QWidget *under, QAbstractScrollArea *area)
{
    for (QWidget *at = under; at != nullptr && at != area->viewport(); at = at->parentWidget()) {
        const auto *label = qobject_cast<const QLabel *>(at);
        if (qobject_cast<QLineEdit *>(at) != nullptr || qobject_cast<QTextEdit *>(at) != nullptr
            || qobject_cast<QPlainTextEdit *>(at) != nullptr
            || (label != nullptr && label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse))) {
            return true;
        }
    }
    return false;
}

class EveryAreaDrags : public vantrel::test::ProxiesSheetClientTest {
protected:
    // The widget under a point of the window, when it lies in the area's viewport.
    QWidget *underIn(QAbstractScrollArea *area, QPoint inViewport)
    {
        QWidget *under = QApplication::widgetAt(area->viewport()->mapToGlobal(inViewport));
        return under != nullptr && (under == area->viewport() || area->viewport()->isAncestorOf(under))
            ? under
            : nullptr;
    }

    static QString nameOf(const QString &where, QAbstractScrollArea *area)
    {
        QString named;
        for (QWidget *at = area; at != nullptr && named.isEmpty(); at = at->parentWidget()) {
            named = at->objectName();
        }
        return u"%1: %2 in \"%3\""_s.arg(where, QString::fromLatin1(area->metaObject()->className()), named);
    }

    // Every scroll area that shows now and was not looked at before.
    void lookAtAreas(const QString &where)
    {
        SCOPED_TRACE(where.toStdString());
        visited << where;
        // The places whose scrolling changed are pictured.
        static const QStringList pictured {u"profiles"_s, u"shop"_s, u"options-drawer"_s, u"profile-form"_s,
            u"profile-override"_s, u"landing-editor"_s, u"port-dialog"_s, u"proxies-setting"_s};
        if (pictured.contains(where)) {
            vantrel::test::saveWidgetShot(window(), u"every-area-"_s + where);
        }
        // Pressing and dragging runs the event loop: what the window held may go meanwhile.
        QList<QPointer<QAbstractScrollArea>> shown;
        for (QAbstractScrollArea *each : window().findChildren<QAbstractScrollArea *>()) {
            shown.append(each);
        }
        for (QAbstractScrollArea *area : shown) {
            if (area == nullptr || !area->isVisible() || area->viewport()->width() < 8
                || area->viewport()->height() < 8 || seen.contains(area)) {
                continue;
            }
            seen.append(area);
            const QString name = nameOf(where, area);
            if (const char *why = ui::kit::whyMouseDoesNotDrag(area)) {
                named << name + u" ("_s + QString::fromLatin1(why) + u")"_s;
                continue;
            }
            ++areas;
            QWidget *viewport = area->viewport();
            // A scroller that grabbed no gesture answers the base custom type; a grabbed one has a
            // recognizer of its own, registered after it.
            if (!QScroller::hasScroller(viewport)
                || QScroller::grabbedGesture(viewport) <= Qt::CustomGesture) {
                faults << name + u": the mouse does not drag it"_s;
                continue;
            }
            dragIfItScrolls(name, area);
            stillPress(name, area);
        }
    }

    // A drag from an uncovered point moves an area that has more than it shows.
    void dragIfItScrolls(const QString &name, QAbstractScrollArea *area)
    {
        QScrollBar *bar = area->verticalScrollBar()->maximum() > 0 ? area->verticalScrollBar()
            : area->horizontalScrollBar()->maximum() > 0           ? area->horizontalScrollBar()
                                                                   : nullptr;
        if (bar == nullptr) {
            return;
        }
        const bool down = bar == area->verticalScrollBar();
        const QPoint middle = area->viewport()->rect().center();
        const QPoint travel = down ? QPoint(0, -std::min(120, area->viewport()->height() / 2 - 4))
                                   : QPoint(-std::min(120, area->viewport()->width() / 2 - 4), 0);
        // Not on text a user may select, nor where something lies over the area.
        std::optional<QPoint> grip;
        for (int step = 0; step < 12 && !grip; ++step) {
            const int offset = (step % 2 == 0 ? 1 : -1) * (step / 2) * 10;
            const QPoint at = middle + (down ? QPoint(offset, 0) : QPoint(0, offset));
            QWidget *under = underIn(area, at);
            if (under != nullptr && !selectsText(under, area) && underIn(area, at + travel) != nullptr) {
                grip = at;
            }
        }
        if (!grip) {
            return;
        }
        // What brings an entry into view (the sidebar as the page changes) may still be moving the
        // area on a loaded machine, and would take the drag's movement back: it stands still first.
        int last = -1;
        QElapsedTimer still;
        const bool settled = QTest::qWaitFor(
            [&] {
                if (bar->value() != last
                    || QScroller::scroller(area->viewport())->state() != QScroller::Inactive) {
                    last = bar->value();
                    still.restart();
                    return false;
                }
                return still.elapsed() > 250;
            },
            3000);
        if (!settled) {
            faults << name + u": it never stands still"_s;
            return;
        }
        const int before = bar->value();
        bar->setValue(bar->minimum());
        const QPoint start = area->viewport()->mapTo(&window(), *grip);
        const bool moved = vantrel::test::dragInWindow(
            window(), start, start + travel, [&] { return bar->value() > bar->minimum(); });
        // What the fling does after is not looked at.
        QScroller::scroller(area->viewport())->stop();
        if (!moved) {
            QWidget *under = underIn(area, *grip);
            faults << name
                    + u": a mouse drag does not move it (from %1 over %2, %3 of %4)"_s
                          .arg(QString::fromLatin1(
                              under != nullptr ? under->metaObject()->className() : "nothing"))
                          .arg(travel.y())
                          .arg(bar->value())
                          .arg(bar->maximum());
        }
        ++dragged;
        bar->setValue(before);
    }

    // A press that does not move reaches what lies under it, whole, and moves nothing.
    void stillPress(const QString &name, QAbstractScrollArea *area)
    {
        QWidget *viewport = area->viewport();
        for (int row = 1; row < 6; ++row) {
            for (int column = 1; column < 5; ++column) {
                const QPoint at(viewport->width() * column / 5, viewport->height() * row / 6);
                QWidget *under = underIn(area, at);
                if (under == nullptr || !inert(under, area)) {
                    continue;
                }
                const int vertical = area->verticalScrollBar()->value();
                const int sideways = area->horizontalScrollBar()->value();
                auto *counter = new PressCounter(under);
                const QPointer<PressCounter> guard(counter);
                QTest::mouseClick(
                    window().windowHandle(), Qt::LeftButton, {}, viewport->mapTo(&window(), at));
                const bool whole = QTest::qWaitFor(
                    [&] { return guard.isNull() || (guard->presses == 1 && guard->releases == 1); }, 2000);
                if (!whole) {
                    faults << name + u": a still press does not reach what is under it"_s;
                } else if (area->verticalScrollBar()->value() != vertical
                    || area->horizontalScrollBar()->value() != sideways) {
                    faults << name + u": a still press moves it"_s;
                }
                delete counter;
                ++pressed;
                return;
            }
        }
    }

    // Takes away every route opened since the home page showed, the newest first.
    void backToBase()
    {
        for (;;) {
            ui::kit::Navigator *open = nullptr;
            for (ui::kit::Navigator *each : window().findChildren<ui::kit::Navigator *>()) {
                const qsizetype floor = base.value(each, 1);
                if (each->routes().size() > floor) {
                    open = each;
                }
            }
            if (open == nullptr) {
                break;
            }
            const qsizetype count = open->routes().size();
            const QPointer<ui::kit::Navigator> guard(open);
            open->pop();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (guard.isNull() || guard->routes().size() < count) && routesSettled(); },
                kStepLimitMs));
        }
    }

    // Clicks `opener` as a user, waits for what it opens, looks, and goes back.
    void visit(const QString &where, QWidget *opener)
    {
        SCOPED_TRACE(where.toStdString());
        ASSERT_NE(opener, nullptr);
        ASSERT_NO_FATAL_FAILURE(openRoute(opener));
        lookAtAreas(where);
        ASSERT_NO_FATAL_FAILURE(backToBase());
    }

    template <typename T> T *waitShown(const QString &name = QString())
    {
        T *found = nullptr;
        static_cast<void>(
            QTest::qWaitFor([&] { return (found = shownIn<T>(window(), name)) != nullptr; }, kStepLimitMs));
        return found;
    }

    QElapsedTimer since;
    QHash<ui::kit::Navigator *, qsizetype> base;
    QList<QPointer<QAbstractScrollArea>> seen;
    QStringList visited;
    QStringList named;
    QStringList faults;
    int areas = 0;
    int dragged = 0;
    int pressed = 0;
};

TEST_F(EveryAreaDrags, EveryScrollingAreaFollowsAMouseDragAndAStillPressOrIsANamedTextArea)
{
    since.start();
    ASSERT_NO_FATAL_FAILURE(confirmNotice());
    // Pages and sheets come and go at once: what is looked at is the areas, not the motion.
    auto *theme = window().findChild<ui::kit::ThemeScope *>();
    ASSERT_NE(theme, nullptr);
    theme->setReducedMotion(true);
    // Short, so that most areas have more than they show.
    window().setMinimumSize(0, 0);
    window().resize(1040, 420);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window().size() == QSize(1040, 420) && routesSettled(); }, kStepLimitMs));

    for (const PageLabel page :
        {PageLabel::dashboard, PageLabel::shop, PageLabel::proxies, PageLabel::profiles, PageLabel::requests,
            PageLabel::connections, PageLabel::logs, PageLabel::account}) {
        ASSERT_NO_FATAL_FAILURE(toPage(page));
        // The sidebar brings the current page's entry into view as the page changes.
        ASSERT_TRUE(waitForAStillPicture([](const QImage &) { return true; }));
        lookAtAreas(QString::fromStdString(model::enumName(page)));
    }

    for (ui::kit::Navigator *each : window().findChildren<ui::kit::Navigator *>()) {
        base.insert(each, each->routes().size());
    }

    // The account page's own pages.
    auto *account = waitShown<ui::panel::V2boardAccountView>();
    ASSERT_NE(account, nullptr);
    for (const auto &page : {std::pair {"account-orders", ui::panel::AccountEntry::orderHistory},
             std::pair {"account-traffic", ui::panel::AccountEntry::trafficDetails},
             std::pair {"account-tickets", ui::panel::AccountEntry::myTickets},
             std::pair {"account-invite", ui::panel::AccountEntry::inviteManagement},
             std::pair {"account-password", ui::panel::AccountEntry::changePassword},
             std::pair {"account-diagnostics", ui::panel::AccountEntry::networkDiagnostics}}) {
        const ui::panel::AccountEntry entry = page.second;
        ASSERT_NO_FATAL_FAILURE(toPage(PageLabel::account));
        ASSERT_TRUE(QTest::qWaitFor([&] { return account->entryItem(entry) != nullptr; }, kStepLimitMs));
        ASSERT_NO_FATAL_FAILURE(visit(QString::fromLatin1(page.first), account->entryItem(entry)));
    }

    // The notices, from the dashboard.
    ASSERT_NO_FATAL_FAILURE(toPage(PageLabel::dashboard));
    ASSERT_NO_FATAL_FAILURE(visit(u"notices"_s, waitShown<QWidget>(u"noticeCentreButton"_s)));

    // The proxies page's settings sheet.
    ASSERT_NO_FATAL_FAILURE(toPage(PageLabel::proxies));
    {
        auto *proxies = waitShown<ui::proxies::ProxiesView>();
        ASSERT_NE(proxies, nullptr);
        const RouteCounts before = routesNow();
        proxies->showSettings();
        ASSERT_TRUE(QTest::qWaitFor([&] { return routeAdded(before) && routesSettled(); }, kStepLimitMs));
        lookAtAreas(u"proxies-setting"_s);
        ASSERT_NO_FATAL_FAILURE(backToBase());
    }

    // The profile's form and its override page, as the profile card's menu opens them.
    ASSERT_NO_FATAL_FAILURE(toPage(PageLabel::profiles));
    {
        auto *profiles = waitShown<ui::profiles::ProfilesView>();
        ASSERT_NE(profiles, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !profiles->items().isEmpty(); }, kStepLimitMs));
        for (const auto &[where, open] : {std::pair<const char *, void (ui::profiles::ProfileItem::*)()> {
                                              "profile-form", &ui::profiles::ProfileItem::edit},
                 {"profile-override", &ui::profiles::ProfileItem::openOverride}}) {
            SCOPED_TRACE(where);
            const RouteCounts before = routesNow();
            (profiles->items().first()->*open)();
            ASSERT_TRUE(QTest::qWaitFor([&] { return routeAdded(before) && routesSettled(); }, kStepLimitMs));
            lookAtAreas(QString::fromLatin1(where));
            ASSERT_NO_FATAL_FAILURE(backToBase());
        }
    }

    // The dashboard's options drawer, and the landing proxies' pages its card opens.
    const auto openDrawer = [&] {
        toPage(PageLabel::dashboard);
        openRoute(waitShown<QAbstractButton>(u"optionsButton"_s));
    };
    ASSERT_NO_FATAL_FAILURE(openDrawer());
    lookAtAreas(u"options-drawer"_s);
    {
        auto *drawer = waitShown<ui::dashboard::DashboardEndDrawer>();
        ASSERT_NE(drawer, nullptr);
        ASSERT_NO_FATAL_FAILURE(openRoute(drawer->card(u"landingCard"_s)));
        auto *manager = waitShown<ui::landing::LandingProxyView>();
        ASSERT_NE(manager, nullptr);
        lookAtAreas(u"landing-proxies"_s);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return manager->addButton() != nullptr && manager->addButton()->isEnabled(); },
            kStepLimitMs));
        ASSERT_NO_FATAL_FAILURE(openRoute(manager->addButton()));
        lookAtAreas(u"landing-editor"_s);
        ASSERT_NO_FATAL_FAILURE(backToBase());
    }

    // The tools page, each settings page from its row, and the configuration's port dialog.
    ASSERT_NO_FATAL_FAILURE(toPage(PageLabel::dashboard));
    ASSERT_NO_FATAL_FAILURE(openRoute(waitShown<QWidget>(u"toolsSettings"_s)));
    auto *tools = waitShown<ui::tools::ToolsView>();
    ASSERT_NE(tools, nullptr);
    lookAtAreas(u"tools"_s);
    ui::kit::Navigator *inner = ui::kit::Navigator::of(tools);
    ASSERT_NE(inner, nullptr);
    const qsizetype toolsRoutes = inner->routes().size();
    for (const auto &tool : vantrel::test::toolPages()) {
        SCOPED_TRACE(tool.name);
        ui::kit::ListItem *row = tool.row(*tools);
        ASSERT_NE(row, nullptr);
        clickAsUser(row->tile());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return inner->routes().size() > toolsRoutes && routesSettled(); }, kStepLimitMs));
        lookAtAreas(QString::fromLatin1(tool.name));
        if (QString::fromLatin1(tool.name) == u"tools-config"_s) {
            QWidget *port = waitShown<QWidget>(u"portItem"_s);
            ASSERT_NE(port, nullptr);
            auto *item = port->findChild<ui::kit::ListItem *>();
            ASSERT_NE(item, nullptr);
            ASSERT_NO_FATAL_FAILURE(openRoute(item->tile()));
            lookAtAreas(u"port-dialog"_s);
            ASSERT_NO_FATAL_FAILURE(closeOpened());
        }
        while (inner->routes().size() > toolsRoutes) {
            inner->pop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
        }
    }
    ASSERT_NO_FATAL_FAILURE(backToBase());

    std::printf("Looked at %d areas (%d dragged, %d still presses) on %s in %lld ms\nNamed text areas: %s\n",
        areas, static_cast<int>(dragged), pressed, qPrintable(visited.join(u", "_s)),
        static_cast<long long>(since.elapsed()), qPrintable(named.join(u"; "_s)));
    EXPECT_GE(areas, 25) << "the pages hold many scrolling areas";
    EXPECT_GE(dragged, 10) << "many of them with more than they show";
    EXPECT_GE(pressed, 8) << "and room for a still press on many";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

} // namespace
} // namespace vantrel::scroll::test
