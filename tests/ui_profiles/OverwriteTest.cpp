// The override page of a profile in the whole client: the profile's own
// added rules, Reset, the script choice, the global rules it switches off,
// what leaving the page sets up, and its picture.
#include "ProfilesFixture.h"
#include "async/UncaughtError.h"
#include "ui/editor/EditorPage.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ReorderableList.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonPopupMenu.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/profiles/OverwriteSections.h"
#include "ui/profiles/OverwriteView.h"
#include "ui/profiles/ProfileItem.h"
#include "ui/profiles/ProfilesView.h"
#include "ui/rules/AddOrEditRuleDialog.h"
#include "ui/shell/MainWindow.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace vantrel::ui::profiles::test {
namespace {

// Sets the id and the rule text; the rest of the rule keeps its defaults.
model::Rule makeRule(const QString &id, const QString &value)
{
    return model::Rule {id, value};
}

class OverwriteTest : public ProfilesTest {
protected:
    OverwriteView *view() const { return find<OverwriteView>(); }
    // Needs the page to be open, as view() is not checked for null. The result itself can be null:
    // after Reset the script test polls until the standard content is back.
    StandardContent *standard() const { return view()->content()->standard(); }
    // Returns a copy, so a value taken before an action stays as it was and can be compared later.
    // The id is fixed because seedWithRules stores the profile under "1".
    model::Overwrite storedOverwrite() const { return storedProfile(QStringLiteral("1"))->overwrite; }
    QStringList storedRuleIds() const
    {
        QStringList ids;
        // The loop runs over a member of a temporary. Binding that member extends the life of the
        // whole returned Overwrite until the loop ends.
        for (const model::Rule &rule : storedOverwrite().standardOverwrite.addedRules) {
            ids << rule.id;
        }
        return ids;
    }

    // The seeded profile is also the current one, so applying the configuration uses its rules.
    void seedWithRules(const std::vector<model::Rule> &rules)
    {
        model::Profile profile = fileProfile(QStringLiteral("1"), QStringLiteral("local"));
        profile.overwrite.standardOverwrite.addedRules = rules;
        seed({profile}, QStringLiteral("1"));
    }

    void openOverride()
    {
        openPage();
        page()->item(QStringLiteral("1"))->openOverride();
        ASSERT_TRUE(until([&] { return view() != nullptr && view()->isVisible(); }));
        settle();
    }
};

TEST_F(OverwriteTest, NewRuleGoesFirstADragReordersAndResetRestoresTheOpeningRules)
{
    seedWithRules({makeRule(QStringLiteral("1"), QStringLiteral("DOMAIN,one,DIRECT")),
        makeRule(QStringLiteral("2"), QStringLiteral("DOMAIN,two,DIRECT")),
        makeRule(QStringLiteral("3"), QStringLiteral("DOMAIN,three,DIRECT"))});
    // Taken before the page opens, because Reset goes back to the state at opening and not to an
    // empty override.
    const model::Overwrite opening = storedOverwrite();
    openOverride();
    // There is no Reset button, not even a hidden one, while the override equals the one the page
    // opened with.
    EXPECT_EQ(view()->resetButton(), nullptr);
    EXPECT_EQ(view()->title()->description(),
        QStringLiteral(
            "Standard mode, override basic configuration, provide simple rule addition capability"));

    // The target index counts the places before the rule is taken out. Moving 0 to 3 in the list
    // 1, 2, 3 puts rule 1 behind the last one and gives 2, 3, 1.
    standard()->reorder(0, 3);
    EXPECT_EQ(storedRuleIds(), (QStringList {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));

    click(standard()->addButton());
    auto dialog = [&] { return find<rules::AddOrEditRuleDialog>(); };
    ASSERT_TRUE(until([&] { return dialog() != nullptr && dialog()->isVisible(); }));
    QLineEdit *content = dialog()->contentField()->editor();
    content->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(content, QStringLiteral("new.com"));
    QTest::keyClick(content, Qt::Key_Return);
    // Waits for both effects of Return: the dialog is gone and the fourth rule is stored.
    ASSERT_TRUE(until([&] { return dialog() == nullptr && storedRuleIds().size() == 4; }));
    // Only new.com was typed; the dialog adds DOMAIN in front and DIRECT behind. The new rule
    // stands before the three older ones.
    EXPECT_EQ(storedOverwrite().standardOverwrite.addedRules.front().value,
        QStringLiteral("DOMAIN,new.com,DIRECT"));
    ASSERT_TRUE(until([&] { return view()->resetButton() != nullptr; }));

    click(view()->resetButton());
    answerMessage(QStringLiteral("Confirm"));
    // One Reset undoes both the drag and the added rule, since the whole override is compared with
    // the opening one.
    EXPECT_EQ(storedOverwrite(), opening);
    ASSERT_TRUE(until([&] { return view()->resetButton() == nullptr; }));
}

TEST_F(OverwriteTest, ScriptChoiceTogglesOffAndResetAfterItBringsStandardBack)
{
    seedWithRules({makeRule(QStringLiteral("1"), QStringLiteral("DOMAIN,one,DIRECT"))});
    // Scripts belong to the whole client and not to the profile, so they are put into the
    // configuration state directly.
    app.state->root().configStates().scriptsProvider().set(
        {model::Script {
             QStringLiteral("s1"), QStringLiteral("first"), QStringLiteral("const main = (c) => c;")},
            model::Script {
                QStringLiteral("s2"), QStringLiteral("second"), QStringLiteral("const main = (c) => c;")}});
    const model::Overwrite opening = storedOverwrite();
    openOverride();

    click(view()->title()->scriptCard());
    ASSERT_TRUE(until([&] { return view()->content()->script() != nullptr; }));
    // Tapping the mode card stores the type at once, before a script is chosen.
    EXPECT_EQ(storedOverwrite().type, model::OverwriteType::script);
    ASSERT_TRUE(until([&] { return view()->content()->script()->rows().size() == 2; }));
    click(view()->content()->script()->rows().at(1));
    EXPECT_EQ(storedOverwrite().scriptOverwrite.scriptId, QStringLiteral("s2"));
    ASSERT_TRUE(until([&] { return view()->content()->script()->rows().size() == 2; }));
    // s2 is already chosen, so naming it again works as a switch and leaves no script: the id
    // becomes nullopt.
    view()->content()->script()->chooseScript(QStringLiteral("s2"));
    EXPECT_EQ(storedOverwrite().scriptOverwrite.scriptId, std::nullopt) << "the chosen one again clears it";
    view()->content()->script()->chooseScript(QStringLiteral("s1"));
    // The two modes keep their data side by side, so changing to a script does not touch the added
    // rules.
    EXPECT_EQ(storedOverwrite().standardOverwrite, opening.standardOverwrite) << "the rules stay";

    ASSERT_TRUE(until([&] { return view()->resetButton() != nullptr; }));
    click(view()->resetButton());
    answerMessage(QStringLiteral("Confirm"));
    EXPECT_EQ(storedOverwrite(), opening);
    // A non-null standard() shows that the page has swapped its content back, not just that the
    // stored type changed.
    ASSERT_TRUE(until([&] { return view()->resetButton() == nullptr && standard() != nullptr; }));

    // Opened in a window too narrow for both mode cards (opened there, as a user would), their
    // row scrolls sideways to the second.
    kit::Navigator::of(view())->maybePop();
    ASSERT_TRUE(until([&] { return view() == nullptr; }));
    resizeTo(270);
    openOverride();
    QScrollArea *row = view()->title()->modeRow();
    // The scroll range is known after the layout has run; a maximum of zero would mean that both
    // cards fit.
    ASSERT_TRUE(until([&] { return row->horizontalScrollBar()->maximum() > 0; }));
    auto scriptShown = [&] {
        // Maps the card into the viewport's coordinates, where contains() is true when the whole
        // card is visible and not just a part of it.
        const QRect script(view()->title()->scriptCard()->mapTo(row->viewport(), QPoint(0, 0)),
            view()->title()->scriptCard()->size());
        return row->viewport()->rect().contains(script);
    };
    EXPECT_FALSE(scriptShown()) << "the second card starts past the edge";
    row->horizontalScrollBar()->setValue(row->horizontalScrollBar()->maximum());
    EXPECT_TRUE(scriptShown()) << "the script card is brought into view";
}

// The mode row is as tall as its cards in the live theme: opened at a large text size, then set
// to a small one while open, its cards are never cut and leave no gap under them.
TEST_F(OverwriteTest, TheModeRowFollowsTheTextSize)
{
    seedWithRules({});
    editTheme([](model::ThemeProps &props) { props.textScale = {true, 1.4}; });
    openOverride();
    // Reads the size hint afresh at each poll, because the wanted height changes with the theme
    // while the page stays open.
    const auto fits = [&] {
        const QScrollArea *row = view()->title()->modeRow();
        const kit::CommonCard *card = view()->title()->standardCard();
        const int wanted = card->sizeHint().height();
        return row->height() == wanted && card->height() == wanted;
    };
    // Text for a failed check. It is streamed into the assertion, which evaluates it on failure,
    // so it reports the heights as they are after the wait.
    const auto heights = [&] {
        return std::to_string(view()->title()->modeRow()->height()) + " for cards of "
            + std::to_string(view()->title()->standardCard()->sizeHint().height());
    };
    EXPECT_TRUE(until(fits)) << "opened at 1.4: " << heights();
    // Shrinking while open is the harder direction: a row that kept its height from 1.4 would be
    // taller than its cards and fail.
    editTheme([](model::ThemeProps &props) { props.textScale = {true, 0.8}; });
    EXPECT_TRUE(until(fits)) << "changed to 0.8: " << heights();
}

TEST_F(OverwriteTest, GlobalRulesSwitchedOffKeepTheirOrderAndBackClearsASelectionFirst)
{
    seedWithRules({makeRule(QStringLiteral("1"), QStringLiteral("DOMAIN,one,DIRECT"))});
    app.state->root().configStates().rulesProvider().set(
        {makeRule(QStringLiteral("g1"), QStringLiteral("DOMAIN,a,DIRECT")),
            makeRule(QStringLiteral("g2"), QStringLiteral("DOMAIN,b,DIRECT")),
            makeRule(QStringLiteral("g3"), QStringLiteral("DOMAIN,c,DIRECT"))});
    openOverride();

    // Detached, because the test has to go on working in the page that this task opens.
    async::detach(standard()->openGlobalRules());
    auto globals = [&] { return find<EditGlobalAddedRules>(); };
    ASSERT_TRUE(until([&] { return globals() != nullptr && globals()->isVisible(); }));
    EXPECT_EQ(globals()->rows().size(), 3);
    globals()->toggle(QStringLiteral("g3"));
    globals()->toggle(QStringLiteral("g1"));
    // The ids are kept in the order in which they were switched off, g3 before g1, and not in the
    // order of the global list.
    EXPECT_EQ(storedOverwrite().standardOverwrite.disabledRuleIds,
        (QStringList {QStringLiteral("g3"), QStringLiteral("g1")}));
    // A second toggle switches g3 on again and takes out that id alone, so g1 stays.
    globals()->toggle(QStringLiteral("g3"));
    EXPECT_EQ(storedOverwrite().standardOverwrite.disabledRuleIds, QStringList {QStringLiteral("g1")});
    kit::Navigator::of(globals())->maybePop();
    ASSERT_TRUE(until([&] { return globals() == nullptr; }));

    standard()->toggleSelected(QStringLiteral("1"));
    // The first back is used up by clearing the selection. There is no change of page to wait for,
    // so settle() gives a wrongly closing page the time to vanish.
    kit::Navigator::of(view())->maybePop();
    settle();
    // An ASSERT, because standard() on the next line goes through view().
    ASSERT_NE(view(), nullptr);
    EXPECT_TRUE(standard()->selection().isEmpty());
    kit::Navigator::of(view())->maybePop();
    ASSERT_TRUE(until([&] { return view() == nullptr; }));
}

// Leaving the page sets the configuration up again only while the proxy
// runs, and only when what the core runs has changed.
TEST_F(OverwriteTest, LeavingAfterAChangeSetsUpAgainOnlyWhileRunning)
{
    seedWithRules({});
    // Sets up once in advance, so that the first pass has a setup state to compare with.
    wait(app.controller->applyProfile(true));
    // Stopped has to come first: the start time set in the running pass is not cleared again
    // inside the loop.
    for (const bool running : {false, true}) {
        if (running) {
            app.state->setStartTime(app.clock.currentDateTime());
        }
        const auto before = app.state->lastSetupState();
        openOverride();
        // Each pass has its own rule text, so the rule left by the stopped pass cannot make the
        // running one look applied.
        const QString value
            = running ? QStringLiteral("DOMAIN,run.com,DIRECT") : QStringLiteral("DOMAIN,stop.com,DIRECT");
        // Changes the stored profile while the page is open, so that leaving it is what has to
        // notice the difference.
        app.state->root().configStates().profilesProvider().updateProfile(
            QStringLiteral("1"), [&](model::Profile p) {
                p.overwrite.standardOverwrite.addedRules.insert(
                    p.overwrite.standardOverwrite.addedRules.begin(), makeRule(value, value));
                return p;
            });
        kit::Navigator::of(view())->maybePop();
        ASSERT_TRUE(until([&] { return view() == nullptr; }));
        // The new rule was put in front, so the first rule of the last setup tells whether it
        // arrived. No setup yet, or one without rules, counts as not applied.
        auto applied = [&] {
            const auto &last = app.state->lastSetupState();
            return last && !last->addedRules.empty() && last->addedRules.front().value == value;
        };
        if (running) {
            EXPECT_TRUE(until(applied, 200));
        } else {
            // Well past the setup debounce.
            for (int step = 0; step < 20; ++step) {
                // Twenty steps of 200 milliseconds make four seconds of virtual time. Settling
                // after each step lets the timers that have come due do their work before the
                // clock moves on.
                app.clock.advance(std::chrono::milliseconds(200));
                settle();
            }
            EXPECT_FALSE(applied());
            // That the rule is missing is not enough: the last setup state as a whole must be the
            // one from before the visit.
            EXPECT_EQ(app.state->lastSetupState(), before);
        }
    }
}

// The scripts page the override page links to opens the same editor as every other road, and
// its import from a URL fetches over the client's HTTP helper.
TEST_F(OverwriteTest, TheScriptEditorReachedFromTheOverridePageImportsAUrl)
{
    // Hands the HTTP helper to the shell before the page opens, so it is in place when the editor
    // is reached.
    shellFacilities.request = app.request.get();
    seedWithRules({});
    openOverride();
    click(view()->title()->scriptCard());
    ASSERT_TRUE(until([&] {
        ScriptContent *script = view()->content()->script();
        return script != nullptr && script->isVisible();
    }));
    click(view()->content()->script()->configureCard());
    // Declared outside the lambda, which fills it while polling, so the widget found last can be
    // used after the wait.
    editor::ScriptsView *scripts = nullptr;
    ASSERT_TRUE(until([&] {
        scripts = find<editor::ScriptsView>();
        return scripts != nullptr && scripts->isVisible();
    }));
    click(scripts->mainButton());
    // Hides the fixture's page() for the rest of this test: here the name means the editor.
    editor::EditorPage *page = nullptr;
    ASSERT_TRUE(until([&] {
        page = find<editor::EditorPage>();
        return page != nullptr && page->isVisible();
    }));

    // The comment inside the script is not ASCII, so the comparison at the end also covers the
    // decoding from UTF-8.
    const QByteArray body
        = QStringLiteral("const main = (config) => {\n  // 远程\n  return config;\n}\n").toUtf8();
    // Replaces the fixture's default answer, which is a profile and not a script.
    app.server.setAnswer(vantrel::test::FakeAnswer::text(body));
    // As the user asks for it: the page's menu, External fetch, Import from URL.
    click(page->findChild<QWidget *>(QStringLiteral("editorMore")));
    kit::CommonPopupMenu *menu = nullptr;
    ASSERT_TRUE(until([&] {
        menu = find<kit::CommonPopupMenu>();
        return menu != nullptr && menu->isVisible();
    }));
    const QList<kit::PopupMenuEntry *> entries = menu->items()->entries();
    // The entry is picked by position, so the count and the label are checked first; a changed
    // menu then fails here and not at some later click.
    ASSERT_EQ(entries.size(), 4);
    ASSERT_EQ(entries[3]->item().label, QStringLiteral("External fetch"));
    click(entries[3]);
    // The submenu belongs to the same popup and is ready without polling, because click() settles
    // before it returns.
    kit::PopupMenuItems *imports = menu->items()->subMenu();
    ASSERT_TRUE(imports != nullptr && imports->isVisible());
    ASSERT_EQ(imports->entries().first()->item().label, QStringLiteral("Import from URL"));
    click(imports->entries().first());
    kit::InputDialog *dialog = nullptr;
    ASSERT_TRUE(until([&] {
        dialog = find<kit::InputDialog>();
        return dialog != nullptr && dialog->isVisible();
    }));
    dialog->field()->setText(app.server.url(QStringLiteral("/script.js")));
    click(dialog->submitButton());
    // The text arrives after the dialog's submit, when the download is done, hence the poll.
    ASSERT_TRUE(until([&] { return page->text() == QString::fromUtf8(body); }));
    EXPECT_EQ(app.server.requests(), 1);
}

TEST_F(OverwriteTest, Shots)
{
    seedWithRules({makeRule(QStringLiteral("1"), QStringLiteral("DOMAIN-SUFFIX,example.com,DIRECT")),
        makeRule(QStringLiteral("2"), QStringLiteral("IP-CIDR,10.0.0.0/8,REJECT,no-resolve"))});
    openOverride();
    shots(QStringLiteral("profiles-override"), [] {});
}

} // namespace
} // namespace vantrel::ui::profiles::test
