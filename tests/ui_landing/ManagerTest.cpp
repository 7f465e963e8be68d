// The landing-proxy manager over the client's store: what it lists, how
// each change reaches the store file and the core's configuration, and
// where it refuses.
#include "LandingFixture.h"

#include "async/UncaughtError.h"
#include "support/WidgetShot.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Dropdown.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/CommonPopupMenu.h"
#include "ui/kit/overlay/OverlayRoute.h"
#include "ui/landing/LandingProxyEditorView.h"
#include "ui/landing/LandingProxyView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/StatusManager.h"

#include <QLineEdit>
#include <QTest>

namespace vantrel::ui::landing::test {

namespace {

using runtime::LandingProxyStore;

// Labels hidden inside root are left out. Visibility is judged relative to root, so root itself
// need not be on screen.
QStringList textsOf(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root)) {
            texts << label->text();
        }
    }
    return texts;
}

// Both hosts end in landing.test, so a test can search the configuration for one host or, by the
// shared ending, for either. The first item takes the default scheme, socks5.
LandingProxyStore twoItems(std::optional<QString> active)
{
    LandingProxyStore store;
    store.items
        = {landingItem(QStringLiteral("a"), QStringLiteral("Office"), QStringLiteral("a.landing.test"), 1081),
            landingItem(QStringLiteral("b"), QStringLiteral("Home"), QStringLiteral("b.landing.test"), 1082,
                QStringLiteral("http"))};
    store.activeId = std::move(active);
    return store;
}

TEST_F(LandingTest, AnEmptyStoreShowsTheEmptyStateAndAFailedLoadItsErrorUntilRetryReadsTheFileAgain)
{
    LandingProxyView *view = open();
    ASSERT_NE(view, nullptr);
    // open() waits only for loading to end, so the visibility of the page is waited for
    // separately.
    ASSERT_TRUE(until([&] { return view->addButton()->isVisible() && view->content()->isVisible(); }));
    EXPECT_TRUE(textsOf(view->content()).contains(QStringLiteral("No landing proxy configured")));
    EXPECT_EQ(view->content()->findChild<LandingTipsCard *>(), nullptr);
    EXPECT_TRUE(view->cards().isEmpty());
    shell->navigator().pop();
    // The old page must be gone before the next open(), which takes the first manager it finds in
    // the window and could otherwise return this one.
    ASSERT_TRUE(until([&] { return manager() == nullptr; }));

    // The file holds two good items, so the failure below comes from the scripted store alone and
    // Retry has something to show.
    seed(twoItems(std::nullopt));
    auto store = std::make_shared<ScriptedStore>(service());
    store->loadFailure = QStringLiteral("data directory unavailable");
    view = open(store);
    ASSERT_NE(view, nullptr);
    const QStringList shown = textsOf(view->content());
    EXPECT_TRUE(shown.contains(QStringLiteral("Configuration load failed")));
    EXPECT_TRUE(shown.contains(QStringLiteral("data directory unavailable")));
    // Opening asks for an unforced load, and the attempt is recorded although it threw.
    EXPECT_EQ(store->loads, QList<bool> {false});

    // Cleared before the click, because Retry goes through the same scripted store and would fail
    // again.
    store->loadFailure.clear();
    auto *retry = view->content()->findChild<kit::Button *>(QStringLiteral("landingRetry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return view->cards().size() == 2; }));
    EXPECT_EQ(store->loads, (QList<bool> {false, true})) << "Retry reads the file again";
    EXPECT_FALSE(view->loadError());
    // The tips card comes with a filled list; the empty state above had none.
    EXPECT_NE(view->content()->findChild<LandingTipsCard *>(), nullptr);
}

TEST_F(LandingTest, AnItemAddedWithTheDefaultsIsListedInactiveAndABlankNameShowsTheAddress)
{
    LandingProxyView *view = open();
    ASSERT_NE(view, nullptr);
    LandingProxyEditorView *form = openAdd();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->schemeField()->currentText(), QStringLiteral("socks5"));
    EXPECT_EQ(form->portField()->text(), QStringLiteral("1080"));
    // The server field of a new form is empty, so the keys need no clearing first.
    QTest::keyClicks(form->hostField()->editor(), QStringLiteral("landing.test"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // The form closing and the list updating are separate results, and the card is read only when
    // both are there.
    ASSERT_TRUE(until([&] { return editor() == nullptr && view->cards().size() == 1; }));

    LandingItemCard *card = view->cards().first();
    EXPECT_EQ(card->title()->text(), QStringLiteral("landing.test:1080")) << "no name: the address";
    EXPECT_EQ(card->subtitle()->text(), QStringLiteral("SOCKS5 \u00B7 landing.test:1080"));
    EXPECT_FALSE(card->isActive());
    EXPECT_EQ(card->toggleButton()->text(), QStringLiteral("Enable"));
    ASSERT_EQ(onDisk().items.size(), 1u);
    // Adding an item does not enable it, even when it is the only one.
    EXPECT_FALSE(onDisk().activeId);
}

TEST_F(LandingTest, EnablingMakesOnlyThatItemActiveAndEachChangeReachesTheCore600msLater)
{
    seed(twoItems(QStringLiteral("a")));
    LandingProxyView *view = open();
    ASSERT_NE(view, nullptr);
    // The state must be set at the start, or finding it forgotten after a press would prove
    // nothing.
    ASSERT_TRUE(applied());

    // The first press moves the active mark from a to b. The second presses b again, which
    // switches it off and leaves none active, so the configuration may name no landing host.
    const struct {
        const char *press;
        std::optional<QString> active;
        const char *inConfig;
    } steps[] = {
        {"b", QStringLiteral("b"), "b.landing.test"},
        {"b", std::nullopt, nullptr},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.active.value_or(QStringLiteral("none")).toStdString());
        // The card is looked up anew for each step and not kept, since the list may have been
        // rebuilt after the previous change.
        QTest::mouseClick(view->card(QString::fromLatin1(step.press))->toggleButton(), Qt::LeftButton);
        // Read straight after the click with no waiting, so the change must be on disk by the time
        // the press returns.
        EXPECT_EQ(onDisk().activeId, step.active);
        EXPECT_EQ(view->store().activeId, step.active);
        EXPECT_FALSE(applied()) << "the set-up state is forgotten at once";
        // 599 ms and then 1 ms make exactly 600 on the virtual clock, which pins the delay from
        // both sides.
        advance(599);
        EXPECT_FALSE(applied()) << "not before 600 ms";
        advance(1);
        ASSERT_TRUE(until([&] { return applied(); }));
        // The set-up state is recorded as the apply starts; the file follows.
        ASSERT_TRUE(until([&] {
            const QByteArray written = runtimeConfig();
            // The null case is split off so that no null text is searched for. There the shared
            // ending landing.test must be missing, which rules out both hosts at once.
            return step.inConfig != nullptr ? written.contains(step.inConfig)
                                            : !written.contains("landing.test");
        })) << "no landing proxy after Disable";
        // The item that was active at the start must be gone after either step.
        EXPECT_FALSE(runtimeConfig().contains("a.landing.test"));
        ASSERT_TRUE(until([&] { return view->card(QStringLiteral("b")) != nullptr; }));
    }
    EXPECT_EQ(view->card(QStringLiteral("b"))->toggleButton()->text(), QStringLiteral("Enable"));
}

TEST_F(LandingTest, WithoutACurrentProfileTheStoreIsSavedAndNothingApplied)
{
    seed(twoItems(std::nullopt));
    // Cleared before the manager opens, so the change is made with no profile to apply.
    app.state->root().configStates().currentProfileIdProvider().set(std::nullopt);
    LandingProxyView *view = open();
    ASSERT_NE(view, nullptr);
    // Taken after opening, so the comparison at the end covers the toggle alone.
    const QByteArray before = runtimeConfig();
    QTest::mouseClick(view->card(QStringLiteral("a"))->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(onDisk().activeId, QStringLiteral("a"));
    // 2000 ms of virtual time is well past the 600 ms delay, and the 50 ms of real time lets work
    // outside the virtual clock show itself.
    advance(2000);
    QTest::qWait(50);
    EXPECT_FALSE(applied());
    EXPECT_EQ(runtimeConfig(), before);
}

TEST_F(LandingTest, DeletingTheActiveItemLeavesNoneActiveWhileCancellingChangesNothing)
{
    seed(twoItems(QStringLiteral("a")));
    LandingProxyView *view = open();
    ASSERT_NE(view, nullptr);

    // Takes the user's way: the card's menu, its Delete entry, then the question. It returns with
    // the question still open for the caller to answer. A failed assertion leaves only the lambda.
    auto deleteViaMenu = [&](const QString &id) {
        kit::CommonPopupBox *menu = view->card(id)->menu();
        QTest::mouseClick(menu->target(), Qt::LeftButton);
        ASSERT_TRUE(until([&] { return menu->isOpen(); }));
        // The open menu is a route of its own on the navigator, so its entries are looked for in
        // that route and not under the card.
        auto *route = dynamic_cast<kit::OverlayRoute *>(shell->navigator().top());
        ASSERT_NE(route, nullptr);
        auto *entries = route->content()->findChild<kit::PopupMenuItems *>();
        ASSERT_NE(entries, nullptr);
        // The count is checked before entry 1 is used below.
        ASSERT_EQ(entries->entries().size(), 2);
        EXPECT_EQ(entries->entries()[1]->item().label, QStringLiteral("Delete"));
        QTest::mouseClick(entries->entries()[1], Qt::LeftButton);
        ASSERT_TRUE(until([&] { return messageShown(); }));
    };

    // The two ways of not deleting: false presses the cancel button, and the empty value dismisses
    // the question without a button.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        deleteViaMenu(QStringLiteral("a"));
        answerMessage(answer);
        ASSERT_TRUE(until([&] { return !messageShown(); }));
        // The whole store is compared, so a changed field or a lost active mark would show as well
        // as a missing item.
        EXPECT_EQ(onDisk(), twoItems(QStringLiteral("a")));
        EXPECT_TRUE(applied()) << "nothing re-applied";
    }

    deleteViaMenu(QStringLiteral("a"));
    answerMessage(true);
    ASSERT_TRUE(until([&] { return view->cards().size() == 1; }));
    // The active mark is not passed on to the item that remains.
    EXPECT_FALSE(onDisk().activeId);
    ASSERT_EQ(onDisk().items.size(), 1u);
    EXPECT_EQ(onDisk().items[0].id, QStringLiteral("b"));
    EXPECT_FALSE(applied());
    advance(600);
    ASSERT_TRUE(until([&] { return applied(); }));
    // The remaining item is inactive, so its host must be missing as well as the deleted one's.
    EXPECT_FALSE(runtimeConfig().contains("landing.test"));
}

TEST_F(LandingTest, OneChangeAtATimeAndAFailedChangeIsToldWhileTheListStays)
{
    seed(twoItems(std::nullopt));
    auto store = std::make_shared<ScriptedStore>(service());
    LandingProxyView *view = open(store);
    ASSERT_NE(view, nullptr);

    // Counts the runs of the hook. A nested toggle that got as far as the store would run the hook
    // again and push the count past 1.
    int nested = 0;
    // The scripted store calls this from inside the change and before the real store is touched,
    // so the view is seen in the middle of its work.
    store->duringChange = [&] {
        EXPECT_TRUE(view->isBusy());
        EXPECT_TRUE(view->progressBar()->isVisibleTo(view));
        EXPECT_FALSE(view->addButton()->isEnabled());
        LandingItemCard *other = view->card(QStringLiteral("b"));
        ASSERT_NE(other, nullptr);
        EXPECT_FALSE(other->toggleButton()->isEnabled());
        EXPECT_FALSE(other->menu()->target()->isEnabled());
        // Even past the disabled button the handler refuses a second change.
        ++nested;
        view->handleToggle(landingItem(QStringLiteral("b"), {}, {}, 0));
    };
    QTest::mouseClick(view->card(QStringLiteral("a"))->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(nested, 1) << "the nested toggle made no change of its own";
    // The item pressed first is the active one: refusing the nested change did not disturb the
    // outer one.
    EXPECT_EQ(onDisk().activeId, QStringLiteral("a"));
    EXPECT_FALSE(view->isBusy());
    EXPECT_FALSE(view->progressBar()->isVisibleTo(view));

    // The hook is removed first, since the store would run it before throwing and its nested
    // toggle has no place in the failure case.
    store->duringChange = nullptr;
    store->changeFailure = QStringLiteral("disk full");
    ASSERT_TRUE(until([&] { return view->card(QStringLiteral("b")) != nullptr; }));
    QTest::mouseClick(view->card(QStringLiteral("b"))->toggleButton(), Qt::LeftButton);
    // A failed change is reported through the shell's notices, not on the page.
    auto *notices = shell->window().findChild<ui::shell::StatusManager *>();
    ASSERT_NE(notices, nullptr);
    ASSERT_TRUE(until([&] {
        // Only a part of the text is matched, so the notice may put words of its own around the
        // error.
        return std::any_of(notices->messages().begin(), notices->messages().end(),
            [](const auto &message) { return message.text.contains(QStringLiteral("disk full")); });
    }));
    // The exception came before the real store was called, so both the view and the file still
    // have a active.
    EXPECT_EQ(view->store().activeId, QStringLiteral("a"));
    EXPECT_EQ(onDisk().activeId, QStringLiteral("a"));
    // The busy state has to end on the failing path too, or the page would stay locked.
    EXPECT_FALSE(view->isBusy());
    EXPECT_TRUE(view->addButton()->isEnabled());
}

// Saves the list, the error page and the editor in both themes, then the empty state in both:
// eight pictures. They are not compared with anything; the test checks that each save returns a
// non-empty result and that the pages reach the wanted state.
TEST_F(LandingTest, Shots)
{
    seed(twoItems(QStringLiteral("a")));
    auto store = std::make_shared<ScriptedStore>(service());
    LandingProxyView *view = open(store);
    ASSERT_NE(view, nullptr);
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        // The stored theme mode and the kit's are separate types, so the value is mapped by hand.
        editTheme([mode](model::ThemeProps &theme) {
            theme.themeMode = mode == kit::ThemeMode::dark ? model::ThemeMode::dark : model::ThemeMode::light;
        });
        // A theme edit reaches the window's scope on its own time, and a picture taken earlier
        // could show the old colours.
        ASSERT_TRUE(
            until([&] { return shell->themeScope().theme().dark() == (mode == kit::ThemeMode::dark); }));
        const QString suffix
            = mode == kit::ThemeMode::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // On the second pass the page still shows the error from the first, and this reload brings
        // the two cards back.
        view->refresh();
        ASSERT_TRUE(until([&] { return view->cards().size() == 2; }));
        EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("landing-list") + suffix)
                         .isEmpty());

        store->loadFailure = QStringLiteral("The data directory could not be resolved");
        view->refresh(true);
        ASSERT_TRUE(until([&] { return view->loadError().has_value(); }));
        EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("landing-error") + suffix)
                         .isEmpty());
        // Only the script is cleared. The page keeps its error while the editor is opened over it.
        store->loadFailure.clear();

        LandingProxyEditorView *form = openAdd();
        ASSERT_NE(form, nullptr);
        // Set directly and not typed, as only the look matters here. The form still counts as
        // changed, which is why leaving it brings up the question.
        form->nameField()->setText(QStringLiteral("Office exit"));
        form->hostField()->setText(QStringLiteral("proxy.example.net"));
        form->usernameField()->setText(QStringLiteral("alice"));
        form->passwordField()->setText(QStringLiteral("s3cret"));
        EXPECT_TRUE(form->passwordField()->isTextHidden());
        EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("landing-editor") + suffix)
                         .isEmpty());
        shell->navigator().maybePop();
        ASSERT_TRUE(until([&] { return messageShown(); }));
        // Exit discards the form, so the store still has its two items for the next pass.
        answerMessage(false);
        ASSERT_TRUE(until([&] { return editor() == nullptr; }));
    }
    // The empty state, in the dark theme still set.
    shell->navigator().pop();
    // As above, the old manager has to be gone before open() looks for the new one.
    ASSERT_TRUE(until([&] { return manager() == nullptr; }));
    // Replaces the two items with an empty store before the manager is opened again.
    seed({});
    view = open();
    ASSERT_NE(view, nullptr);
    view->refresh(true);
    ASSERT_TRUE(until([&] { return !view->isLoading() && view->addButton()->isVisible(); }));
    EXPECT_FALSE(
        vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("landing-empty-dark")).isEmpty());
    // The loop ended in the dark theme, so the dark picture came first and one switch is enough
    // for the light one.
    editTheme([](model::ThemeProps &theme) { theme.themeMode = model::ThemeMode::light; });
    ASSERT_TRUE(until([&] { return !shell->themeScope().theme().dark(); }));
    EXPECT_FALSE(
        vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("landing-empty-light")).isEmpty());
}

} // namespace

} // namespace vantrel::ui::landing::test
