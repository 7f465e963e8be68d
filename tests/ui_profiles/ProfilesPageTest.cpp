// The profiles page and its cards in the whole client: the empty state and
// the URL dialog, the sync-all run, the reorder sheet, the card's menu and
// the pictures of the page.
#include "ProfilesFixture.h"
#include "async/UncaughtError.h"
#include "ui/editor/CodeEditor.h"
#include "ui/editor/EditorPage.h"
#include "ui/editor/FindPanel.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/SwitcherBox.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/painted/Grid.h"
#include "ui/kit/states/NullStatus.h"
#include "ui/profiles/AddProfileView.h"
#include "ui/profiles/ProfileItem.h"
#include "ui/profiles/ProfileSync.h"
#include "ui/profiles/ProfilesView.h"
#include "ui/profiles/ReorderableProfilesSheet.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/StatusManager.h"
#include "util/MicroDateTime.h"
#include <QLabel>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace vantrel::ui::profiles::test {
namespace {

using namespace std::chrono_literals;
using vantrel::test::FakeAnswer;

// Flattens a menu into one list and indents the entries of a submenu by two spaces, so a single
// comparison covers labels, order and nesting: "More" is followed by "  Override".
QStringList menuLabels(const QList<kit::PopupMenuItemData> &items)
{
    QStringList labels;
    for (const auto &item : items) {
        labels << item.label;
        for (const auto &sub : item.subItems) {
            labels << QStringLiteral("  ") + sub.label;
        }
    }
    return labels;
}

TEST(ProfileTexts, UrlDialogChecksTheTextAsTyped)
{
    struct Case {
        const char *text;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"", QStringLiteral("cannot be empty")},
        {" http://x", QStringLiteral("must be a url")},
        {"example.com", QStringLiteral("must be a url")},
        {"HTTP://x", QStringLiteral("must be a url")},
        {"ftp://x", std::nullopt},
        {"https://example.com/sub?token=1", std::nullopt},
    };
    for (const Case &row : cases) {
        EXPECT_EQ(validateProfileUrl(QString::fromUtf8(row.text)), row.error) << row.text;
    }
}

// Both kinds of slash split the label and the part after the last one is suggested, extension
// included: a\b\work.yaml gives work.yaml. When that part is empty, as in "trailing/", or there is
// no label, the id is used instead. A label thus cannot bring a directory into the suggested name.
TEST(ProfileTexts, ExportSuggestsTheLastPathPartOfTheName)
{
    const auto named = [](std::optional<QString> label) {
        model::Profile profile;
        profile.id = QStringLiteral("1700000000000");
        profile.label = std::move(label);
        return profile;
    };
    EXPECT_EQ(exportFileName(named(QStringLiteral("home"))), QStringLiteral("home"));
    EXPECT_EQ(exportFileName(named(QStringLiteral("../../etc/passwd"))), QStringLiteral("passwd"));
    EXPECT_EQ(exportFileName(named(QStringLiteral("a\\b\\work.yaml"))), QStringLiteral("work.yaml"));
    EXPECT_EQ(exportFileName(named(QStringLiteral("trailing/"))), QStringLiteral("1700000000000"));
    EXPECT_EQ(exportFileName(named(std::nullopt)), QStringLiteral("1700000000000"));
}

TEST_F(ProfilesTest, EmptyListShowsTheEmptyStateAndAUrlAddedThroughTheDialogBecomesCurrent)
{
    seed({}, std::nullopt);
    openPage();
    ASSERT_TRUE(until([&] { return page()->emptyState()->isVisible(); }));
    EXPECT_EQ(page()->emptyState()->label(), QStringLiteral("No profile, Please add a profile"));
    // With no profiles the two buttons do not exist at all, so the accessors give null and there
    // is nothing to test for visibility.
    EXPECT_EQ(page()->syncButton(), nullptr);
    EXPECT_EQ(page()->sortButton(), nullptr);
    ASSERT_TRUE(page()->fab()->isVisible());

    click(page()->fab());
    ASSERT_TRUE(
        until([&] { return find<AddProfileView>() != nullptr && find<AddProfileView>()->isVisible(); }));
    EXPECT_EQ(find<kit::AdaptiveSheetScaffold>()->titleLabel()->text(), QStringLiteral("AddProfile"));
    find<AddProfileView>()->urlRow()->tap();
    ASSERT_TRUE(
        until([&] { return find<kit::InputDialog>() != nullptr && find<kit::InputDialog>()->isVisible(); }));
    kit::OutlinedTextField *field = find<kit::InputDialog>()->field();
    // The dialog's field takes several lines: the user types into its visible editor.
    QWidget *typed
        = field->lineEditor() != nullptr ? static_cast<QWidget *>(field->lineEditor()) : field->editor();
    // Types with the focus in the field and then takes it away, so the error is read as the user
    // sees it after leaving the field.
    typed->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(typed, QStringLiteral(" http://x"));
    typed->clearFocus();
    settle();
    EXPECT_EQ(field->errorText(), QStringLiteral("must be a url"));
    // Submitting does not close the dialog while the text is invalid, so the same dialog can be
    // used for the good URL below.
    click(find<kit::InputDialog>()->submitButton());
    ASSERT_NE(find<kit::InputDialog>(), nullptr) << "an invalid link never leaves the dialog";

    // Replaces the bad text as a whole; typing would have added to it.
    field->setText(app.server.url(QStringLiteral("/sub")));
    click(find<kit::InputDialog>()->submitButton());
    ASSERT_TRUE(until([&] { return stored().size() == 1; }, 100));
    // The client makes up the id, so it is read from the store for the checks that follow.
    const QString id = stored().first().id;
    // Nobody tapped the card: the first profile added becomes the current one by itself.
    EXPECT_EQ(app.state->config().currentProfileId, id);
    // The core got the new profile: its groups are those of the download.
    ASSERT_TRUE(until(
        [&] {
            // Two conditions are needed. The last setup must be for the new id, and the running
            // groups must hold the proxy "Sub", a name that comes from the fixture's default
            // answer. Together they show that the downloaded content reached the core, not just
            // that a profile was stored.
            const auto &last = app.state->lastSetupState();
            if (!last || last->profileId != id) {
                return false;
            }
            for (const model::Group &group : runTime().groupsProvider().value()) {
                for (const model::Proxy &proxy : group.all) {
                    if (proxy.name == QStringLiteral("Sub")) {
                        return true;
                    }
                }
            }
            return false;
        },
        100));
    ASSERT_TRUE(until([&] { return page()->items().size() == 1 && page()->syncButton() != nullptr; }));
}

TEST_F(ProfilesTest, SyncAllRunsEveryDownloadAtOnceAndReportsTheFailuresInListOrder)
{
    app.server.setHandler([](const QByteArray &head) {
        FakeAnswer answer = head.contains("/ok")
            ? FakeAnswer::text(app::test::validProfile(QStringLiteral("Sub")))
            : FakeAnswer::text("gone", 404);
        // Good and bad answers are held back alike, which keeps the downloads in flight long
        // enough to see the updating flags.
        answer.delay = async::Duration(1000);
        return answer;
    });
    // One profile for each case: a failure with a label, a success, a failure without a label, and
    // a file profile that has nothing to download.
    seed({subscription(QStringLiteral("1"), QStringLiteral("first"), QStringLiteral("/fail1")),
             subscription(QStringLiteral("2"), QStringLiteral("second"), QStringLiteral("/ok")),
             subscription(QStringLiteral("3"), std::nullopt, QStringLiteral("/fail3")),
             fileProfile(QStringLiteral("4"), QStringLiteral("local"))},
        QStringLiteral("2"));
    openPage();
    QStringList messages;
    // Takes the place of the message dialog and joins title and text with a bar, so the test reads
    // both from one string.
    app.state->setMessageHost(
        [&](const QString &title, const QString &text) { messages << title + u'|' + text; });

    click(page()->syncButton());
    // The three flags must be up at the same moment, which a run of one download after another
    // would not give.
    ASSERT_TRUE(until([&] {
        return storedProfile(QStringLiteral("1"))->isUpdating
            && storedProfile(QStringLiteral("2"))->isUpdating
            && storedProfile(QStringLiteral("3"))->isUpdating;
    }));
    // A file profile takes no part in the run and is never marked as updating.
    EXPECT_FALSE(storedProfile(QStringLiteral("4"))->isUpdating);
    ASSERT_TRUE(until([&] { return app.server.requests() == 3; })) << "all three downloads run side by side";
    settle();
    EXPECT_EQ(page()->item(QStringLiteral("1"))->menuBox(), nullptr) << "the spinner replaces the menu";

    ASSERT_TRUE(until([&] { return !messages.isEmpty(); }, 50));
    // The failures are gathered into a single message and not shown one by one.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("tip|first: ")));
    // Everything after the first bar is the text. It has one line per failure, in list order:
    // "first" by its label and "3" by its id, as it has no label. The profile that succeeded is
    // not mentioned.
    const QStringList lines = messages.first().section(u'|', 1).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("first: ")) && lines.at(0).endsWith(u' '));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("3: ")));
    // The flag must come down after failures too, or those cards would keep their spinner.
    for (const model::Profile &profile : stored()) {
        EXPECT_FALSE(profile.isUpdating) << profile.id.toStdString();
    }
    EXPECT_TRUE(storedProfile(QStringLiteral("2"))->lastUpdateDate.has_value());
    EXPECT_EQ(storedProfile(QStringLiteral("1"))->label, QStringLiteral("first"));
}

TEST_F(ProfilesTest, SyncAllLeavesAProfileDeletedOrRenamedDuringItsFailingDownloadAsTheUserLeftIt)
{
    // Both downloads fail, but late enough for the user's changes below to fall between request
    // and answer.
    app.server.setHandler([](const QByteArray &) {
        FakeAnswer answer = FakeAnswer::text("gone", 404);
        answer.delay = async::Duration(1000);
        return answer;
    });
    seed({subscription(QStringLiteral("1"), QStringLiteral("gone soon"), QStringLiteral("/a")),
             subscription(QStringLiteral("2"), QStringLiteral("old name"), QStringLiteral("/b"))},
        QStringLiteral("2"));
    openPage();
    QStringList messages;
    app.state->setMessageHost([&](const QString &, const QString &text) { messages << text; });
    click(page()->syncButton());
    // Both requests have to be out before the profiles change; otherwise the test would not meet
    // the case it is named for.
    ASSERT_TRUE(until([&] { return app.server.requests() == 2; }));
    wait(app.controller->deleteProfile(QStringLiteral("1")));
    app.state->root().configStates().profilesProvider().updateProfile(
        QStringLiteral("2"), [](model::Profile p) {
            p.label = QStringLiteral("new name");
            return p;
        });
    ASSERT_TRUE(until([&] { return !messages.isEmpty(); }, 50));
    // A failure that wrote back the profile as it was at the start would bring "1" back into the
    // list and "old name" back onto "2".
    EXPECT_EQ(storedIds(), QStringList {QStringLiteral("2")});
    EXPECT_EQ(storedProfile(QStringLiteral("2"))->label, QStringLiteral("new name"));
    // Clearing the flag is the one change the failure still has to make to the stored profile.
    EXPECT_FALSE(storedProfile(QStringLiteral("2"))->isUpdating);
}

TEST_F(ProfilesTest, SyncAllOverFileProfilesOnlyChangesNothing)
{
    seed({fileProfile(QStringLiteral("1"), QStringLiteral("a")),
             fileProfile(QStringLiteral("2"), std::nullopt)},
        QStringLiteral("1"));
    openPage();
    const QList<model::Profile> before = stored();
    QStringList messages;
    app.state->setMessageHost([&](const QString &, const QString &text) { messages << text; });
    // Waits for the whole run, so a message or a request would already have been seen when the
    // checks come.
    wait(page()->updateProfiles());
    settle();
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(app.server.requests(), 0);
}

TEST_F(ProfilesTest, ReorderSheetStoresOnlyOnTheCheckAndANarrowWindowHasOneColumn)
{
    seed({fileProfile(QStringLiteral("1"), QStringLiteral("one")),
             fileProfile(QStringLiteral("2"), QStringLiteral("two")),
             fileProfile(QStringLiteral("3"), QStringLiteral("three"))},
        QStringLiteral("1"));
    openPage();
    // Looks the sheet up on each call, since the test opens it twice and each opening makes a new
    // one.
    auto sheet = [&] { return find<ReorderableProfilesSheet>(); };

    // Closed another way: nothing stored.
    click(page()->sortButton());
    ASSERT_TRUE(until([&] { return sheet() != nullptr && sheet()->isVisible(); }));
    // Moves the first profile behind the last: 1, 2, 3 becomes 2, 3, 1, at first in the sheet
    // alone.
    sheet()->reorder(0, 3);
    EXPECT_EQ(sheet()->profiles().first().id, QStringLiteral("2"));
    kit::Navigator::of(sheet())->maybePop();
    ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
    // Leaving by back drops the sheet's order, and the stored one is still 1, 2, 3.
    EXPECT_EQ(storedIds(), (QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));

    click(page()->sortButton());
    ASSERT_TRUE(until([&] { return sheet() != nullptr && sheet()->isVisible(); }));
    sheet()->reorder(0, 3);
    click(sheet()->checkButton());
    ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
    EXPECT_EQ(storedIds(), (QStringList {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));
    // The page follows the store a little later, so its first card is polled and not read at once.
    ASSERT_TRUE(until([&] { return page()->items().first()->profile().id == QStringLiteral("2"); }));

    // The usual window must show several columns first, or reaching one column below would prove
    // nothing.
    ASSERT_GT(page()->grid()->crossAxisCount(), 1);
    resizeTo(270);
    ASSERT_TRUE(until([&] { return page()->grid()->crossAxisCount() == 1; }));
}

// The list can change under an open sheet (a subscription, the timed update, a sync): the
// check button gives only the order, to the profiles as they are then.
TEST_F(ProfilesTest, ReorderSheetKeepsWhatChangedWhileItWasOpen)
{
    seed({fileProfile(QStringLiteral("1"), QStringLiteral("one")),
             fileProfile(QStringLiteral("2"), QStringLiteral("two")),
             fileProfile(QStringLiteral("3"), QStringLiteral("three"))},
        QStringLiteral("1"));
    openPage();
    auto sheet = [&] { return find<ReorderableProfilesSheet>(); };
    click(page()->sortButton());
    ASSERT_TRUE(until([&] { return sheet() != nullptr && sheet()->isVisible(); }));
    // The sheet now holds the order 2, 3, 1, while the store changes underneath it.
    sheet()->reorder(0, 3);

    model::Profile updated = *storedProfile(QStringLiteral("3"));
    updated.label = QStringLiteral("three, updated");
    // A known id replaces the stored profile in its place; on the next line an unknown id goes to
    // the end of the list.
    app.controller->setProfile(updated);
    app.controller->setProfile(fileProfile(QStringLiteral("4"), QStringLiteral("four")));
    wait(app.controller->deleteProfile(QStringLiteral("2")));
    ASSERT_EQ(storedIds(), (QStringList {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}));

    click(sheet()->checkButton());
    ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
    // The sheet's order 2, 3, 1 is laid over what is stored now. Profile 2 is gone and must not
    // return, 3 and 1 follow the sheet, and 4, which the sheet never knew, comes last.
    EXPECT_EQ(storedIds(), (QStringList {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("4")}));
    // The label comes from the store and not from the copy the sheet took when it opened.
    EXPECT_EQ(storedProfile(QStringLiteral("3"))->label, QStringLiteral("three, updated"));
}

TEST_F(ProfilesTest, CardMenuPreviewDeleteAndCopyLink)
{
    seed({fileProfile(QStringLiteral("1700000000001"), std::nullopt),
             subscription(QStringLiteral("2"), QStringLiteral("remote"), QStringLiteral("/sub"))},
        QStringLiteral("2"));
    openPage();
    ProfileItem *file = page()->item(QStringLiteral("1700000000001"));
    ProfileItem *remote = page()->item(QStringLiteral("2"));
    ASSERT_NE(file, nullptr);
    // A file profile has no link, so its menu lacks both Sync and Copy link; the rest is the same
    // for both kinds.
    EXPECT_EQ(menuLabels(file->menuItems()),
        (QStringList {QStringLiteral("Edit"), QStringLiteral("Preview"), QStringLiteral("More"),
            QStringLiteral("  Override"), QStringLiteral("  Export file"), QStringLiteral("Delete")}));
    EXPECT_EQ(menuLabels(remote->menuItems()),
        (QStringList {QStringLiteral("Edit"), QStringLiteral("Preview"), QStringLiteral("Sync"),
            QStringLiteral("More"), QStringLiteral("  Override"), QStringLiteral("  Copy link"),
            QStringLiteral("  Export file"), QStringLiteral("Delete")}));
    EXPECT_TRUE(remote->card()->isSelected());
    EXPECT_FALSE(file->card()->isSelected());
    // Without a label the card shows the id.
    EXPECT_EQ(file->nameText()->text(), QStringLiteral("1700000000001"));

    // Tapping a card makes it current.
    click(file->card());
    ASSERT_TRUE(
        until([&] { return app.state->config().currentProfileId == QStringLiteral("1700000000001"); }));

    // Preview: a read-only editor titled with the id, showing the configuration.
    async::detach(file->preview());
    // The preview is found by its object name, afresh on each call, so that null tells when it has
    // closed.
    auto preview
        = [&] { return shell->window().findChild<editor::EditorPage *>(QStringLiteral("profilePreview")); };
    ASSERT_TRUE(until([&] { return preview() != nullptr && preview()->isVisible(); }));
    EXPECT_TRUE(preview()->readOnly());
    EXPECT_EQ(preview()->title(), QStringLiteral("1700000000001"));
    EXPECT_TRUE(preview()->text().contains(QStringLiteral("proxies:"))) << preview()->text().toStdString();
    kit::Navigator::of(preview())->maybePop();
    ASSERT_TRUE(until([&] { return preview() == nullptr; }));

    // A dismissed delete keeps the profile.
    async::detach(file->deleteProfile());
    answerMessage(QStringLiteral("Cancel"));
    EXPECT_EQ(storedIds().size(), 2);

    remote->copyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), app.server.url(QStringLiteral("/sub")));
    // The notice on the status card comes after the copy itself, hence the poll.
    ASSERT_TRUE(until([&] {
        auto *card = shell->statusManager().card();
        return card != nullptr && card->text() == QStringLiteral("Copy success");
    }));

    // Opened in a narrow window, the preview's find bar takes the narrow layout, and it follows
    // the window's width class while the preview stays open.
    resizeTo(270);
    ASSERT_TRUE(until([&] { return page() != nullptr && page()->isVisible(); }));
    // Asks the page for the card again: the resize may have rebuilt the cards, and `file` from
    // above could point to a deleted one.
    async::detach(page()->item(QStringLiteral("1700000000001"))->preview());
    ASSERT_TRUE(until([&] { return preview() != nullptr && preview()->isVisible(); }));
    EXPECT_TRUE(preview()->findPanel()->isMobile());
    // The preview covers the home page, so the window's width is followed by the run state.
    for (const int width : {1040, 270}) {
        // The preview was opened at 270, so going to 1040 and back crosses the limit in both
        // directions.
        shell->window().resize(width, 720);
        // Widths up to 600 count as mobile: 1040 gives false and 270 gives true.
        const bool mobile = width <= 600;
        // The run state changes first and the find bar after it, so waiting here tells a missed
        // width class from a bar that does not follow.
        ASSERT_TRUE(until([&] { return runTime().isMobileViewProvider().value() == mobile; }));
        ASSERT_NE(preview(), nullptr) << "the preview stays open over the rebuilt page area";
        EXPECT_TRUE(until([&] { return preview()->findPanel()->isMobile() == mobile; })) << width;
    }
    kit::Navigator::of(preview())->maybePop();
    ASSERT_TRUE(until([&] { return preview() == nullptr; }));
}

TEST_F(ProfilesTest, CardSyncFailureClearsOnlyTheFlagAndShowsTheError)
{
    app.server.setAnswer(FakeAnswer::text("gone", 404));
    seed({subscription(QStringLiteral("1"), QStringLiteral("remote"), QStringLiteral("/sub"))},
        QStringLiteral("1"));
    openPage();
    QStringList messages;
    app.state->setMessageHost([&](const QString &title, const QString &) { messages << title; });
    // Waits for the sync to end, so the message has been sent and the flag cleared by the time
    // they are checked.
    wait(page()->item(QStringLiteral("1"))->sync());
    EXPECT_EQ(messages, QStringList {QStringLiteral("tip")});
    EXPECT_FALSE(storedProfile(QStringLiteral("1"))->isUpdating);
    // The failed download must leave the user's label alone.
    EXPECT_EQ(storedProfile(QStringLiteral("1"))->label, QStringLiteral("remote"));
}

TEST_F(ProfilesTest, Shots)
{
    model::Profile current
        = subscription(QStringLiteral("1"), QStringLiteral("Home subscription"), QStringLiteral("/a"));
    model::SubscriptionInfo info;
    // A shift by 30 counts in GiB: 3 up and 12 down make 15 of 50 used. The LL is needed because 3
    // << 30 is 3,221,225,472 and does not fit a 32-bit signed int.
    info.upload = 3LL << 30;
    info.download = 12LL << 30;
    info.total = 50LL << 30;
    current.subscriptionInfo = info;
    // Two hours before the harness's clock, not the computer's, so the age on the card does not
    // depend on when the test runs.
    current.lastUpdateDate
        = util::MicroDateTime::fromLocal(app.clock.currentDateTime().toLocalTime().addSecs(-7200));
    model::Profile updating
        = subscription(QStringLiteral("2"), QStringLiteral("Travel"), QStringLiteral("/b"));
    // Set by hand with no download behind it, so the card shows its spinner in both pictures.
    updating.isUpdating = true;
    seed({current, updating, fileProfile(QStringLiteral("3"), QStringLiteral("Local file"))},
        QStringLiteral("1"));
    openPage();
    // The check runs once for each mode, after the theme has changed and before the picture is
    // saved, so a picture with missing cards does not pass unnoticed.
    shots(QStringLiteral("profiles-grid"), [&] { ASSERT_EQ(page()->items().size(), 3); });
}

} // namespace
} // namespace vantrel::ui::profiles::test
