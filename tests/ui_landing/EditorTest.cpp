// The landing-proxy editor as the manager opens it: validation, what Save
// stores, the guard on leaving with changes, and the keyboard.
#include "LandingFixture.h"

#include "async/UncaughtError.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Dropdown.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/landing/LandingProxyEditorView.h"
#include "ui/landing/LandingProxyView.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace vantrel::ui::landing::test {

namespace {

using kit::OutlinedTextField;

// Replaces the whole text by key events, so the field's own filtering and validation run as they
// do for a user. The selection makes the first key overwrite the old text.
void typeInto(OutlinedTextField *field, const QString &text)
{
    field->editor()->selectAll();
    if (text.isEmpty()) {
        // An empty string would send no keys at all and leave the old text, so the selection is
        // deleted instead.
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field->editor(), text);
    }
}

// Matches a label's whole text, not a part of it.
bool textsOfDialogContain(QWidget *dialog, const QString &text)
{
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    return std::any_of(labels.begin(), labels.end(), [&](QLabel *label) { return label->text() == text; });
}

TEST_F(LandingTest, TheFormRefusesBadPortsAndEmptyServersAndStoresTrimmedFieldsWithThePasswordAsTyped)
{
    ASSERT_NE(open(), nullptr);
    LandingProxyEditorView *form = openAdd();
    ASSERT_NE(form, nullptr);

    // The range is tried just outside both ends: 0 is one below 1, and 65536 is one above 65535. A
    // null error means the port is accepted, and a leading zero is allowed.
    const struct {
        const char *port;
        const char *error;
    } ports[] = {
        {"0", "1 - 65535"},
        {"65536", "1 - 65535"},
        {"", "Port cannot be empty"},
        {"08080", nullptr},
    };
    // Each row types over the one before, so the last row also shows that a valid port clears the
    // error left by the empty one.
    for (const auto &row : ports) {
        SCOPED_TRACE(row.port);
        typeInto(form->portField(), QString::fromLatin1(row.port));
        if (row.error != nullptr) {
            EXPECT_EQ(form->portField()->errorText(), QString::fromLatin1(row.error)) << "shown while typing";
        } else {
            EXPECT_FALSE(form->portField()->errorText());
        }
    }
    typeInto(form->portField(), QStringLiteral("80a80"));
    EXPECT_EQ(form->portField()->text(), QStringLiteral("8080")) << "only digits can be typed";
    // The leading zero is put back so that the stored port further down, 8080, shows that the text
    // is saved as a number.
    typeInto(form->portField(), QStringLiteral("08080"));

    // The port is valid by now, so the empty server alone holds the save back.
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_EQ(form->hostField()->errorText(), QStringLiteral("Server address cannot be empty"));
    // That something does not happen cannot be polled for, so the event loop gets 20 ms in which a
    // wrong close would show.
    QTest::qWait(20);
    EXPECT_EQ(editor(), form) << "an invalid form stays open";

    typeInto(form->nameField(), QStringLiteral("  Office  "));
    typeInto(form->hostField(), QStringLiteral(" proxy.example.net "));
    typeInto(form->usernameField(), QStringLiteral(" alice "));
    typeInto(form->passwordField(), QStringLiteral(" pa ss "));
    form->schemeField()->setCurrentIndex(2);
    // Whole milliseconds are rounded down before scaling to microseconds, so this can only be at
    // or below the id made later.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    // Enter in the password saves.
    QTest::keyClick(form->passwordField()->editor(), Qt::Key_Return);
    // The file is read after the form has gone, so both the close and the write must be finished
    // before the fields are compared.
    ASSERT_TRUE(until([&] { return editor() == nullptr && onDisk().items.size() == 1; }));
    // The clock drops up to 999 microseconds, so one more millisecond is added. An id made at
    // 5000700 with the clock reading 5000 ms still fits under 5001000.
    const qint64 after = QDateTime::currentMSecsSinceEpoch() * 1000 + 1000;

    // This copy is held to the end of the test. The later edit does not touch it, so saved.id
    // stays the id from before the edit.
    const runtime::LandingProxyStore stored = service().loadStore(true);
    ASSERT_EQ(stored.items.size(), 1u);
    const runtime::LandingProxyItem &saved = stored.items[0];
    EXPECT_EQ(saved.name, QStringLiteral("Office"));
    EXPECT_EQ(saved.host, QStringLiteral("proxy.example.net"));
    EXPECT_EQ(saved.username, QStringLiteral("alice"));
    EXPECT_EQ(saved.password, QStringLiteral(" pa ss "));
    EXPECT_EQ(saved.scheme, QStringLiteral("https"));
    EXPECT_EQ(saved.port, 8080);
    EXPECT_GE(saved.id.toLongLong(), before) << "a new item's id is the time in microseconds";
    EXPECT_LE(saved.id.toLongLong(), after);

    // An edited item keeps its id, and an active one stays active.
    ASSERT_TRUE(until([&] { return manager()->cards().size() == 1; }));
    QTest::mouseClick(manager()->cards()[0]->toggleButton(), Qt::LeftButton);
    ASSERT_EQ(onDisk().activeId, saved.id);
    // The handler is called directly, without the card's menu, and detached so that the test can
    // go on to drive the editor it opens.
    async::detach(manager()->handleOpenEditor(service().loadStore(true).items[0]));
    ASSERT_TRUE(until([&] { return editor() != nullptr && editor()->isVisible(); }));
    EXPECT_EQ(editor()->passwordField()->text(), QStringLiteral(" pa ss "));
    typeInto(editor()->portField(), QStringLiteral("9090"));
    QTest::mouseClick(editor()->saveButton(), Qt::LeftButton);
    // The order of the two conditions matters little here, since the list keeps its one item
    // throughout and items[0] is there to read.
    ASSERT_TRUE(until([&] { return editor() == nullptr && onDisk().items[0].port == 9090; }));
    EXPECT_EQ(onDisk().items[0].id, saved.id);
    EXPECT_EQ(onDisk().activeId, saved.id);
}

TEST_F(LandingTest, LeavingAsksOnlyWhenSomethingChangedAndEachAnswerDoesWhatItSays)
{
    ASSERT_NE(open(), nullptr);
    // Goes through maybePop, which gives the editor's guard its chance to hold the route and ask.
    auto back = [this] { shell->navigator().maybePop(); };

    // Changed and changed back: clean, closes without a question.
    LandingProxyEditorView *form = openAdd();
    ASSERT_NE(form, nullptr);
    // Dirtiness is a comparison with the values the form opened with, not a record of edits: 1080
    // to 1081 is dirty, and back to 1080 is clean.
    typeInto(form->portField(), QStringLiteral("1081"));
    EXPECT_TRUE(form->isDirty());
    typeInto(form->portField(), QStringLiteral("1080"));
    EXPECT_FALSE(form->isDirty());
    back();
    ASSERT_TRUE(until([&] { return editor() == nullptr; }));
    EXPECT_FALSE(messageShown());

    // Dirty: the question, which a second back does not ask again; a
    // dismissed question keeps the editor.
    form = openAdd();
    ASSERT_NE(form, nullptr);
    typeInto(form->hostField(), QStringLiteral("proxy.example.net"));
    back();
    ASSERT_TRUE(until([&] { return messageShown(); }));
    auto *dialog = qobject_cast<kit::CommonDialog *>(
        qobject_cast<kit::CommonDialogRoute *>(shell->navigator().top())->content());
    ASSERT_NE(dialog, nullptr);
    QStringList buttons;
    for (auto *button : dialog->findChildren<kit::Button *>()) {
        buttons << button->text();
    }
    // The order is part of the check, because answerMessage picks the button by position: 0 is
    // Exit, 1 is Save.
    EXPECT_EQ(buttons, (QStringList {QStringLiteral("Exit"), QStringLiteral("Save")}));
    EXPECT_TRUE(textsOfDialogContain(dialog, QStringLiteral("Do you want to save the changes?")));
    const int routes = static_cast<int>(shell->navigator().routes().size());
    // The guard is called directly, because another maybePop would reach the message on top and
    // dismiss it. A second question would show as one more route.
    form->backGuard()->backRequested();
    QTest::qWait(20);
    EXPECT_EQ(shell->navigator().routes().size(), routes) << "a second back while asking is ignored";
    answerMessage(std::nullopt);
    ASSERT_TRUE(until([&] { return !messageShown(); }));
    QTest::qWait(20);
    EXPECT_EQ(editor(), form);

    // Save with a bad port stays open with its message.
    typeInto(form->portField(), QStringLiteral("0"));
    back();
    ASSERT_TRUE(until([&] { return messageShown(); }));
    answerMessage(true);
    ASSERT_TRUE(until([&] { return !messageShown(); }));
    QTest::qWait(20);
    EXPECT_EQ(editor(), form);
    EXPECT_EQ(form->portField()->errorText(), QStringLiteral("1 - 65535"));

    // Exit discards.
    back();
    ASSERT_TRUE(until([&] { return messageShown(); }));
    answerMessage(false);
    ASSERT_TRUE(until([&] { return editor() == nullptr; }));
    // Neither the refused Save nor Exit may have left anything in the file.
    EXPECT_TRUE(onDisk().items.empty());
    EXPECT_TRUE(manager()->cards().isEmpty());
}

TEST_F(LandingTest, TabWalksTheFieldsInOrderAndSpaceOpensTheProtocolList)
{
    ASSERT_NE(open(), nullptr);
    LandingProxyEditorView *form = openAdd();
    ASSERT_NE(form, nullptr);
    // Qt gives a widget keyboard focus only in an active window, so the test stops here if
    // activation fails.
    shell->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell->window()));
    form->nameField()->editor()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(until([&] { return form->nameField()->editor()->hasFocus(); }));
    // The text fields are listed by their inner editors, which hold the focus, while the dropdown
    // takes it itself.
    const QList<QWidget *> order {form->schemeField(), form->hostField()->editor(),
        form->portField()->editor(), form->usernameField()->editor(), form->passwordField()->editor()};
    for (QWidget *next : order) {
        // The key goes to whatever has the focus now, so one wrong stop also shifts the steps
        // after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    form->schemeField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->schemeField(), Qt::Key_Space);
    EXPECT_TRUE(form->schemeField()->isOpen());
    // These positions are what setCurrentIndex counts in the save test, where 2 picks https.
    EXPECT_EQ(form->schemeField()->items(),
        (QStringList {QStringLiteral("socks5"), QStringLiteral("http"), QStringLiteral("https")}));
    form->schemeField()->closeMenu();
}

} // namespace

} // namespace vantrel::ui::landing::test
