// The edit form of a profile in the whole client: the fields, Save's three
// roads, the leave question, uploads, the file editor, and its picture.
#include "ProfilesFixture.h"
#include "async/UncaughtError.h"
#include "ui/editor/CodeEditor.h"
#include "ui/editor/EditorPage.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/profiles/EditProfileView.h"
#include "ui/profiles/ProfileItem.h"
#include "ui/profiles/ProfilesView.h"
#include "ui/shell/MainWindow.h"

#include <QLabel>
#include <QLineEdit>

namespace vantrel::ui::profiles::test {
namespace {

using vantrel::test::FakeAnswer;

// Update intervals are stored in microseconds, so a minute is 60,000,000. The LL suffix keeps
// products 64 bits wide: 90 * kMinute is 5,400,000,000, more than a 32-bit int holds.
constexpr qint64 kMinute = 60LL * 1000 * 1000;

class EditProfileTest : public ProfilesTest {
protected:
    // Searches the window anew on each call and gives null once the form is gone. The tests poll
    // that null to learn that it closed, so the pointer must not be kept across a save or a leave.
    EditProfileView *form() const { return find<EditProfileView>(); }

    // Goes through the card's own edit(). A failed ASSERT in here ends this helper but not the
    // calling test.
    void openForm(const QString &id)
    {
        openPage();
        page()->item(id)->edit();
        ASSERT_TRUE(until([&] { return form() != nullptr && form()->isVisible(); }));
        settle();
    }

    // The form over the page as the card opens it, with a picker that
    // picks these bytes in place of the system's file dialog.
    void openFormPicking(const QString &id, const QByteArray &bytes)
    {
        openPage();
        // The picker lambda keeps its own copy of the bytes because it runs later, when a test
        // calls upload(), and by then this function has returned.
        ProfilesContext context {*app.state, *app.controller, *layout, app.clock, {},
            [bytes]() { return pickedBytes(bytes); }, {}};
        // The id must have been seeded before: storedProfile gives nullopt for an unknown one, and
        // the dereference does not check for it.
        const model::Profile profile = *storedProfile(id);
        // Detached, because this helper has to return while the sheet is still open. The builder
        // holds copies of the context and the profile and so does not lean on the locals here.
        async::detach(kit::showExtend(page(), [context, profile](kit::SheetType type) -> QWidget * {
            return new kit::AdaptiveSheetScaffold(
                type, new EditProfileView(context, profile), QStringLiteral("EditProfile"));
        }));
        ASSERT_TRUE(until([&] { return form() != nullptr && form()->isVisible(); }));
        settle();
    }

    // Works with a form from openFormPicking, whose picker answers without a system dialog. The
    // picked bytes are then pending in the form; nothing is stored until the form is confirmed.
    void upload()
    {
        wait(form()->uploadProfileFile());
        ASSERT_TRUE(form()->hasPendingFile());
    }

    // Takes the bytes by value so that the coroutine's frame owns them, whenever it runs. It is
    // static, so the picker needs no pointer to the fixture.
    static QCoro::Task<std::optional<app::ImportPickers::PickedFile>> pickedBytes(QByteArray bytes)
    {
        co_return app::ImportPickers::PickedFile {QStringLiteral("picked.yaml"), std::move(bytes)};
    }
};

// The parser judges form and size, not sense: zero and negative numbers pass. The last number fits
// into 64 bits as minutes, but times 60,000,000 it comes to about 6e24 microseconds, far past the
// limit of about 9.2e18.
TEST(EditProfileTexts, IntervalIsAWholeNumberOfMinutes)
{
    EXPECT_EQ(parseIntervalMinutes(QStringLiteral("15")), 15);
    EXPECT_EQ(parseIntervalMinutes(QStringLiteral("0")), 0);
    EXPECT_EQ(parseIntervalMinutes(QStringLiteral("-5")), -5);
    EXPECT_EQ(parseIntervalMinutes(QStringLiteral("1.5")), std::nullopt);
    EXPECT_EQ(parseIntervalMinutes(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(parseIntervalMinutes(QStringLiteral("99999999999999999")), std::nullopt) << "would overflow";
}

// With the URL left alone, Save needs no download: the new name and interval are stored and the
// server sees no request.
TEST_F(EditProfileTest, IntervalShowsWholeMinutesAndANameChangeIsStoredAtOnce)
{
    model::Profile profile = subscription(QStringLiteral("1"), QStringLiteral("old"), QStringLiteral("/sub"));
    // This is 90 minutes and 30 seconds, or 5,430,000,000 microseconds. The field drops the odd
    // half minute and shows 90.
    profile.autoUpdateDuration = 90 * kMinute + 30 * 1000 * 1000;
    seed({profile}, QStringLiteral("1"));
    openForm(QStringLiteral("1"));
    EXPECT_EQ(form()->intervalField()->text(), QStringLiteral("90"));
    EXPECT_EQ(form()->urlField()->text(), profile.url);
    ASSERT_TRUE(until([&] { return form()->fileRow()->isVisible(); })) << "the file exists";

    form()->nameField()->setText(QStringLiteral("new"));
    form()->intervalField()->setText(QStringLiteral("15"));
    click(form()->saveButton());
    ASSERT_TRUE(until([&] { return form() == nullptr; }));
    EXPECT_EQ(storedProfile(QStringLiteral("1"))->label, QStringLiteral("new"));
    EXPECT_EQ(storedProfile(QStringLiteral("1"))->autoUpdateDuration, 15 * kMinute);
    EXPECT_EQ(app.server.requests(), 0);
}

// The form reports all bad fields in one go, and a field that is hidden no longer takes part in
// the check.
TEST_F(EditProfileTest, InvalidFieldsKeepTheFormAndAHiddenBadIntervalKeepsTheStoredOne)
{
    model::Profile profile
        = subscription(QStringLiteral("1"), QStringLiteral("name"), QStringLiteral("/sub"));
    profile.autoUpdateDuration = 30 * kMinute;
    seed({profile}, QStringLiteral("1"));
    openForm(QStringLiteral("1"));

    form()->nameField()->setText(QString());
    form()->urlField()->setText(QStringLiteral("HTTP://x"));
    form()->intervalField()->setText(QStringLiteral("soon"));
    // Waiting for the task itself, not for a click's effect, means the check has finished when the
    // error texts are read.
    wait(form()->handleConfirm());
    EXPECT_EQ(form()->nameField()->errorText(), QStringLiteral("Please input the profile name"));
    EXPECT_EQ(form()->urlField()->errorText(), QStringLiteral("Please input a valid profile URL"));
    EXPECT_EQ(
        form()->intervalField()->errorText(), QStringLiteral("Please input a valid interval time format"));
    // Compares the whole profile, so a partly applied save would show up as well.
    EXPECT_EQ(stored().first(), profile);

    form()->nameField()->setText(QStringLiteral("name"));
    form()->urlField()->setText(profile.url);
    // The interval field still holds "soon" at this point. Hiding it lets the save through, and
    // the stored 30 minutes must survive instead of being replaced by a value parsed from that
    // text.
    form()->setAutoUpdate(false);
    EXPECT_FALSE(form()->intervalField()->isVisible());
    wait(form()->handleConfirm());
    ASSERT_TRUE(until([&] { return form() == nullptr; }));
    EXPECT_FALSE(storedProfile(QStringLiteral("1"))->autoUpdate);
    EXPECT_EQ(storedProfile(QStringLiteral("1"))->autoUpdateDuration, 30 * kMinute);
}

TEST_F(EditProfileTest, AChangedUrlIsStoredOnlyAfterAGoodDownload)
{
    // The answer depends on the path in the request head: a head with /good gets a valid profile,
    // anything else a 404.
    app.server.setHandler([](const QByteArray &head) {
        return head.contains("/good") ? FakeAnswer::text(app::test::validProfile(QStringLiteral("Fresh")))
                                      : FakeAnswer::text("gone", 404);
    });
    const model::Profile profile
        = subscription(QStringLiteral("1"), QStringLiteral("sub"), QStringLiteral("/old"));
    seed({profile}, QStringLiteral("1"));

    // A failed download leaves the old values.
    openForm(QStringLiteral("1"));
    form()->urlField()->setText(app.server.url(QStringLiteral("/bad")));
    form()->nameField()->setText(QStringLiteral("renamed"));
    click(form()->saveButton());
    ASSERT_TRUE(until([&] { return form() == nullptr; })) << "the form closes at once";
    // The form has closed, but that does not mean the new URL was accepted: the old one must still
    // be stored here.
    EXPECT_EQ(storedProfile(QStringLiteral("1"))->url, profile.url);
    ASSERT_TRUE(until([&] { return app.server.requests() == 1; }, 100));
    settle();
    // URL and name stand or fall together. The name "renamed" was valid by itself, yet it is
    // dropped with the URL whose download failed.
    EXPECT_EQ(storedProfile(QStringLiteral("1"))->url, profile.url);
    EXPECT_EQ(storedProfile(QStringLiteral("1"))->label, QStringLiteral("sub"));

    // The profiles page is still open, so the card is used directly. The form starts from the
    // stored values again, which is why both fields are typed a second time.
    page()->item(QStringLiteral("1"))->edit();
    ASSERT_TRUE(until([&] { return form() != nullptr && form()->isVisible(); }));
    form()->urlField()->setText(app.server.url(QStringLiteral("/good")));
    form()->nameField()->setText(QStringLiteral("renamed"));
    click(form()->saveButton());
    // The stored URL changes once the download has succeeded, so it serves as the signal that the
    // name and the update date can be read.
    ASSERT_TRUE(until(
        [&] { return storedProfile(QStringLiteral("1"))->url.endsWith(QStringLiteral("/good")); }, 100));
    EXPECT_EQ(storedProfile(QStringLiteral("1"))->label, QStringLiteral("renamed"));
    EXPECT_TRUE(storedProfile(QStringLiteral("1"))->lastUpdateDate.has_value());
}

TEST_F(EditProfileTest, UploadThenLeaveAsksAboutTheFileAndCancelDropsIt)
{
    seed({fileProfile(QStringLiteral("1"), QStringLiteral("local"))}, QStringLiteral("1"));
    openFormPicking(QStringLiteral("1"), app::test::validProfile(QStringLiteral("Uploaded")));
    // A file profile has no URL to edit, and the form then has no such field at all: the accessor
    // gives null.
    EXPECT_EQ(form()->urlField(), nullptr);
    ASSERT_TRUE(until([&] { return form()->fileRow()->isVisible(); }));
    const model::Profile before = stored().first();
    upload();
    // The file row now describes the pending bytes, not the file on disk.
    EXPECT_EQ(form()->fileInfo()->size, app::test::validProfile(QStringLiteral("Uploaded")).size());

    // Leaves as the back action does. The pending upload holds the form open until the question is
    // answered.
    kit::Navigator::of(form())->maybePop();
    ASSERT_TRUE(until([&] {
        return shownLabel(QStringLiteral("The file has been modified. Do you want to save the changes?"))
            != nullptr;
    }));
    EXPECT_NE(form(), nullptr);
    // Cancel here means leaving without saving, not staying in the form: the form closes and the
    // upload is lost.
    answerMessage(QStringLiteral("Cancel"));
    ASSERT_TRUE(until([&] { return form() == nullptr; }));
    EXPECT_EQ(stored().first(), before);
}

TEST_F(EditProfileTest, ARejectedUploadAsksAboutAutoUpdateThenKeepsTheFormAndStoresNothing)
{
    seed({subscription(QStringLiteral("1"), QStringLiteral("sub"), QStringLiteral("/sub"))},
        QStringLiteral("1"));
    // The bracket and the brace are never closed, so this is not valid YAML and the upload must be
    // refused on confirm.
    openFormPicking(QStringLiteral("1"), "proxies: [unclosed\n  - {");
    const model::Profile before = stored().first();
    upload();
    // Detached, since the task pauses at the question; waiting for it here would never reach the
    // line that answers.
    async::detach(form()->handleConfirm());
    ASSERT_TRUE(until([&] {
        return shownLabel(
                   QStringLiteral("The profile has been modified. Do you want to disable auto update?"))
            != nullptr;
    }));
    answerMessage(QStringLiteral("Confirm"));
    ASSERT_TRUE(until([&] { return !runTime().loadingProvider().value(); }, 100));
    settle();
    ASSERT_NE(form(), nullptr);
    EXPECT_TRUE(form()->isVisible());
    // Confirm was the answer to disabling auto update, but that choice is not stored either when
    // the file is refused.
    EXPECT_EQ(stored().first(), before);
}

TEST_F(EditProfileTest, FileEditorClosesOnlyForAcceptedText)
{
    seed({fileProfile(QStringLiteral("1"), QStringLiteral("local"))}, QStringLiteral("1"));
    openForm(QStringLiteral("1"));
    async::detach(form()->editProfileFile());
    // Found by object name on each call, because the page is gone after an accepted save and a
    // kept pointer would dangle.
    auto editorPage = [&] {
        return shell->window().findChild<editor::EditorPage *>(QStringLiteral("profileFileEditor"));
    };
    ASSERT_TRUE(until([&] { return editorPage() != nullptr && editorPage()->isVisible(); }));
    EXPECT_EQ(editorPage()->text(), QString::fromUtf8(app::test::validProfile()));

    editorPage()->editor()->setText(QStringLiteral("proxies: [unclosed\n  - {"));
    click(editorPage()->saveButton());
    ASSERT_TRUE(until([&] { return dialogButton(QStringLiteral("Confirm")) != nullptr; }, 10));
    answerMessage(QStringLiteral("Confirm"));
    EXPECT_NE(editorPage(), nullptr) << "a rejected text keeps the editor";
    // The refused text must not reach the form as a pending file.
    EXPECT_FALSE(form()->hasPendingFile());

    const QString edited = QString::fromUtf8(app::test::validProfile(QStringLiteral("Edited")));
    editorPage()->editor()->setText(edited);
    click(editorPage()->saveButton());
    ASSERT_TRUE(until([&] { return editorPage() == nullptr; }, 10));
    // Polled apart from the editor's closing, as the form may take over the text a little later.
    ASSERT_TRUE(until([&] { return form()->hasPendingFile(); }));
    // The size counts UTF-8 bytes, not characters.
    EXPECT_EQ(form()->fileInfo()->size, edited.toUtf8().size());
}

TEST_F(EditProfileTest, Shots)
{
    seed({subscription(QStringLiteral("1"), QStringLiteral("Home subscription"), QStringLiteral("/sub"))},
        QStringLiteral("1"));
    openForm(QStringLiteral("1"));
    // The file row can appear after the form itself, and the picture should include it.
    ASSERT_TRUE(until([&] { return form()->fileRow()->isVisible(); }));
    shots(QStringLiteral("profiles-edit"), [] {});
}

} // namespace
} // namespace vantrel::ui::profiles::test
