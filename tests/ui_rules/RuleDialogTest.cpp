// The rule dialog on a bare navigator, driven by keys and clicks, and the
// two rule rows.
#include "async/AsyncTestSupport.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/controls/Dropdown.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/SettingCards.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/rules/AddOrEditRuleDialog.h"
#include "ui/rules/RuleItem.h"
#include "ui/rules/RuleStatusItem.h"
#include "ui_kit_navigation/NavigationTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace vantrel::ui::rules::test {
namespace {

using model::Rule;
using vantrel::test::finishAnimations;
using vantrel::test::NavigatorWindow;

// Opens the rule dialog in a small navigator window, drives it with key presses and clicks, and
// checks the rule it closes with; the tests at the end do the same for two row widgets without the
// dialog. open() creates the window and the dialog and keeps the pending task in shown, settle()
// lets routes open and close, and result() reads the task once it is ready. A task that is not
// ready means the dialog is still open, and an empty result means it was dismissed. Tests that
// open several dialogs drop the window and the task between cases.
class RuleDialogTest : public ::testing::Test {
protected:
    // Without a rule the dialog starts a new one; with a rule it edits that one. The window is
    // shown as the active one because the tests depend on keyboard focus.
    void open(std::optional<Rule> rule = std::nullopt)
    {
        window = std::make_unique<NavigatorWindow>(QSize(800, 640));
        window->scope->setReducedMotion(true);
        ASSERT_TRUE(window->showActive());
        dialog = new AddOrEditRuleDialog(std::move(rule));
        shown.emplace(kit::showCommonInputDialogAs<Rule>(window->home, dialog));
        settle();
        ASSERT_TRUE(dialog->isVisible());
    }

    // Events first, so that a route can start its animation, then the animations are finished,
    // then the events this posted are handled.
    void settle()
    {
        QCoreApplication::processEvents();
        finishAnimations(*window);
        QCoreApplication::processEvents();
    }

    // The open type list, or null.
    kit::OptionsDialogView *typeList() const { return window->findChild<kit::OptionsDialogView *>(); }

    // Picks a type from the list by pointer.
    void pickType(model::RuleAction action)
    {
        // The list is a route of its own over the dialog, so it can be found only after the click
        // has settled.
        QTest::mouseClick(dialog->typeButton(), Qt::LeftButton);
        settle();
        kit::OptionsDialogView *list = typeList();
        ASSERT_NE(list, nullptr);
        // Rows stand in the order of addedRuleActions(), so the index of the action is also the
        // index of its row. An action that is not offered gives -1 and fails before it is used as
        // an index.
        const auto index = addedRuleActions().indexOf(action);
        ASSERT_GE(index, 0);
        QWidget *row = list->rows().at(index);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        settle();
        // Picking a row closes the list by itself, with no button to confirm it.
        ASSERT_EQ(typeList(), nullptr);
    }

    // Goes through the editor by keys, as a user would, and removes the old text first. With an
    // empty text it just clears the field.
    void typeInto(kit::OutlinedTextField *field, const QString &text)
    {
        field->editor()->setFocus(Qt::TabFocusReason);
        field->editor()->selectAll();
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
        QTest::keyClicks(field->editor(), text);
    }

    // Call it after settle(), when the dialog should have closed; a dialog still open is reported
    // as a failure here.
    std::optional<Rule> result()
    {
        EXPECT_TRUE(shown->isReady());
        return async::testing::resultOf(*shown);
    }

    // Declared before the window and so destroyed after it, the same order in which the tests
    // reset the two by hand.
    std::optional<QCoro::Task<std::optional<Rule>>> shown;
    std::unique_ptr<NavigatorWindow> window;
    // Turns null by itself when the dialog is deleted along with its route or window.
    QPointer<AddOrEditRuleDialog> dialog;
};

TEST_F(RuleDialogTest, OffersThirtyTypesInOrder)
{
    const QList<model::RuleAction> &offered = addedRuleActions();
    ASSERT_EQ(offered.size(), 30);
    EXPECT_EQ(offered.first(), model::RuleAction::DOMAIN);
    EXPECT_EQ(offered.last(), model::RuleAction::NOT);
    // These three can't be picked for a new rule, but a rule that already has such a keyword keeps
    // it, as a later test checks.
    for (const auto left :
        {model::RuleAction::RULE_SET, model::RuleAction::SUB_RULE, model::RuleAction::MATCH}) {
        EXPECT_FALSE(offered.contains(left)) << model::enumQtText(left).toStdString();
    }
}

// A whole new rule by keyboard alone: the type from the list, the content,
// a typed target, both options, and Enter in the content field.
TEST_F(RuleDialogTest, NewRuleByKeyboardOnly)
{
    open();
    EXPECT_EQ(dialog->dialog()->titleLabel()->text(), QStringLiteral("Add rule"));
    EXPECT_EQ(dialog->typeButton()->text(), QStringLiteral("DOMAIN"));
    EXPECT_EQ(dialog->contentField()->text(), QString());
    EXPECT_EQ(dialog->targetDropdown()->text(), QStringLiteral("DIRECT"));
    EXPECT_EQ(dialog->targetDropdown()->width(), 200);
    // DOMAIN takes neither src nor no-resolve, so the row with those two cards stays hidden until
    // the type changes.
    EXPECT_FALSE(dialog->optionsRow()->isVisible());

    dialog->typeButton()->setFocus(Qt::TabFocusReason);
    // Most keys in this test go to whichever widget has the focus, so a wrong focus order makes it
    // fail.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    kit::OptionsDialogView *list = typeList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->dialog()->titleLabel()->text(), QStringLiteral("Rule name"));
    EXPECT_EQ(list->rows().size(), 30);
    EXPECT_EQ(list->selected(), std::optional<qsizetype>(0)) << "the current type is the checked one";
    // The first Down steps into the list at its first type; IP-CIDR is the
    // sixth.
    for (int i = 0; i < 6; ++i) {
        // The first press lands on index 0 and the other five move on to index 5, which is
        // IP-CIDR.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_EQ(typeList(), nullptr);
    EXPECT_EQ(dialog->typeButton()->text(), QStringLiteral("IP-CIDR"));
    // IP-CIDR takes options, so their row appears and its two cards join the Tab order after the
    // target.
    EXPECT_TRUE(dialog->optionsRow()->isVisible());

    QWidget *focus = QApplication::focusWidget();
    ASSERT_EQ(focus, dialog->typeButton()) << "the focus comes back from the list";
    QTest::keyClick(focus, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->contentField()->editor());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->targetDropdown()->field()->editor());
    // The target already holds DIRECT. Selecting it first makes the typed T replace it; otherwise
    // the two texts would run together.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("T"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // On a failure the message names the widget that did get the focus.
    ASSERT_EQ(QApplication::focusWidget(), dialog->sourceIpCard()->card())
        << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->accessibleName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog->noResolveCard()->card());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(dialog->src());
    EXPECT_TRUE(dialog->noResolve());
    EXPECT_TRUE(dialog->sourceIpCard()->card()->isSelected());

    // The focus is on the no-resolve card, where Space toggles. Enter has to be pressed in the
    // content field to submit, so the focus is put back there.
    dialog->contentField()->editor()->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    const std::optional<Rule> rule = result();
    ASSERT_TRUE(rule);
    // The parts are joined as type, content, target, then the options, with src before no-resolve.
    EXPECT_EQ(rule->value, QStringLiteral("IP-CIDR,c,T,src,no-resolve"));
    // 32 hex digits and 4 hyphens make 36 characters; with braces around them there would be 38.
    EXPECT_EQ(rule->id.size(), 36) << "a fresh UUID";
}

// The line the dialog closes with, for types with and without options.
TEST_F(RuleDialogTest, OptionsAreWrittenOnlyForTypesThatTakeThem)
{
    // The options to switch on, the type picked after that, and the line expected from both.
    struct Case {
        model::RuleAction action;
        bool src;
        bool noResolve;
        const char *line;
    };
    const Case cases[] = {
        {model::RuleAction::DOMAIN_SUFFIX, false, false, "DOMAIN-SUFFIX,c,DIRECT"},
        {model::RuleAction::IP_CIDR6, false, true, "IP-CIDR6,c,DIRECT,no-resolve"},
        {model::RuleAction::GEOIP, true, false, "GEOIP,c,DIRECT,src"},
        // Options set under IP-CIDR stay in the dialog but are not written
        // for DOMAIN.
        {model::RuleAction::DOMAIN, true, true, "DOMAIN,c,DIRECT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        open();
        // The option cards can be clicked only under a type that shows them, so the options are
        // set under IP-CIDR before the type of the case is picked.
        pickType(model::RuleAction::IP_CIDR);
        if (c.src) {
            QTest::mouseClick(dialog->sourceIpCard()->card(), Qt::LeftButton);
        }
        if (c.noResolve) {
            QTest::mouseClick(dialog->noResolveCard()->card(), Qt::LeftButton);
        }
        pickType(c.action);
        // The row follows the final type: shown for IP-CIDR6 and GEOIP, hidden for DOMAIN-SUFFIX
        // and DOMAIN, even though the last case has both options set.
        EXPECT_EQ(dialog->optionsRow()->isVisible(), model::hasParams(c.action));
        typeInto(dialog->contentField(), QStringLiteral("c"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        settle();
        const std::optional<Rule> rule = result();
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->value, QString::fromLatin1(c.line));
        // Both go before the next case, so that open() starts with no window or task left from
        // this one.
        window.reset();
        shown.reset();
    }
}

TEST_F(RuleDialogTest, EditingKeepsTheIdAndShowsTheParsedLine)
{
    open(Rule {QStringLiteral("rule-7"), QStringLiteral("IP-CIDR,10.0.0.0/8,Proxy,no-resolve")});
    EXPECT_EQ(dialog->dialog()->titleLabel()->text(), QStringLiteral("Edit rule"));
    EXPECT_EQ(dialog->typeButton()->text(), QStringLiteral("IP-CIDR"));
    EXPECT_EQ(dialog->contentField()->text(), QStringLiteral("10.0.0.0/8"));
    EXPECT_EQ(dialog->targetDropdown()->text(), QStringLiteral("Proxy"));
    EXPECT_TRUE(dialog->noResolveCard()->card()->isSelected());
    EXPECT_FALSE(dialog->sourceIpCard()->card()->isSelected());

    // The target comes from the list as well.
    QTest::mouseClick(dialog->targetDropdown()->arrowButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->targetDropdown()->isOpen());
    kit::DropdownMenu *menu = dialog->targetDropdown()->menu();
    EXPECT_LE(menu->height(), 250);
    // Items are painted by the menu and are not widgets, so the click goes to the menu at the
    // middle of the second item, which is REJECT.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(1).center().toPoint());
    EXPECT_EQ(dialog->targetDropdown()->text(), QStringLiteral("REJECT"));

    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    settle();
    const std::optional<Rule> rule = result();
    ASSERT_TRUE(rule);
    // Just the target differs from the rule that was opened. The id must stay, since it is what
    // ties the edited rule to its place in the list.
    EXPECT_EQ(
        *rule, (Rule {QStringLiteral("rule-7"), QStringLiteral("IP-CIDR,10.0.0.0/8,REJECT,no-resolve")}));
}

TEST_F(RuleDialogTest, EmptyFieldsKeepTheDialogOpenWithTheirErrors)
{
    open();
    // A new rule starts with DIRECT as its target, so it has to be emptied for both fields to fail
    // at once.
    dialog->targetDropdown()->setText(QString());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(shown->isReady());
    // One press reports both fields; the check does not stop at the first empty one.
    EXPECT_EQ(dialog->contentField()->errorText(),
        std::optional<QString>(QStringLiteral("Content cannot be empty")));
    EXPECT_EQ(dialog->targetDropdown()->field()->errorText(),
        std::optional<QString>(QStringLiteral("Rule target cannot be empty")));

    // Enter in the content field submits too, and still refuses.
    typeInto(dialog->contentField(), QString());
    QTest::keyClick(dialog->contentField()->editor(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(shown->isReady());
}

TEST_F(RuleDialogTest, DismissingTheTypeListKeepsTheTypeAndDismissingTheDialogReturnsNothing)
{
    open();
    // A type other than the default, so that a list that fell back to DOMAIN on Escape would be
    // noticed.
    pickType(model::RuleAction::GEOSITE);
    QTest::mouseClick(dialog->typeButton(), Qt::LeftButton);
    settle();
    ASSERT_NE(typeList(), nullptr);
    // The list is on top and takes this Escape alone: it closes, the type stays and the dialog's
    // task is still pending.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(typeList(), nullptr);
    EXPECT_EQ(dialog->typeButton()->text(), QStringLiteral("GEOSITE"));
    EXPECT_FALSE(shown->isReady());

    // With the list gone the next Escape reaches the dialog, which closes with no rule.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(result(), std::nullopt);
}

// Lines whose keyword the dialog does not offer keep it, and come back
// unchanged when only saved; a line that does not parse opens all the same.
TEST_F(RuleDialogTest, KeywordsItDoesNotOfferAreKeptAsWritten)
{
    // A stored line and the three parts the dialog should show for it.
    struct Case {
        const char *line;
        const char *keyword;
        const char *content;
        const char *target;
    };
    // The comma inside the brackets of SUB-RULE does not split its content. MATCH has no content,
    // so its second part is the target. The last line has an option under an unknown keyword.
    const Case cases[] = {
        {"PROCESS-UID,1000,DIRECT", "PROCESS-UID", "1000", "DIRECT"},
        {"RULE-SET,ads,REJECT", "RULE-SET", "ads", "REJECT"},
        {"SUB-RULE,(NETWORK,tcp),inner", "SUB-RULE", "(NETWORK,tcp)", "inner"},
        {"MATCH,Proxy", "MATCH", "", "Proxy"},
        {"FUTURE-TYPE,x,DIRECT,no-resolve", "FUTURE-TYPE", "x", "DIRECT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        open(Rule {QStringLiteral("kept"), QString::fromLatin1(c.line)});
        EXPECT_EQ(dialog->typeButton()->text(), QString::fromLatin1(c.keyword));
        EXPECT_EQ(dialog->contentField()->text(), QString::fromLatin1(c.content));
        EXPECT_EQ(dialog->targetDropdown()->text(), QString::fromLatin1(c.target));
        // Hidden for FUTURE-TYPE too, yet its no-resolve must still be there in the line that is
        // saved.
        EXPECT_FALSE(dialog->optionsRow()->isVisible());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        settle();
        const std::optional<Rule> rule = result();
        ASSERT_TRUE(rule);
        // MATCH,Proxy is accepted with an empty content field and comes back without an extra
        // comma, whereas DOMAIN with no content is refused.
        EXPECT_EQ(rule->value, QString::fromLatin1(c.line));
        window.reset();
        shown.reset();
    }

    // Nothing is checked in the list; picking a type replaces the keyword.
    open(Rule {QStringLiteral("kept"), QStringLiteral("PROCESS-UID,1000,DIRECT")});
    QTest::mouseClick(dialog->typeButton(), Qt::LeftButton);
    settle();
    ASSERT_NE(typeList(), nullptr);
    // PROCESS-UID is none of the offered types, so no row can be the current one.
    EXPECT_EQ(typeList()->selected(), std::nullopt);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(dialog->typeButton()->text(), QStringLiteral("PROCESS-UID"));
    // From here the offered type replaces the kept keyword, while the content 1000 and the target
    // DIRECT are carried over.
    pickType(model::RuleAction::UID);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    settle();
    const std::optional<Rule> picked = result();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->value, QStringLiteral("UID,1000,DIRECT"));
    window.reset();
    shown.reset();

    // A line without a second part: the keyword stays, the rest is asked for.
    open(Rule {QStringLiteral("broken"), QStringLiteral("garbage")});
    EXPECT_EQ(dialog->typeButton()->text(), QStringLiteral("garbage"));
    EXPECT_EQ(dialog->contentField()->text(), QString());
    EXPECT_EQ(dialog->targetDropdown()->text(), QString());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    settle();
    // Both fields are empty, so saving is refused just as for a new rule.
    EXPECT_FALSE(shown->isReady());
    typeInto(dialog->contentField(), QStringLiteral("c"));
    typeInto(dialog->targetDropdown()->field(), QStringLiteral("T"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    settle();
    const std::optional<Rule> filled = result();
    ASSERT_TRUE(filled);
    // The unknown keyword is written back in front of the typed parts, giving garbage,c,T under
    // the old id.
    EXPECT_EQ(*filled, (Rule {QStringLiteral("broken"), QStringLiteral("garbage,c,T")}));
}

// The two callbacks must not mix: the box reports the id for selecting, and a press elsewhere on
// the card hands over the whole rule for editing.
TEST(RuleRowsTest, RuleItemSelectsByItsBoxAndEditsByAPress)
{
    NavigatorWindow window(QSize(480, 200));
    QStringList selected;
    QList<Rule> edited;
    const Rule rule {QStringLiteral("r1"), QStringLiteral("DOMAIN-SUFFIX,example.com,DIRECT")};
    auto *item = new RuleItem(
        true, rule, [&](const QString &id) { selected << id; }, [&](const Rule &r) { edited << r; },
        window.home);
    // The row is placed by hand here, so that it has a size to be clicked in.
    item->setGeometry(0, 0, 480, 80);
    ASSERT_TRUE(window.showActive());
    EXPECT_TRUE(item->card()->isSelected());
    EXPECT_EQ(item->card()->radius(), 18);
    EXPECT_EQ(item->card()->type(), model::CommonCardType::filled);
    EXPECT_EQ(item->checkBox()->value(), std::optional<bool>(true));
    QTest::mouseClick(item->checkBox(), Qt::LeftButton);
    EXPECT_EQ(selected, QStringList {QStringLiteral("r1")});
    EXPECT_TRUE(edited.isEmpty());
    // Pressed near the left edge, at a point outside the box; the selection callback must not run
    // a second time.
    QTest::mouseClick(item->card(), Qt::LeftButton, {}, QPoint(20, item->card()->height() / 2));
    EXPECT_EQ(edited, QList<Rule> {rule});
    EXPECT_EQ(selected.size(), 1);
}

TEST(RuleRowsTest, RuleStatusItemReportsTheSwitchAndTheOppositeOnAPress)
{
    NavigatorWindow window(QSize(480, 200));
    QList<bool> reported;
    const Rule rule {QStringLiteral("r1"), QStringLiteral("GEOIP,CN,DIRECT,no-resolve")};
    auto *item = new RuleStatusItem(
        true, rule, [&](bool on) { reported << on; }, window.home);
    item->setGeometry(0, 0, 480, 80);
    ASSERT_TRUE(window.showActive());
    EXPECT_EQ(item->card()->radius(), 18);
    EXPECT_EQ(item->card()->type(), model::CommonCardType::filled);
    EXPECT_TRUE(item->toggle()->isChecked());
    // The switch starts on, so clicking it reports false.
    QTest::mouseClick(item->toggle(), Qt::LeftButton);
    EXPECT_EQ(reported, QList<bool> {false});
    // The press reports the opposite of where the switch stands now and not of the value the row
    // was built with: the click above turned it off, so this reports true.
    QTest::mouseClick(item->card(), Qt::LeftButton, {}, QPoint(20, item->card()->height() / 2));
    EXPECT_EQ(reported, (QList<bool> {false, true}));
}

} // namespace
} // namespace vantrel::ui::rules::test
