// The application settings page and the resources page in the running
// client, against the stand-in core.
#include "SettingsFixture.h"

#include "../corelink/CoreLinkFixture.h"
#include "async/UncaughtError.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/settings/ApplicationSettingView.h"
#include "ui/settings/GeoDataListItem.h"
#include "ui/settings/ResourcesView.h"
#include "ui/settings/UpdateGeoUrlFormDialog.h"
#include "ui/shell/HomePage.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QTest>

namespace vantrel::ui::settings::test {
namespace {

// Ties a row's two texts to the setting behind it. The pointer to member lets one loop read and
// flip whichever setting the row stands for, without a branch per switch.
struct SwitchRow {
    const char *title;
    const char *description;
    bool model::AppSettingProps::*field;
};

// The order here is the order of the rows on the page: the test pairs both by index, so a switch
// added to the page needs its entry at the same position.
const SwitchRow kSwitchRows[] = {
    {"Minimize on exit", "Modify the default system exit event", &model::AppSettingProps::minimizeOnExit},
    {"Auto launch", "Follow the system self startup", &model::AppSettingProps::autoLaunch},
    {"SilentLaunch", "Start in the background", &model::AppSettingProps::silentLaunch},
    {"AutoRun", "Auto run when the application is opened", &model::AppSettingProps::autoRun},
    {"Tab animation", "Effective only in mobile view", &model::AppSettingProps::isAnimateToPage},
    {"Logcat", "Disabling will hide the log entry", &model::AppSettingProps::openLogs},
    {"Auto close connections", "Auto close connections after change node",
        &model::AppSettingProps::closeConnections},
    {"Only statistics proxy", "When turned on, only statistics proxy traffic",
        &model::AppSettingProps::onlyStatisticsProxy},
    {"Auto check updates", "Auto check for updates when the app starts",
        &model::AppSettingProps::autoCheckUpdate},
};

class PagesTest : public SettingsTest {
protected:
    // Returns null unless the page just built is the one on top, so a caller's null check also
    // catches an older page of the same type still lying there. The result of the sheet is
    // detached because the test goes on while the sheet is open.
    template <typename Page> Page *showPage()
    {
        auto *page = new Page(*app.controller);
        async::detach(kit::showModalSideSheet(&shell->homePage(), page, 720));
        return shownOnTop<Page>() == page ? page : nullptr;
    }
    // A reference into the live configuration, so each call reads the present addresses. A test
    // that needs the earlier ones has to copy them before it changes anything.
    const model::GeoXUrl &geoUrls() const { return app.state->config().patchClashConfig.geoXUrl; }
    // The address dialog of a row, opened by its Edit chip.
    UpdateGeoUrlFormDialog *editAddress(GeoDataListItem &row)
    {
        QTest::mouseClick(row.editChip(), Qt::LeftButton);
        return shownOnTop<UpdateGeoUrlFormDialog>();
    }
};

TEST_F(PagesTest, TheApplicationPageShowsNineSwitchesAndEachChangesOnlyItsSetting)
{
    ApplicationSettingView *page = showPage<ApplicationSettingView>();
    ASSERT_NE(page, nullptr);
    // Has to stop the test on a mismatch, as the loop runs over the page's rows and would index
    // past the table if the page had more.
    ASSERT_EQ(page->rows().size(), std::size(kSwitchRows));
    for (qsizetype i = 0; i < page->rows().size(); ++i) {
        const SwitchRow &expected = kSwitchRows[i];
        kit::ListItem *row = page->rows()[i];
        SCOPED_TRACE(expected.title);
        EXPECT_EQ(row->title(), QString::fromUtf8(expected.title));
        EXPECT_EQ(row->tile()->subtitle(), QString::fromUtf8(expected.description));

        // The whole group of settings is copied and one field flipped, so the comparison after the
        // click also fails when a second setting moves along. Flips add up over the loop: row 2
        // starts from the configuration that rows 0 and 1 have already changed.
        model::AppSettingProps wanted = app.state->config().appSetting;
        wanted.*expected.field = !(wanted.*expected.field);
        // A click lands on whatever is shown there, so the row is scrolled into view first.
        page->findChild<QScrollArea *>()->ensureWidgetVisible(row);
        QTest::mouseClick(row->tile(), Qt::LeftButton);
        // Read straight after the click without waiting, so the setting and the switch have to
        // change within the click itself.
        EXPECT_EQ(app.state->config().appSetting, wanted);
        EXPECT_EQ(std::get<kit::SwitchDelegate>(row->delegate()).value, wanted.*expected.field);
    }
}

TEST_F(PagesTest, TurningLogcatOffStopsTheCoresLogStream)
{
    // As the program's graph wires the core's log stream to the setting.
    app.state->root().configStates().appSettingProvider().select(
        &wiring, [](const model::AppSettingProps &settings) { return settings.openLogs; },
        state::Listener<bool>([this](const bool *, const bool &on) {
            on ? app.state->coreController().startLog() : app.state->coreController().stopLog();
        }),
        state::Delivery::Immediate);
    corelink::test::RecordingListener events;
    app.state->coreEvents().addListener(&events);
    // A configuration the stand-in refuses makes it log an error, while its log stream is on.
    const auto refuse = [this] {
        // The opened bracket is never closed, which makes the file invalid YAML. It is closed
        // before the set-up is requested, so the text is on disk by the time the core reads it.
        // The lambda returns the core's answer, which is not empty when the configuration is
        // refused.
        QFile file(app.state->runtimeConfigPath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("proxies: [unclosed\n");
        file.close();
        return wait(app.state->coreController().setupConfig(model::SetupParams {}));
    };
    // The first refusal shows that the error really reaches the listener while the stream is on.
    // Without it, the silence checked at the end would prove nothing.
    EXPECT_FALSE(refuse().isEmpty());
    ASSERT_TRUE(
        until([&] { return events.events.join(u'\n').contains(QStringLiteral("configuration rejected")); }));

    ApplicationSettingView *page = showPage<ApplicationSettingView>();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->findChild<kit::ListItem *>(QStringLiteral("logcat"))->tile(), Qt::LeftButton);
    EXPECT_FALSE(app.state->config().appSetting.openLogs);
    // Drops what arrived while the stream was on, so that only events after the switch was turned
    // off count.
    events.events.clear();
    EXPECT_FALSE(refuse().isEmpty());
    // An event that must not come can't be polled for, so a fixed 100 ms gives a late one the time
    // to arrive and fail the check.
    QTest::qWait(100);
    EXPECT_TRUE(events.events.isEmpty()) << events.events.join(u'\n').toStdString();
    app.state->coreEvents().removeListener(&events);
}

TEST_F(PagesTest, TheResourcesPageListsTheFourDatabasesAlsoWithFilesMissing)
{
    const QDir home(app.paths.homeDirPath());
    // Three of the four databases exist and the ASN one is removed in case it was there, which
    // puts a present and a missing file on the same page.
    for (const char *name : {"GEOIP.dat", "GEOSITE.dat", "GEOIP.metadb"}) {
        QFile file(home.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(2048, 'x'));
    }
    QFile::remove(home.filePath(QStringLiteral("ASN.mmdb")));
    ResourcesView *page = showPage<ResourcesView>();
    ASSERT_NE(page, nullptr);
    QStringList labels;
    for (GeoDataListItem *row : page->rows()) {
        labels << row->item().label;
        // Looks the address up by the row's own key, so a row showing another database's address
        // fails here.
        EXPECT_EQ(row->urlText(), geoUrlOf(geoUrls(), row->item().key));
        EXPECT_TRUE(row->syncChip()->isVisible());
    }
    EXPECT_EQ(labels,
        (QStringList {QStringLiteral("GEOIP"), QStringLiteral("GEOSITE"), QStringLiteral("MMDB"),
            QStringLiteral("ASN")}));
    // The files hold 2048 bytes, and 2048 / 1024 = 2, so the text starts with the size. The dot
    // between double spaces sets the size apart from the age that follows.
    EXPECT_TRUE(page->rows()[0]->infoText().startsWith(QStringLiteral("2")));
    EXPECT_TRUE(page->rows()[0]->infoText().contains(QStringLiteral("  ·  ")));
    // A missing file costs the row its info text but not its place in the list.
    EXPECT_TRUE(page->rows()[3]->infoText().isEmpty());
}

TEST_F(PagesTest, TheAddressDialogRefusesANonUrlAndResetStoresTheDefaultAtOnce)
{
    ResourcesView *page = showPage<ResourcesView>();
    ASSERT_NE(page, nullptr);
    GeoDataListItem &mmdb = *page->rows()[2];
    // Copied, not referenced: it has to keep the default addresses while the stored ones change,
    // and serves as the expected value after the reset.
    const model::GeoXUrl before = geoUrls();

    // Opened with the default address, the dialog offers no reset; an empty submit keeps it open.
    UpdateGeoUrlFormDialog *dialog = editAddress(mmdb);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->resetButton(), nullptr);
    dialog->field()->setText(QString());
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    EXPECT_EQ(shownOnTop<UpdateGeoUrlFormDialog>(), dialog);
    // A host without a scheme is not accepted as an address. Unlike the empty text, it is answered
    // with a message.
    dialog->field()->setText(QStringLiteral("example.com"));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // The text is the dialog's title and its label joined by a bar, as dialogTexts() builds it.
    // Comparing the whole list also makes sure that no second message is open.
    ASSERT_TRUE(until([&] { return dialogTexts() == QStringList {QStringLiteral("MMDB|Invalid url")}; }));
    EXPECT_EQ(geoUrls(), before);
    // Closes the message and everything under it, the resources page included. The page is
    // therefore opened anew, and the later steps take their row from the new page instead of the
    // reference above.
    closeAll();
    page = showPage<ResourcesView>();
    ASSERT_NE(page, nullptr);

    const QString mirror = QStringLiteral("https://mirror.example/geoip.metadb");
    dialog = editAddress(*page->rows()[2]);
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(mirror);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return geoUrls().mmdb == mirror; }));
    // Only the one address may differ from the copy, so a submit that touched another database's
    // address fails.
    model::GeoXUrl expected = before;
    expected.mmdb = mirror;
    EXPECT_EQ(geoUrls(), expected);
    // The row follows the stored address separately, so it gets its own wait before its dialog is
    // opened again.
    ASSERT_TRUE(until([&] { return page->rows()[2]->urlText() == mirror; }));

    dialog = editAddress(*page->rows()[2]);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->resetButton(), nullptr);
    // The text is left in the field to show that reset ignores it: what gets stored is the
    // default, neither the typed text nor the mirror.
    dialog->field()->setText(QStringLiteral("typed but not submitted"));
    QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return geoUrls() == before; }));
}

TEST_F(PagesTest, SyncShowsTheCoresRefusalAndTheOtherRowsStayUsable)
{
    ResourcesView *page = showPage<ResourcesView>();
    ASSERT_NE(page, nullptr);
    GeoDataListItem &geoip = *page->rows()[0];
    GeoDataListItem &geosite = *page->rows()[1];
    QTest::mouseClick(geoip.syncChip(), Qt::LeftButton);
    // Checked right after the click, before the core can have answered, as the spinner has to
    // replace the chip at once.
    EXPECT_TRUE(geoip.isUpdating());
    EXPECT_TRUE(geoip.spinner()->isVisible());
    EXPECT_FALSE(geoip.syncChip()->isVisible());
    // Another row syncs meanwhile, on its own.
    EXPECT_TRUE(geosite.syncChip()->isVisible());
    EXPECT_TRUE(geosite.syncChip()->isEnabled());
    // Started while the first row is still waiting, so two requests are under way together and
    // each row keeps its own state.
    QTest::mouseClick(geosite.syncChip(), Qt::LeftButton);
    EXPECT_TRUE(geosite.isUpdating());

    // Each refused sync brings a dialog of its own, so two of them mean that both requests have
    // ended.
    ASSERT_TRUE(until([&] { return dialogTexts().size() == 2; }));
    // Dialogs are listed in route order, and the first one belongs to the row clicked first, hence
    // GEOIP.dat in its text.
    EXPECT_EQ(dialogTexts().front(),
        QStringLiteral("tip|the stand-in core does not download geo data; GEOIP.dat was not updated"));
    EXPECT_FALSE(geoip.isUpdating());
    EXPECT_FALSE(geosite.isUpdating());
    // Asks whether the chip would show if its row did, which leaves out whatever hides the row's
    // parents, such as a page under other routes.
    EXPECT_TRUE(geoip.syncChip()->isVisibleTo(&geoip));
}

} // namespace
} // namespace vantrel::ui::settings::test
