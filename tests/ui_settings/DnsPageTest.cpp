// The DNS list, the network list and the advanced configuration page with
// its DNS Reset, in the running client against the stand-in core.
#include "SettingsFixture.h"

#include "async/UncaughtError.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/lists/ListHeader.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/kit/overlay/SheetRoutes.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/InputPages.h"
#include "ui/rules/AddedRulesView.h"
#include "ui/settings/AdvancedConfigView.h"
#include "ui/settings/ConfigView.h"
#include "ui/settings/DnsItems.h"
#include "ui/settings/DnsListView.h"
#include "ui/settings/NetworkListView.h"
#include "ui/shell/HomePage.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace vantrel::ui::settings::test {
namespace {

class DnsPageTest : public SettingsTest {
protected:
    AdvancedConfigView *showAdvanced()
    {
        auto *page = new AdvancedConfigView(*app.controller, editor::EditorImports {});
        async::detach(kit::showModalSideSheet(&shell->homePage(), page, 760));
        return shownOnTop<AdvancedConfigView>() == page ? page : nullptr;
    }
    DnsPage *openDnsPage()
    {
        AdvancedConfigView *advanced = showAdvanced();
        EXPECT_NE(advanced, nullptr);
        if (advanced == nullptr) {
            return nullptr;
        }
        QTest::mouseClick(advanced->rows()[1]->tile(), Qt::LeftButton);
        return shownOnTop<DnsPage>();
    }
    void tapRow(QWidget *page, SettingRow *row)
    {
        page->findChild<QScrollArea *>()->ensureWidgetVisible(row);
        QTest::mouseClick(row->item()->tile(), Qt::LeftButton);
    }
    const model::ClashConfig &patch() const { return app.state->config().patchClashConfig; }
    void editPatch(const std::function<void(model::ClashConfig &)> &change)
    {
        app.state->root().configStates().patchClashConfigProvider().update([&](const model::ClashConfig &c) {
            model::ClashConfig next = c;
            change(next);
            return next;
        });
    }
};

TEST_F(DnsPageTest, TheDnsListHoldsTwentyOneRowsInThreePartsAndNamesModesAsTheClientDoes)
{
    resizeTo(1000);
    DnsPage *page = openDnsPage();
    ASSERT_NE(page, nullptr);
    auto *list = page->findChild<DnsListView *>();
    const char *titles[] = {"Override Dns", "Status", "Listen", "Use hosts", "Use system hosts", "IPv6",
        "Respect rules", "PreferH3", "DNS mode", "Fakeip range", "Fakeip filter", "Default nameserver",
        "Nameserver policy", "Nameserver", "Fallback", "Proxy nameserver", "Geoip", "Geoip code", "Geosite",
        "Ipcidr", "Domain"};
    ASSERT_EQ(list->rows().size(), std::ssize(titles));
    for (qsizetype i = 0; i < list->rows().size(); ++i) {
        EXPECT_EQ(list->rows()[i]->item()->title(), QString::fromUtf8(titles[i])) << i;
    }
    QStringList headers;
    for (auto *header : list->findChildren<kit::ListHeader *>()) {
        headers << header->text();
    }
    EXPECT_EQ(headers, (QStringList {QStringLiteral("Options"), QStringLiteral("Fallback filter")}));
    EXPECT_EQ(list->findChild<DnsOptions *>()->rows().size(), 15);
    EXPECT_EQ(list->findChild<FallbackFilterOptions *>()->rows().size(), 5);
    EXPECT_EQ(list->findChild<ListenItem *>()->item()->tile()->subtitle(), QStringLiteral("0.0.0.0:1053"));

    auto *mode = list->findChild<DnsModeItem *>();
    EXPECT_EQ(mode->item()->tile()->subtitle(), QStringLiteral("fakeIp"));
    tapRow(page, mode);
    auto *options = shownOnTop<kit::OptionsDialogView>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->selected(), std::optional<qsizetype>(1));
    // Choosing the current mode again changes nothing.
    const model::ClashConfig before = patch();
    QTest::mouseClick(options->rows()[1], Qt::LeftButton);
    ASSERT_TRUE(until([&] { return shownOnTop<DnsPage>() == page; }));
    EXPECT_EQ(patch(), before);
    EXPECT_EQ(mode->rebuilds(), 0);

    // The runtime file carries the core's spelling while the row shows the client's.
    app.state->root().configStates().overrideDnsProvider().set(true);
    wait(app.controller->applyProfile(true));
    QFile file(app.state->runtimeConfigPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("enhanced-mode: fake-ip") || written.contains("enhanced-mode: \"fake-ip\""))
        << written.toStdString();
}

TEST_F(DnsPageTest, EachRowWritesItsOwnFieldAndOnlyItsRowIsRebuilt)
{
    resizeTo(1000);
    DnsPage *page = openDnsPage();
    ASSERT_NE(page, nullptr);
    auto *list = page->findChild<DnsListView *>();

    // A change of one DNS field rebuilds the one row that shows it.
    editPatch([](model::ClashConfig &c) { c.dns.ipv6 = true; });
    for (SettingRow *row : list->rows()) {
        EXPECT_EQ(row->rebuilds(), qobject_cast<IPv6Item *>(row) != nullptr ? 1 : 0)
            << row->objectName().toStdString();
    }
    EXPECT_TRUE(list->findChild<IPv6Item *>()->item()->switchControl()->isChecked());

    // With the override off, IPv6 is stored and the switch keeps its place.
    const model::ClashConfig before = patch();
    tapRow(page, list->findChild<IPv6Item *>());
    model::ClashConfig wanted = before;
    wanted.dns.ipv6 = false;
    EXPECT_EQ(patch(), wanted);
    EXPECT_FALSE(app.state->config().overrideDns);

    // A fallback-filter field is written as a copy of the filter inside a copy of the DNS section.
    tapRow(page, list->findChild<GeoipCodeItem *>());
    auto *dialog = shownOnTop<kit::InputDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->resetButton(), nullptr);
    dialog->field()->editor()->setFocus();
    dialog->field()->editor()->selectAll();
    QTest::keyClicks(dialog->field()->editor(), QStringLiteral("IR"));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return patch().dns.fallbackFilter.geoipCode == QStringLiteral("IR"); }));
    wanted.dns.fallbackFilter.geoipCode = QStringLiteral("IR");
    EXPECT_EQ(patch(), wanted);

    // Listen refuses only the empty text; blanks go in as typed.
    tapRow(page, list->findChild<ListenItem *>());
    dialog = shownOnTop<kit::InputDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->editor()->setFocus();
    dialog->field()->editor()->selectAll();
    QTest::keyClick(dialog->field()->editor(), Qt::Key_Backspace);
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Listen cannot be empty"));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    EXPECT_EQ(shownOnTop<kit::InputDialog>(), dialog);
    QTest::keyClicks(dialog->field()->editor(), QStringLiteral("  "));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return patch().dns.listen == QStringLiteral("  "); }));
    wanted.dns.listen = QStringLiteral("  ");
    EXPECT_EQ(patch(), wanted);
}

TEST_F(DnsPageTest, TheOverrideSwitchStoresTheAppSetting)
{
    resizeTo(1000);
    DnsPage *page = openDnsPage();
    ASSERT_NE(page, nullptr);
    auto *row = page->findChild<OverrideItem *>();
    EXPECT_FALSE(row->item()->switchControl()->isChecked());
    const model::ClashConfig before = patch();
    tapRow(page, row);
    EXPECT_TRUE(app.state->config().overrideDns);
    EXPECT_TRUE(row->item()->switchControl()->isChecked());
    EXPECT_EQ(patch(), before);
}

// An apply clears the delay results and starts new Logs and Requests histories: a DNS edit
// with the override off is only stored and keeps them; with the override on it applies again.
TEST_F(DnsPageTest, WithTheOverrideOffADnsEditIsOnlyStored)
{
    resizeTo(1000);
    DnsPage *page = openDnsPage();
    ASSERT_NE(page, nullptr);
    auto *list = page->findChild<DnsListView *>();
    ASSERT_FALSE(app.state->config().overrideDns);
    const std::pair<QString, QString> measured {
        QStringLiteral("https://probe.test"), QStringLiteral("HK-01")};
    const auto measure = [&] {
        runTime().delayDataSourceProvider().setDelays({model::Delay {measured.second, measured.first, 120}});
    };
    const auto histories = [&] {
        const model::AppState &state = app.state->root().appState().get();
        return std::pair {state.logs.get(), state.requests.get()};
    };
    const auto applied = [&] { return !runTime().delayDataSourceProvider().delayOf(measured).has_value(); };
    measure();
    const auto before = histories();

    tapRow(page, list->findChild<IPv6Item *>());
    EXPECT_TRUE(patch().dns.ipv6);
    // The derived values tell their listeners on the next turns of the loop.
    for (int turn = 0; turn < 3; ++turn) {
        QApplication::processEvents();
    }
    EXPECT_FALSE(applied());
    EXPECT_EQ(histories(), before);

    tapRow(page, list->findChild<OverrideItem *>());
    ASSERT_TRUE(until(applied));
    EXPECT_NE(histories(), before);

    measure();
    tapRow(page, list->findChild<IPv6Item *>());
    EXPECT_FALSE(patch().dns.ipv6);
    EXPECT_TRUE(until(applied));
}

TEST_F(DnsPageTest, TheDnsResetAsksAndThenRestoresOnlyTheDnsSection)
{
    resizeTo(1000);
    DnsPage *page = openDnsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->resetButton()->accessibleName(), QStringLiteral("Reset"));
    app.state->root().configStates().overrideDnsProvider().set(true);
    editPatch([](model::ClashConfig &c) {
        c.dns.listen = QStringLiteral("127.0.0.1:5353");
        c.dns.fallbackFilter.geosite.clear();
        c.mixedPort = 7000;
        c.tun.enable = true;
        c.logLevel = model::LogLevel::info;
    });
    auto *listen = page->findChild<ListenItem *>();
    EXPECT_EQ(listen->item()->tile()->subtitle(), QStringLiteral("127.0.0.1:5353"));
    const model::ClashConfig before = patch();

    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !dialogTexts().filter(QStringLiteral("Make sure to reset")).isEmpty(); }));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("Reset|Make sure to reset")));
    navigator().pop();
    ASSERT_TRUE(until([&] { return shownOnTop<DnsPage>() == page; }));
    EXPECT_EQ(patch(), before);

    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    auto *question = shownOnTop<kit::CommonDialog>();
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->actions().last(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return patch().dns == model::Dns {}; }));
    model::ClashConfig wanted = before;
    wanted.dns = model::Dns {};
    EXPECT_EQ(patch(), wanted);
    EXPECT_TRUE(app.state->config().overrideDns);
    // The open page shows the defaults at once.
    EXPECT_EQ(listen->item()->tile()->subtitle(), QStringLiteral("0.0.0.0:1053"));
}

struct PlacementCase {
    int width;
    kit::RouteKind kind;
};

TEST_F(DnsPageTest, EditorsOpenAsSideSheetsOnWideWindowsAndAsPagesOnNarrowOnes)
{
    for (const PlacementCase &test :
        {PlacementCase {1000, kit::RouteKind::sideSheet}, PlacementCase {600, kit::RouteKind::page}}) {
        SCOPED_TRACE(test.width);
        resizeTo(test.width);
        auto *list = new DnsListView(*app.controller);
        async::detach(kit::showModalSideSheet(&shell->homePage(), list, 760));
        ASSERT_EQ(shownOnTop<DnsListView>(), list);
        for (SettingRow *row : {static_cast<SettingRow *>(list->findChild<NameserverItem *>()),
                 static_cast<SettingRow *>(list->findChild<NameserverPolicyItem *>())}) {
            tapRow(list, row);
            QWidget *editor = shownOnTop<kit::InputPageBase>();
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(topRoute()->kind(), test.kind);
            if (test.kind == kit::RouteKind::sideSheet) {
                auto *sheet = qobject_cast<kit::ModalSideSheetRoute *>(topRoute());
                ASSERT_NE(sheet, nullptr);
                EXPECT_EQ(sheet->maxWidth(), 420);
            }
            // Left unchanged, the editor writes back what was there.
            const model::ClashConfig before = patch();
            static_cast<kit::InputPageBase *>(editor)->back();
            ASSERT_TRUE(until([&] { return shownOnTop<DnsListView>() == list; }));
            EXPECT_EQ(patch(), before);
        }
        closeAll();
    }
}

TEST_F(DnsPageTest, TheAdvancedEntriesOpenTheirPagesAndTheToolsPageReachesBoth)
{
    resizeTo(1000);
    tools::ToolsView *tools = openToolsFromSidebar();
    ASSERT_NE(tools, nullptr);
    ASSERT_NE(tools->configRow(), nullptr);
    ASSERT_NE(tools->advancedConfigRow(), nullptr);
    EXPECT_EQ(tools->configRow()->title(), QStringLiteral("Basic configuration"));
    EXPECT_EQ(tools->advancedConfigRow()->title(), QStringLiteral("Advanced configuration"));

    QTest::mouseClick(tools->configRow()->tile(), Qt::LeftButton);
    ASSERT_NE(shownOnTop<ConfigView>(), nullptr);
    EXPECT_EQ(qobject_cast<kit::ModalSideSheetRoute *>(topRoute())->maxWidth(), 760);
    navigator().pop();
    ASSERT_TRUE(until([&] { return shownOnTop<tools::ToolsView>() == tools; }));

    QTest::mouseClick(tools->advancedConfigRow()->tile(), Qt::LeftButton);
    AdvancedConfigView *advanced = shownOnTop<AdvancedConfigView>();
    ASSERT_NE(advanced, nullptr);
    const char *titles[] = {"Network", "DNS", "Added rules", "Script"};
    ASSERT_EQ(advanced->rows().size(), 4);
    const std::function<bool()> opened[] = {
        [&] { return shownOnTop<NetworkListView>() != nullptr; },
        [&] { return shownOnTop<DnsListView>() != nullptr; },
        [&] { return shownOnTop<rules::AddedRulesView>() != nullptr; },
        [&] { return shownOnTop<editor::ScriptsView>() != nullptr; },
    };
    for (qsizetype i = 0; i < 4; ++i) {
        SCOPED_TRACE(titles[i]);
        kit::ListItem *entry = advanced->rows()[i];
        EXPECT_EQ(entry->title(), QString::fromUtf8(titles[i]));
        QTest::mouseClick(entry->tile(), Qt::LeftButton);
        ASSERT_TRUE(opened[i]());
        auto *sheet = qobject_cast<kit::ModalSideSheetRoute *>(topRoute());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->maxWidth(), 760);
        navigator().pop();
        ASSERT_TRUE(until([&] { return shownOnTop<AdvancedConfigView>() == advanced; }));
    }
}

} // namespace
} // namespace vantrel::ui::settings::test
