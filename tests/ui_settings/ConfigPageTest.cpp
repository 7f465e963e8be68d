// The basic configuration page and its port dialog in the running client,
// against the stand-in core.
#include "SettingsFixture.h"

#include "async/UncaughtError.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/navigation/FadeScaleEnterBox.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/kit/overlay/SheetRoutes.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/InputPages.h"
#include "ui/settings/ConfigItems.h"
#include "ui/settings/ConfigView.h"
#include "ui/settings/PortDialog.h"
#include "ui/shell/HomePage.h"

#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace vantrel::ui::settings::test {
namespace {

// Pairs an input with the message it must give, where nullopt means that the text is accepted.
struct CheckCase {
    const char *text;
    std::optional<const char *> error;
};

TEST(ConfigChecks, KeepAliveAndTestUrlTakeWhatTheirChecksName)
{
    // The check takes a whole decimal number with an optional sign and sets no lower bound, so 0
    // and -5 pass. A fraction or a hexadecimal form is not a number here, and an empty text has
    // its own message.
    const CheckCase keepAlive[] = {
        {"30", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"+7", std::nullopt},
        {"", "Interval cannot be empty"},
        {"x", "Interval must be a number"},
        {"1.5", "Interval must be a number"},
        {"0x10", "Interval must be a number"},
    };
    for (const CheckCase &test : keepAlive) {
        SCOPED_TRACE(test.text);
        const auto error = keepAliveIntervalError(QString::fromUtf8(test.text));
        EXPECT_EQ(error, test.error ? std::optional<QString>(QString::fromUtf8(*test.error)) : std::nullopt);
    }
    // The text must begin with http, https or ftp in lower case, followed by "://". A leading
    // blank, capitals or a single slash are enough to fail, while a host as short as "a" passes.
    const CheckCase testUrl[] = {
        {"https://www.gstatic.com/generate_204", std::nullopt},
        {"http://a", std::nullopt},
        {"ftp://a", std::nullopt},
        {"", "Test url cannot be empty"},
        {"HTTP://a", "Test url must be a url"},
        {"https:/a", "Test url must be a url"},
        {" http://a", "Test url must be a url"},
        {"file:///etc/passwd", "Test url must be a url"},
    };
    for (const CheckCase &test : testUrl) {
        SCOPED_TRACE(test.text);
        const auto error = testUrlError(QString::fromUtf8(test.text));
        EXPECT_EQ(error, test.error ? std::optional<QString>(QString::fromUtf8(*test.error)) : std::nullopt);
    }
}

// The texts of all five ports are given even though one field is judged, because the clash check
// compares it with the others.
struct PortCase {
    const char *name;
    // Mixed, HTTP, SOCKS, redirect, transparent proxy.
    std::array<const char *, 5> texts;
    // Index into texts of the field whose error is expected, from 0 to 4.
    qsizetype field;
    std::optional<const char *> error;
};

TEST(PortChecks, EachFieldFailsOnTheFirstCheckItMisses)
{
    // The checks run in the order empty, number, range, clash. With "7890", "80", "80" the SOCKS
    // field equals the HTTP one, yet its error is about the range. Zero means off for the four
    // extra ports and is therefore exempt from range and clash, but the mixed port may not be 0.
    const PortCase cases[] = {
        {"mixed 0 is out of range", {"0", "0", "0", "0", "0"}, 0,
            "Mixed Port must be between 1024 and 49151"},
        {"mixed 1023", {"1023", "0", "0", "0", "0"}, 0, "Mixed Port must be between 1024 and 49151"},
        {"mixed 1024", {"1024", "0", "0", "0", "0"}, 0, std::nullopt},
        {"mixed 49151", {"49151", "0", "0", "0", "0"}, 0, std::nullopt},
        {"mixed 49152", {"49152", "0", "0", "0", "0"}, 0, "Mixed Port must be between 1024 and 49151"},
        {"mixed -1", {"-1", "0", "0", "0", "0"}, 0, "Mixed Port must be between 1024 and 49151"},
        {"mixed empty", {"", "0", "0", "0", "0"}, 0, "Mixed Port cannot be empty"},
        {"mixed letters", {"abc", "0", "0", "0", "0"}, 0, "Mixed Port must be a number"},
        {"HTTP 0 is off", {"7890", "0", "0", "0", "0"}, 1, std::nullopt},
        {"two extra zeros never clash", {"7890", "0", "0", "0", "0"}, 2, std::nullopt},
        {"HTTP 80", {"7890", "80", "0", "0", "0"}, 1, "Port must be between 1024 and 49151"},
        {"SOCKS empty", {"7890", "0", "", "0", "0"}, 2, "Socks Port cannot be empty"},
        {"mixed against a hidden SOCKS", {"7890", "0", "7890", "0", "0"}, 0, "Please enter a different port"},
        {"a leading zero is the same port", {"07890", "0", "0", "0", "7890"}, 0,
            "Please enter a different port"},
        {"blanks around are the same port", {" 7891", "7891 ", "0", "0", "0"}, 1,
            "Please enter a different port"},
        {"the range comes before the clash", {"7890", "80", "80", "0", "0"}, 2,
            "Socks Port must be between 1024 and 49151"},
        {"a field that is no number clashes with nothing", {"7890", "abc", "0", "0", "0"}, 0, std::nullopt},
    };
    // The labels end up in the messages, which is why an HTTP port of 80 gives "Port must be
    // between 1024 and 49151" with no protocol named.
    const QString labels[] = {QStringLiteral("Mixed Port"), QStringLiteral("Port"),
        QStringLiteral("Socks Port"), QStringLiteral("Redir Port"), QStringLiteral("Tproxy Port")};
    for (const PortCase &test : cases) {
        SCOPED_TRACE(test.name);
        QList<PortFieldText> fields;
        for (qsizetype i = 0; i < 5; ++i) {
            // The flag is false for the mixed port and true for the four others, matching the
            // cases in which 0 fails for the first field and passes for the rest.
            fields << PortFieldText {labels[i], QString::fromUtf8(test.texts[i]), i > 0};
        }
        // Errors in the other fields do not count here: with "abc" in the HTTP field, the mixed
        // port 7890 is still fine.
        const auto error = portFieldError(fields, test.field);
        EXPECT_EQ(error, test.error ? std::optional<QString>(QString::fromUtf8(*test.error)) : std::nullopt);
    }
}

// The configuration page is opened as a side sheet over the home page, and its rows are found by
// their type. Dialogs come up on routes above it, so the tests follow the top route to learn what
// is open and patch() to learn what was stored.
class ConfigPageTest : public SettingsTest {
protected:
    ConfigView *showConfig()
    {
        auto *page = new ConfigView(*app.controller);
        async::detach(kit::showModalSideSheet(&shell->homePage(), page, 760));
        // Null means that another page, or none, is on top. The tests assert on this before they
        // use the page.
        return shownOnTop<ConfigView>() == page ? page : nullptr;
    }
    // The search goes by type alone, so it relies on the page having one row of each type.
    // findChild gives null if there is none.
    template <typename Row> Row *row(ConfigView &page) { return page.findChild<Row *>(); }
    void tapRow(ConfigView &page, SettingRow *row)
    {
        // A row further down the list may lie outside the visible part, so it is scrolled into
        // view before the click.
        page.findChild<QScrollArea *>()->ensureWidgetVisible(row);
        QTest::mouseClick(row->item()->tile(), Qt::LeftButton);
    }
    // Types into the field as a user does, replacing what it holds.
    static void typeInto(kit::OutlinedTextField *field, const QString &text)
    {
        // The editor is emptied first and then gets one key at a time, so checks that run while
        // typing also see the steps between. Typing "7890" passes through an empty text, "7", "78"
        // and "789", and the error read afterwards belongs to the final text.
        field->editor()->setFocus();
        field->editor()->selectAll();
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
        QTest::keyClicks(field->editor(), text);
    }
    // This refers to the current configuration, so a test that compares with an earlier state has
    // to take a copy before it acts.
    const model::ClashConfig &patch() const { return app.state->config().patchClashConfig; }
    PortDialog *openPorts(ConfigView &page)
    {
        tapRow(page, row<PortItem>(page));
        return shownOnTop<PortDialog>();
    }
    // Waits until the top route holds the configuration page again, which means that the dialogs
    // above it are gone. The page itself stays open.
    bool closed()
    {
        return until([&] { return topRoute() != nullptr && topRoute()->host()->findChild<ConfigView *>(); });
    }
};

TEST_F(ConfigPageTest, TheThirteenRowsShowTheirSettingsInOrder)
{
    resizeTo(1000);
    ConfigView *page = showConfig();
    ASSERT_NE(page, nullptr);
    const char *titles[] = {"LogLevel", "Tcp keep alive interval", "Test url", "Port", "Hosts", "IPv6",
        "AllowLan", "Unified delay", "Append System DNS", "Find process", "TCP concurrent",
        "Geo Low Memory Mode", "ExternalController"};
    // The count is asserted first, since the loop uses the row number as an index into the titles.
    ASSERT_EQ(page->rows().size(), std::ssize(titles));
    for (qsizetype i = 0; i < page->rows().size(); ++i) {
        EXPECT_EQ(page->rows()[i]->item()->title(), QString::fromUtf8(titles[i]));
    }
    EXPECT_EQ(row<LogLevelItem>(*page)->item()->tile()->subtitle(), QStringLiteral("error"));
    EXPECT_EQ(row<KeepAliveIntervalItem>(*page)->item()->tile()->subtitle(), QStringLiteral("30 Seconds"));
    EXPECT_EQ(row<PortItem>(*page)->item()->tile()->subtitle(), QStringLiteral("7990"));
    EXPECT_EQ(row<HostsItem>(*page)->item()->tile()->subtitle(), QStringLiteral("Add Hosts"));
    // Switches over enumerations: on exactly for always, memconservative and open.
    EXPECT_TRUE(std::get<kit::SwitchDelegate>(row<FindProcessItem>(*page)->item()->delegate()).value);
    EXPECT_TRUE(std::get<kit::SwitchDelegate>(row<GeodataLoaderItem>(*page)->item()->delegate()).value);
    EXPECT_FALSE(std::get<kit::SwitchDelegate>(row<ExternalControllerItem>(*page)->item()->delegate()).value);

    // The log level dialog names the levels; closing it writes nothing.
    tapRow(*page, row<LogLevelItem>(*page));
    auto *options = shownOnTop<kit::OptionsDialogView>();
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->rows().size(), 5);
    // The index counts rows from the top: error is at 3, and debug, picked further down, is at 0.
    EXPECT_EQ(options->selected(), std::optional<qsizetype>(3));
    navigator().pop();
    ASSERT_TRUE(closed());
    EXPECT_EQ(patch().logLevel, model::LogLevel::error);
    tapRow(*page, row<LogLevelItem>(*page));
    // Tapping the row again opens a new dialog, so the view is looked up again and the old pointer
    // is not reused.
    options = shownOnTop<kit::OptionsDialogView>();
    ASSERT_NE(options, nullptr);
    QTest::mouseClick(options->rows()[0], Qt::LeftButton);
    ASSERT_TRUE(until([&] { return patch().logLevel == model::LogLevel::debug; }));
    EXPECT_EQ(row<LogLevelItem>(*page)->item()->tile()->subtitle(), QStringLiteral("debug"));
}

TEST_F(ConfigPageTest, TheKeepAliveAndTestUrlDialogsWriteOnlyWhatTheirChecksTake)
{
    resizeTo(1000);
    ConfigView *page = showConfig();
    ASSERT_NE(page, nullptr);
    auto *keepAlive = row<KeepAliveIntervalItem>(*page);

    tapRow(*page, keepAlive);
    auto *dialog = shownOnTop<kit::InputDialog>();
    ASSERT_NE(dialog, nullptr);
    // Reset is offered only while the text differs from 30.
    EXPECT_FALSE(dialog->resetButton()->isVisible());
    typeInto(dialog->field(), QStringLiteral("x"));
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Interval must be a number"));
    EXPECT_TRUE(dialog->resetButton()->isVisible());
    // Submitting a text with an error must leave the same dialog open and the stored 30 untouched.
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    EXPECT_EQ(shownOnTop<kit::InputDialog>(), dialog);
    EXPECT_EQ(patch().keepAliveInterval, 30);
    typeInto(dialog->field(), QStringLiteral("-5"));
    EXPECT_EQ(dialog->field()->errorText(), std::nullopt);
    // The Return key submits just as the button does. The value -5 is stored as it is, since the
    // check has no lower bound.
    QTest::keyClick(dialog->field()->editor(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return patch().keepAliveInterval == -5; }));
    EXPECT_EQ(keepAlive->item()->tile()->subtitle(), QStringLiteral("-5 Seconds"));

    // Reset writes 30 even over invalid text.
    tapRow(*page, keepAlive);
    dialog = shownOnTop<kit::InputDialog>();
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog->field(), QStringLiteral("abc"));
    QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return patch().keepAliveInterval == 30; }));

    auto *testUrl = row<TestUrlItem>(*page);
    tapRow(*page, testUrl);
    dialog = shownOnTop<kit::InputDialog>();
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog->field(), QStringLiteral("HTTP://a"));
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Test url must be a url"));
    // This submit must be refused: the dialog has to stay open for the next text to be typed into
    // the same field.
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    typeInto(dialog->field(), QStringLiteral("ftp://a"));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // The test address is part of the application settings, not of the patch configuration that
    // holds the keep alive interval.
    ASSERT_TRUE(until([&] { return app.state->config().appSetting.testUrl == QStringLiteral("ftp://a"); }));
    EXPECT_EQ(testUrl->item()->tile()->subtitle(), QStringLiteral("ftp://a"));
}

TEST_F(ConfigPageTest, SwitchesReachTheRuntimeConfigurationAndHostsOpenAsAPage)
{
    resizeTo(1000);
    ConfigView *page = showConfig();
    ASSERT_NE(page, nullptr);
    // A copy, taken before the taps, from which the expected configuration is built. Comparing the
    // whole structure afterwards also shows that no other setting moved.
    const model::ClashConfig before = patch();
    tapRow(*page, row<FindProcessItem>(*page));
    // Two taps turn the external controller on and off again, so it must end as it began. That is
    // why it is absent from the expected changes and written as an empty address in the file
    // below.
    tapRow(*page, row<ExternalControllerItem>(*page));
    tapRow(*page, row<ExternalControllerItem>(*page));
    tapRow(*page, row<AllowLanItem>(*page));
    model::ClashConfig wanted = before;
    wanted.findProcessMode = model::FindProcessMode::off;
    wanted.allowLan = true;
    EXPECT_EQ(patch(), wanted);
    tapRow(*page, row<AppendSystemDNSItem>(*page));
    EXPECT_TRUE(app.state->config().networkProps.appendSystemDns);

    // The file is read after applyProfile has finished. Up to here the switches were checked in
    // the stored state, and from here on in what is written for the core.
    wait(app.controller->applyProfile(true));
    QFile file(app.state->runtimeConfigPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The mode may be written plain or in quotes, and either form passes.
    EXPECT_TRUE(written.contains("find-process-mode: off") || written.contains("find-process-mode: \"off\""))
        << written.toStdString();
    EXPECT_TRUE(written.contains("external-controller: \"\"")) << written.toStdString();

    // Hosts open as a full page even on a wide window.
    tapRow(*page, row<HostsItem>(*page));
    auto *hosts = shownOnTop<kit::MapInputPage>();
    ASSERT_NE(hosts, nullptr);
    EXPECT_EQ(topRoute()->kind(), kit::RouteKind::page);
}

TEST_F(ConfigPageTest, ThePortDialogChecksEveryFieldAndStoresAllFiveInOneWrite)
{
    resizeTo(1000);
    // The SOCKS port is stored before the dialog opens, so the dialog starts with 7890 in a field
    // that is still collapsed.
    app.state->root().configStates().patchClashConfigProvider().update([](const model::ClashConfig &current) {
        model::ClashConfig next = current;
        next.socksPort = 7890;
        return next;
    });
    ConfigView *page = showConfig();
    ASSERT_NE(page, nullptr);
    PortDialog *dialog = openPorts(*page);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isExpanded());
    EXPECT_FALSE(dialog->fields()[2]->isVisible());
    EXPECT_EQ(dialog->fields()[2]->text(), QStringLiteral("7890"));

    // The hidden SOCKS port makes the mixed port clash as soon as it is typed.
    typeInto(dialog->fields()[0], QStringLiteral("7890"));
    EXPECT_EQ(dialog->fields()[0]->errorText(), QStringLiteral("Please enter a different port"));
    // Submit checks the hidden fields too: it opens them on the one that fails and stores nothing.
    QTest::keyClick(dialog->fields()[0]->editor(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isExpanded());
    EXPECT_TRUE(dialog->expandIcon()->expand());
    // The clash shows on both sides: the mixed field reported it while typing, and the SOCKS field
    // gets the same message on submit.
    EXPECT_EQ(dialog->fields()[2]->errorText(), QStringLiteral("Please enter a different port"));
    // The fields open step by step, so the test waits for the full height before it types into
    // them.
    ASSERT_TRUE(
        until([&] { return dialog->fieldsBox()->shownHeight() == dialog->fieldsBox()->targetHeight(); }));
    EXPECT_EQ(patch().mixedPort, 7990);

    // Ports are compared as numbers, so "07890" is still 7890 and keeps the clash with the mixed
    // port.
    typeInto(dialog->fields()[2], QStringLiteral("07890"));
    EXPECT_EQ(dialog->fields()[2]->errorText(), QStringLiteral("Please enter a different port"));
    typeInto(dialog->fields()[2], QStringLiteral("abc"));
    // The dialog is collapsed again over an invalid field to show that a second submit opens it
    // once more, now for a text that is no number.
    QTest::mouseClick(dialog->moreButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isExpanded());
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isExpanded());
    EXPECT_EQ(dialog->fields()[2]->errorText(), QStringLiteral("Socks Port must be a number"));
    EXPECT_EQ(patch().socksPort, 7890);

    // Valid again and collapsed: one write carries all five, then the dialog closes.
    typeInto(dialog->fields()[2], QStringLiteral("0"));
    typeInto(dialog->fields()[1], QStringLiteral("8080"));
    QTest::mouseClick(dialog->moreButton(), Qt::LeftButton);
    // The submit below has to run with the extra fields hidden, to show that their values are
    // stored all the same.
    ASSERT_TRUE(until([&] { return !dialog->fields()[1]->isVisible(); }));
    int writes = 0;
    QObject counter;
    // Listening starts after the typing and right before the submit, so what is counted is the
    // write of the submit itself.
    app.state->root().configStates().patchClashConfigProvider().listen(
        &counter, [&writes](const model::ClashConfig *, const model::ClashConfig &) { ++writes; });
    const model::ClashConfig before = patch();
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    model::ClashConfig wanted = before;
    wanted.mixedPort = 7890;
    wanted.port = 8080;
    wanted.socksPort = 0;
    EXPECT_EQ(patch(), wanted);
    // Three ports changed, but listeners are told once, so they do not see a configuration with
    // just some of the new ports.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(row<PortItem>(*page)->item()->tile()->subtitle(), QStringLiteral("7890"));
}

TEST_F(ConfigPageTest, ThePortResetAsksFirstAndThenStores7890AndNoExtraPorts)
{
    resizeTo(1000);
    ConfigView *page = showConfig();
    ASSERT_NE(page, nullptr);
    // Two extra ports are set before the dialog opens, so the reset has something to clear. The
    // copy taken afterwards serves both the refusal and the confirmed reset.
    app.state->root().configStates().patchClashConfigProvider().update([](const model::ClashConfig &current) {
        model::ClashConfig next = current;
        next.port = 8080;
        next.tproxyPort = 9000;
        return next;
    });
    const model::ClashConfig before = patch();
    PortDialog *dialog = openPorts(*page);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
    // The port dialog is still open under the question, so the wait looks for the question's own
    // text and not for just any dialog.
    ASSERT_TRUE(until([&] { return !dialogTexts().filter(QStringLiteral("Make sure to reset")).isEmpty(); }));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("tip|Make sure to reset")));
    auto *question = shownOnTop<kit::CommonDialog>();
    ASSERT_NE(question, nullptr);
    // The first action declines. The same port dialog must be on top again, and the stored ports
    // must be unchanged.
    QTest::mouseClick(question->actions().first(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return shownOnTop<PortDialog>() == dialog; }));
    EXPECT_EQ(patch(), before);

    QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !dialogTexts().filter(QStringLiteral("Make sure to reset")).isEmpty(); }));
    question = shownOnTop<kit::CommonDialog>();
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->actions().last(), Qt::LeftButton);
    // The confirmed reset closes the question and the port dialog alike, without a click on
    // submit, since the configuration page must be on the top route again.
    ASSERT_TRUE(closed());
    model::ClashConfig wanted = before;
    // The mixed port goes from 7990 to 7890, and the 8080 and 9000 set above go to 0. The
    // remaining settings must equal the copy.
    wanted.mixedPort = 7890;
    wanted.port = 0;
    wanted.tproxyPort = 0;
    EXPECT_EQ(patch(), wanted);
    EXPECT_EQ(row<PortItem>(*page)->item()->tile()->subtitle(), QStringLiteral("7890"));
}

} // namespace
} // namespace vantrel::ui::settings::test
