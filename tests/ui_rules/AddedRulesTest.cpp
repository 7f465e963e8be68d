// The added-rules page in the whole client, opened the way the dashboard
// drawer opens it, with the rule dialog over it; and its pictures.
#include "../ui_shell/ShellFixture.h"
#include "support/WidgetShot.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/controls/Dropdown.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ReorderableList.h"
#include "ui/kit/lists/SettingCards.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/states/NullStatus.h"
#include "ui/rules/AddOrEditRuleDialog.h"
#include "ui/rules/AddedRulesView.h"
#include "ui/rules/RuleItem.h"
#include "ui/rules/RuleText.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui_kit_navigation/NavigationTestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

namespace vantrel::ui::shell::test {
namespace {

using model::Rule;
using rules::AddedRulesView;
using rules::AddOrEditRuleDialog;
using rules::RuleItem;
using namespace std::chrono_literals;

// Drives the page of added rules inside the whole client window and checks what it shows against
// what the configuration state holds. A test seeds the rule list, opens the page, then clicks
// widgets; openPage() keeps the page's task so that a test can ask whether the page has closed.
// The page, its rows and the rule dialog are looked up anew at each call, so a null page or dialog
// means it has left the window. Clicks settle the events and animations they cause, and until()
// waits for what may come later still.
Rule makeRule(const QString &id, const QString &value)
{
    return Rule {id, value};
}

class AddedRulesTest : public ShellTest {
protected:
    // Replaces the whole list in the provider. The tests call it before openPage(), so the seeded
    // list is the one the page takes as its list at entry.
    void seed(const QList<Rule> &list) { app.state->root().configStates().rulesProvider().set(list); }
    // Read from the state and not from the page, so a check on it proves that a change got past
    // the widgets.
    QList<Rule> stored() const { return app.state->config().rules; }
    QStringList storedIds() const
    {
        QStringList ids;
        for (const Rule &rule : stored()) {
            ids << rule.id;
        }
        return ids;
    }

    // Each call replaces the task of the opening before it. A test that opens the page twice first
    // waits until page() is null, or the lookup could find the old page.
    void openPage()
    {
        opened.emplace(rules::openAddedRules(&shell->homePage(), *app.state));
        ASSERT_TRUE(until([&] { return page() != nullptr && page()->isVisible(); }));
        settle();
    }

    // Null while no such page is in the window, which the tests use as the sign that it has
    // closed.
    AddedRulesView *page() const { return shell->window().findChild<AddedRulesView *>(); }
    AddOrEditRuleDialog *ruleDialog() const { return shell->window().findChild<AddOrEditRuleDialog *>(); }
    // Needs an open page. The cast gives null when the list has no RuleItem at that index, so
    // checks made while rows may be rebuilt test for null first.
    RuleItem *row(int index) const { return qobject_cast<RuleItem *>(page()->list()->row(index)); }

    // Handling events can start animations, and finishing those can post new events, so the two
    // take turns for three rounds. The last call handles what the final round posted.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            vantrel::test::finishAnimations(shell->window());
        }
        QCoreApplication::processEvents();
    }

    // Presses the middle of the widget. A null widget fails the test and returns before its size
    // is read.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        settle();
    }

    // The button of the message dialog over the page with this text.
    kit::Button *dialogButton(const QString &text) const
    {
        // A message dialog lies over the page and not inside it, so buttons within the page are
        // passed over even when their text matches. Without a page the answer is null.
        for (kit::Button *button : shell->window().findChildren<kit::Button *>()) {
            if (button->isVisible() && button->text() == text && page() != nullptr
                && !page()->isAncestorOf(button)) {
                return button;
            }
        }
        return nullptr;
    }

    // The dialog may come up some time after the click that asks for it, so its button is waited
    // for before it is pressed.
    void answerMessage(const QString &button)
    {
        ASSERT_TRUE(until([&] { return dialogButton(button) != nullptr; }));
        click(dialogButton(button));
    }

    // Empty until openPage() runs. The task becomes ready when the page closes, which tells a back
    // step that closed the page from one that just cleared the selection.
    std::optional<QCoro::Task<void>> opened;
};

TEST_F(AddedRulesTest, NewRuleComesFirstEditedRuleKeepsItsPlaceAndBothAreStored)
{
    seed({makeRule(QStringLiteral("a"), QStringLiteral("DOMAIN,a.com,DIRECT")),
        makeRule(QStringLiteral("b"), QStringLiteral("DOMAIN,b.com,DIRECT"))});
    openPage();
    ASSERT_EQ(page()->list()->count(), 2);
    EXPECT_EQ(row(0)->text()->text(), QStringLiteral("DOMAIN,a.com,DIRECT"));
    // Nothing has changed since entry, so there is nothing to reset yet.
    EXPECT_EQ(page()->resetButton(), nullptr);

    click(page()->addButton());
    ASSERT_TRUE(until([&] { return ruleDialog() != nullptr && ruleDialog()->isVisible(); }));
    QLineEdit *content = ruleDialog()->contentField()->editor();
    content->setFocus(Qt::TabFocusReason);
    // The type and target are left at the dialog's defaults, DOMAIN and DIRECT, so typing new.com
    // must store DOMAIN,new.com,DIRECT.
    QTest::keyClicks(content, QStringLiteral("new.com"));
    QTest::keyClick(content, Qt::Key_Return);
    settle();
    // Waits for both effects of the submit: the dialog gone and the list grown from two rows to
    // three.
    ASSERT_TRUE(until([&] { return ruleDialog() == nullptr && page()->list()->count() == 3; }));
    ASSERT_EQ(stored().size(), 3);
    EXPECT_EQ(stored().first().value, QStringLiteral("DOMAIN,new.com,DIRECT"));
    EXPECT_EQ(row(0)->text()->text(), QStringLiteral("DOMAIN,new.com,DIRECT"));
    EXPECT_NE(page()->resetButton(), nullptr) << "the list differs from the one at entry";

    // A tap on a row edits it in place.
    click(row(2)->card());
    ASSERT_TRUE(until([&] { return ruleDialog() != nullptr && ruleDialog()->isVisible(); }));
    EXPECT_EQ(ruleDialog()->contentField()->text(), QStringLiteral("b.com"));
    ruleDialog()->contentField()->setText(QStringLiteral("c.com"));
    click(ruleDialog()->confirmButton());
    ASSERT_TRUE(until([&] { return ruleDialog() == nullptr; }));
    // The new rule pushed a to index 1 and b to index 2. Its own id is not known here, so mid(1)
    // skips it and compares the other two, whose ids and order must survive the edit.
    EXPECT_EQ(storedIds().mid(1), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(stored().last().value, QStringLiteral("DOMAIN,c.com,DIRECT"));
    ASSERT_TRUE(
        until([&] { return row(2) != nullptr && row(2)->text()->text().contains(QStringLiteral("c.com")); }));

    // Written to the preference file with the configuration's next save.
    ASSERT_TRUE(until(
        [&] {
            // Opened afresh on each try, since the save may not have happened yet; a file that
            // can't be opened just counts as not written so far.
            QFile file(app.preferencesPath());
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("DOMAIN,c.com,DIRECT");
        },
        500));
}

TEST_F(AddedRulesTest, DraggingTheFirstOfThreeBelowTheLastGivesSecondThirdFirst)
{
    seed({makeRule(QStringLiteral("1"), QStringLiteral("DOMAIN,one,DIRECT")),
        makeRule(QStringLiteral("2"), QStringLiteral("DOMAIN,two,DIRECT")),
        makeRule(QStringLiteral("3"), QStringLiteral("DOMAIN,three,DIRECT"))});
    openPage();
    QWidget *card = row(0)->card();
    const QPoint start = card->rect().center();
    // Positions are in the coordinates of the card, which gets the whole gesture even when the
    // pointer is far outside it. The buttons argument is the state after the event: left held for
    // the press and the move, none for the release.
    auto send = [card](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(
            type, QPointF(at), QPointF(card->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(card, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A press becomes a drag after the hold delay. The test's clock is moved on by that much, so
    // no real time has to pass.
    app.clock.advance(kit::ReorderableList::kHoldDelay);
    ASSERT_TRUE(page()->list()->isDragging());
    // A point 20 pixels below the bottom edge of the last row, taken through global coordinates
    // into those of the first row's card, because the events are sent there.
    const QPoint belowLast = card->mapFromGlobal(row(2)->mapToGlobal(QPoint(10, row(2)->height() + 20)));
    send(QEvent::MouseMove, belowLast, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, belowLast, Qt::NoButton);
    settle();
    // Taking 1 out of 1, 2, 3 leaves 2, 3, and dropping it below the last row gives 2, 3, 1.
    EXPECT_EQ(storedIds(), (QStringList {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));
    EXPECT_EQ(ruleDialog(), nullptr) << "a drag is no tap";
    ASSERT_TRUE(until([&] { return row(2) != nullptr && row(2)->rule().id == QStringLiteral("1"); }));
}

// The replay button shows while the list differs from the one at entry: it
// goes after a reset and after a change undone by hand.
TEST_F(AddedRulesTest, ReplayFollowsChangesAndResetBringsTheEntryListBack)
{
    // Kept whole so that ids, values and order can be compared once the list has been restored.
    const QList<Rule> entry {makeRule(QStringLiteral("a"), QStringLiteral("DOMAIN,a.com,DIRECT")),
        makeRule(QStringLiteral("b"), QStringLiteral("DOMAIN,b.com,DIRECT"))};
    seed(entry);
    openPage();

    // Everything deleted: the empty state, and a way back.
    click(row(0)->checkBox());
    click(row(1)->checkBox());
    EXPECT_EQ(page()->selection().size(), 2);
    click(page()->deleteButton());
    answerMessage(QStringLiteral("Confirm"));
    ASSERT_TRUE(until([&] { return page()->emptyState()->isVisible(); }));
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(page()->selection().isEmpty());
    EXPECT_EQ(page()->emptyState()->label(), QStringLiteral("No Rule yet"));
    // The empty list still differs from the entry list, so the way back must be offered here too.
    ASSERT_NE(page()->resetButton(), nullptr);

    // Reset asks first; Cancel keeps the empty list.
    click(page()->resetButton());
    answerMessage(QStringLiteral("Cancel"));
    EXPECT_TRUE(stored().isEmpty());
    // Cancel left the button in place, so the same question can be asked again and confirmed this
    // time.
    click(page()->resetButton());
    answerMessage(QStringLiteral("Confirm"));
    ASSERT_TRUE(until([&] { return page()->list()->isVisible() && page()->list()->count() == 2; }));
    EXPECT_EQ(stored(), entry);
    // The list equals the entry list again, so the button goes.
    EXPECT_EQ(page()->resetButton(), nullptr);

    // A rule moved down and back up by hand.
    page()->reorder(0, 2);
    ASSERT_TRUE(until([&] { return page()->resetButton() != nullptr; }));
    // The first move turned a, b into b, a, with 2 standing for the place past the last row. This
    // one takes a from index 1 back to 0, which restores the entry order without a reset.
    page()->reorder(1, 0);
    ASSERT_TRUE(until([&] { return page()->resetButton() == nullptr && page()->addButton() != nullptr; }));
    EXPECT_EQ(stored(), entry);
}

TEST_F(AddedRulesTest, SelectAllTogglesAndBackOrCloseOnlyClearTheSelection)
{
    seed({makeRule(QStringLiteral("a"), QStringLiteral("DOMAIN,a.com,DIRECT")),
        makeRule(QStringLiteral("b"), QStringLiteral("DOMAIN,b.com,DIRECT")),
        makeRule(QStringLiteral("c"), QStringLiteral("DOMAIN,c.com,DIRECT"))});
    openPage();
    // Ticking one box puts the page's bar into its edit state, where select all and delete take
    // the place of the add button.
    click(row(1)->checkBox());
    ASSERT_TRUE(until([&] { return page()->selectAllButton() != nullptr; }));
    EXPECT_TRUE(row(1)->card()->isSelected());
    EXPECT_TRUE(page()->scaffold()->isEdit());
    EXPECT_EQ(page()->scaffold()->appBarState().editState->editCount, 1);
    EXPECT_EQ(static_cast<kit::Button *>(page()->selectAllButton())->text(), QStringLiteral("Select all"));
    EXPECT_NE(page()->deleteButton(), nullptr);
    EXPECT_EQ(page()->addButton(), nullptr);

    // A tap on a row still edits it; selecting goes by the box alone.
    click(row(0)->card());
    ASSERT_TRUE(until([&] { return ruleDialog() != nullptr; }));
    // Closes the dialog without saving, so what is checked next is that opening it left the
    // selection alone.
    kit::Navigator::closeRouteOf(ruleDialog());
    ASSERT_TRUE(until([&] { return ruleDialog() == nullptr; }));
    EXPECT_EQ(page()->selection(), QSet<QString> {QStringLiteral("b")});

    // One of three is selected, so the first press selects the rest and changes the button's text;
    // the second press, with all three selected, clears them.
    click(page()->selectAllButton());
    ASSERT_TRUE(until([&] { return page()->selection().size() == 3; }));
    EXPECT_EQ(
        static_cast<kit::Button *>(page()->selectAllButton())->text(), QStringLiteral("Cancel select all"));
    click(page()->selectAllButton());
    ASSERT_TRUE(until([&] { return page()->selection().isEmpty() && page()->addButton() != nullptr; }));
    EXPECT_FALSE(page()->scaffold()->isEdit());

    // Back with a selection clears it and stays; back again closes.
    click(row(2)->checkBox());
    ASSERT_TRUE(until([&] { return page()->scaffold()->isEdit(); }));
    kit::Navigator::of(page())->maybePop();
    settle();
    ASSERT_TRUE(until([&] { return page() != nullptr && page()->selection().isEmpty(); }));
    // The task is still pending, so the back step was used up by the selection and the page stayed
    // open.
    EXPECT_FALSE(opened->isReady());

    // So does the bar's close button.
    click(row(0)->checkBox());
    ASSERT_TRUE(until(
        [&] { return page()->scaffold()->leadingButton() != nullptr && page()->scaffold()->isEdit(); }));
    click(page()->scaffold()->leadingButton());
    ASSERT_TRUE(until([&] { return page()->selection().isEmpty(); }));
    EXPECT_FALSE(opened->isReady());

    // With nothing selected the same call now closes the page. The three rules are still stored
    // afterwards, since clearing a selection deletes nothing.
    kit::Navigator::of(page())->maybePop();
    ASSERT_TRUE(until([&] { return opened->isReady() && page() == nullptr; }));
    EXPECT_EQ(stored().size(), 3);
}

TEST_F(AddedRulesTest, EachOpeningStartsWithAnEmptySelectionOfItsOwn)
{
    seed({makeRule(QStringLiteral("a"), QStringLiteral("DOMAIN,a.com,DIRECT"))});
    openPage();
    // Read now because the page that knows it is gone when the map is checked.
    const QString firstKey = page()->selectionKey();
    click(row(0)->checkBox());
    ASSERT_EQ(page()->selection().size(), 1);
    // Closed with the rule still selected, so the entry in the map has to be removed by the
    // closing itself.
    kit::Navigator::closeRouteOf(page());
    ASSERT_TRUE(until([&] { return page() == nullptr; }));
    EXPECT_FALSE(app.state->appState().selectedItemsMap.contains(firstKey)) << "nothing left behind";

    openPage();
    EXPECT_NE(page()->selectionKey(), firstKey);
    EXPECT_TRUE(page()->selection().isEmpty());
    EXPECT_NE(page()->addButton(), nullptr);
}

// Pictures to look at: the rules with a selection, and the dialog over
// them with the options of an IP-CIDR rule, light and dark.
TEST_F(AddedRulesTest, Shots)
{
    seed({makeRule(QStringLiteral("1"), QStringLiteral("DOMAIN-SUFFIX,example.com,DIRECT")),
        makeRule(QStringLiteral("2"), QStringLiteral("IP-CIDR,10.0.0.0/8,REJECT,no-resolve")),
        makeRule(
            QStringLiteral("3"), QStringLiteral("PROCESS-NAME,very-long-process-name-of-a-tool.exe,Proxy")),
        makeRule(QStringLiteral("4"),
            QStringLiteral("AND,((DOMAIN-KEYWORD,tracker),(NETWORK,udp),(DST-PORT,443)),REJECT"))});
    for (const model::ThemeMode mode : {model::ThemeMode::light, model::ThemeMode::dark}) {
        editTheme([&](model::ThemeProps &theme) { theme.themeMode = mode; });
        const bool dark = mode == model::ThemeMode::dark;
        // The theme reaches the window by way of the state, so a picture taken before the scope
        // has it could show the old colours.
        ASSERT_TRUE(until([&] { return shell->themeScope().theme().dark() == dark; }));
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");

        openPage();
        click(row(1)->checkBox());
        click(row(3)->checkBox());
        ASSERT_TRUE(until([&] { return page()->scaffold()->isEdit() && row(3)->card()->isSelected(); }));
        settle();
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("rules-selection-") + suffix)
                .isEmpty());

        // With two rules selected this clears the selection and keeps the page; the second back()
        // below, with none selected, closes it.
        page()->back();
        ASSERT_TRUE(until([&] { return page()->addButton() != nullptr; }));
        click(row(1)->card());
        ASSERT_TRUE(until([&] { return ruleDialog() != nullptr && ruleDialog()->isVisible(); }));
        settle();
        EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("rules-dialog-") + suffix)
                         .isEmpty());
        click(ruleDialog()->targetDropdown()->arrowButton());
        ASSERT_TRUE(ruleDialog()->targetDropdown()->isOpen());
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("rules-dialog-targets-") + suffix)
                .isEmpty());
        // Undone from the top down: the menu, the dialog, then the page. The next round opens a
        // new page and must not find this one.
        ruleDialog()->targetDropdown()->closeMenu();
        kit::Navigator::closeRouteOf(ruleDialog());
        ASSERT_TRUE(until([&] { return ruleDialog() == nullptr; }));
        page()->back();
        ASSERT_TRUE(until([&] { return page() == nullptr; }));
        settle();
    }
}

} // namespace
} // namespace vantrel::ui::shell::test
