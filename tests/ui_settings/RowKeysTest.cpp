// The settings lists from the keyboard, and what the DNS override switch
// asks of the running stand-in core.
#include "SettingsFixture.h"

#include "async/UncaughtError.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/settings/AdvancedConfigView.h"
#include "ui/settings/ConfigItems.h"
#include "ui/settings/ConfigView.h"
#include "ui/settings/DnsItems.h"
#include "ui/settings/DnsListView.h"
#include "ui/settings/NetworkItems.h"
#include "ui/settings/NetworkListView.h"
#include "ui/shell/HomePage.h"

#include <QApplication>
#include <QFile>
#include <QTest>

namespace vantrel::ui::settings::test {
namespace {

using namespace std::chrono_literals;

// The list row that holds the focus now, if any.
kit::ListItem *focusedRow()
{
    for (QWidget *part = QApplication::focusWidget(); part != nullptr; part = part->parentWidget()) {
        if (auto *row = qobject_cast<kit::ListItem *>(part)) {
            return row;
        }
    }
    return nullptr;
}

// The list rows of a page of setting rows.
template <typename Page> QList<kit::ListItem *> itemsOf(QWidget *page)
{
    QList<kit::ListItem *> items;
    for (SettingRow *row : static_cast<Page *>(page)->rows()) {
        items << row->item();
    }
    return items;
}

struct KeysCase {
    const char *name;
    std::function<QWidget *(app::AppController &)> build;
    std::function<QList<kit::ListItem *>(QWidget *)> rows;
    // The switch row Space flips, and the setting it flips; none on a page of entries.
    std::function<SettingRow *(QWidget *)> switchRow;
    std::function<bool(const model::Config &)> flag;
};

TEST_F(SettingsTest, TabReachesEveryRowInOrderAndSpaceFlipsASwitchRow)
{
    const KeysCase cases[] = {
        {"general", [](app::AppController &c) -> QWidget * { return new ConfigView(c); },
            &itemsOf<ConfigView>,
            [](QWidget *page) -> SettingRow * { return page->findChild<UnifiedDelayItem *>(); },
            [](const model::Config &c) { return c.patchClashConfig.unifiedDelay; }},
        {"dns", [](app::AppController &c) -> QWidget * { return new DnsListView(c); }, &itemsOf<DnsListView>,
            [](QWidget *page) -> SettingRow * { return page->findChild<RespectRulesItem *>(); },
            [](const model::Config &c) { return c.patchClashConfig.dns.respectRules; }},
        {"network", [](app::AppController &c) -> QWidget * { return new NetworkListView(c); },
            &itemsOf<NetworkListView>,
            [](QWidget *page) -> SettingRow * { return page->findChild<SystemProxyItem *>(); },
            [](const model::Config &c) { return c.networkProps.systemProxy; }},
        {"advanced",
            [](app::AppController &c) -> QWidget * {
                return new AdvancedConfigView(c, editor::EditorImports {});
            },
            [](QWidget *page) { return static_cast<AdvancedConfigView *>(page)->rows(); }, nullptr, nullptr},
    };
    resizeTo(1000);
    for (const KeysCase &test : cases) {
        SCOPED_TRACE(test.name);
        QWidget *page = test.build(*app.controller);
        async::detach(kit::showModalSideSheet(&shell->homePage(), page, 760));
        ASSERT_TRUE(until([&] { return topRoute() != nullptr && page->isVisible(); }));
        const QList<kit::ListItem *> expected = test.rows(page);
        ASSERT_FALSE(expected.isEmpty());

        expected.front()->tile()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(until([&] { return expected.front()->tile()->hasFocus(); }));
        QList<kit::ListItem *> walked;
        // Twice as many presses as rows: a row that took two stops, or a
        // stop outside the rows, shows as a shorter or a different walk.
        for (qsizetype i = 0; i < 2 * expected.size() && walked.size() < expected.size(); ++i) {
            kit::ListItem *row = focusedRow();
            if (row != nullptr && (walked.isEmpty() || walked.last() != row)) {
                walked << row;
            }
            if (walked.size() < expected.size()) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
        }
        EXPECT_EQ(walked, expected);
        if (!test.switchRow) {
            closeAll();
            continue;
        }

        SettingRow *flip = test.switchRow(page);
        ASSERT_NE(flip, nullptr);
        const bool before = test.flag(app.state->config());
        flip->item()->tile()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(until([&] { return flip->item()->tile()->hasFocus(); }));
        QTest::keyClick(flip->item()->tile(), Qt::Key_Space);
        EXPECT_EQ(test.flag(app.state->config()), !before);
        EXPECT_EQ(flip->item()->switchControl()->isChecked(), !before);
        closeAll();
    }
}

// The override switch changes what the core runs, so the running core is
// set up again, once; the runtime file is taken away before, so that every
// new set-up shows as the file written anew.
TEST_F(SettingsTest, TheDnsOverrideSwitchSetsTheRunningCoreUpAgainOnce)
{
    // Lets virtual time run on well past the set-up debounce, with the real
    // socket and file work in between, unless `done` holds first.
    const auto runOn = [this](const std::function<bool()> &done) {
        int polls = 0;
        return until([&] { return done() || ++polls > 200; }, 100) && done();
    };
    resizeTo(1000);
    auto *list = new DnsListView(*app.controller);
    async::detach(kit::showModalSideSheet(&shell->homePage(), list, 760));
    ASSERT_EQ(shownOnTop<DnsListView>(), list);
    // Past any set-up the start may still have pending.
    runOn([] { return false; });
    ASSERT_TRUE(app.state->lastSetupState().has_value());
    ASSERT_FALSE(app.state->lastSetupState()->overrideDns);
    const QString runtimeFile = app.state->runtimeConfigPath();
    ASSERT_TRUE(QFile::remove(runtimeFile));

    auto *row = list->findChild<OverrideItem *>();
    QTest::mouseClick(row->item()->tile(), Qt::LeftButton);
    EXPECT_TRUE(app.state->config().overrideDns);
    ASSERT_TRUE(runOn([&] {
        const auto &last = app.state->lastSetupState();
        return last && last->overrideDns && QFile::exists(runtimeFile);
    })) << "applied with the override: "
        << (app.state->lastSetupState() && app.state->lastSetupState()->overrideDns)
        << ", file written: " << QFile::exists(runtimeFile);

    ASSERT_TRUE(QFile::remove(runtimeFile));
    EXPECT_FALSE(runOn([&] { return QFile::exists(runtimeFile); })) << "set up a second time";
}

} // namespace
} // namespace vantrel::ui::settings::test
