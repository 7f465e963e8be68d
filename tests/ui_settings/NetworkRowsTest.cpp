// The network rows in the running client: what each writes and by which
// road, what it keeps, and that it follows its value alone.
#include "SettingsFixture.h"

#include "async/UncaughtError.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/InputPages.h"
#include "ui/settings/NetworkItems.h"
#include "ui/shell/HomePage.h"

#include <QTest>
#include <QVBoxLayout>

namespace vantrel::ui::settings::test {
namespace {

class NetworkRowsTest : public SettingsTest {
protected:
    // The rows the dashboard's sheets show, in a side sheet of their own.
    void showRows()
    {
        auto *rowsHost = new QWidget;
        rowsHost->setObjectName(QStringLiteral("networkRowsHost"));
        auto *column = new QVBoxLayout(rowsHost);
        app::AppController &controller = *app.controller;
        systemProxy = new SystemProxyItem(controller);
        bypass = new BypassDomainItem(controller);
        tun = new TUNItem(controller);
        stack = new TunStackItem(controller);
        vpn = new VPNItem(controller);
        vpnProxy = new VpnSystemProxyItem(controller);
        for (QWidget *row :
            std::initializer_list<QWidget *> {systemProxy, bypass, tun, stack, vpn, vpnProxy}) {
            column->addWidget(row);
        }
        column->addStretch(1);
        async::detach(kit::showModalSideSheet(&shell->homePage(), rowsHost, 420));
        ASSERT_NE(shownOnTop<TUNItem>(), nullptr);
    }
    const model::Config &config() const { return app.state->config(); }

    SystemProxyItem *systemProxy = nullptr;
    BypassDomainItem *bypass = nullptr;
    TUNItem *tun = nullptr;
    TunStackItem *stack = nullptr;
    VPNItem *vpn = nullptr;
    VpnSystemProxyItem *vpnProxy = nullptr;
};

TEST_F(NetworkRowsTest, TheSystemProxySwitchKeepsTheBypassListAndTheEditorReplacesIt)
{
    resizeTo(1000);
    showRows();
    EXPECT_EQ(systemProxy->item()->title(), QStringLiteral("System proxy"));
    EXPECT_EQ(vpnProxy->item()->tile()->subtitle(), systemProxy->item()->tile()->subtitle());
    const model::NetworkProps before = config().networkProps;
    ASSERT_EQ(before.bypassDomain.size(), 17);
    ASSERT_TRUE(before.systemProxy);

    QTest::mouseClick(systemProxy->item()->tile(), Qt::LeftButton);
    model::NetworkProps wanted = before;
    wanted.systemProxy = false;
    EXPECT_EQ(config().networkProps, wanted);
    EXPECT_FALSE(systemProxy->item()->switchControl()->isChecked());
    QTest::mouseClick(systemProxy->item()->switchControl(), Qt::LeftButton);
    EXPECT_EQ(config().networkProps, before);

    // The bypass editor opens as a 420 side sheet without blur; leaving it
    // emptied writes an empty list.
    const auto &open = std::get<kit::OpenDelegate>(bypass->item()->delegate());
    EXPECT_EQ(open.maxWidth, 420);
    EXPECT_FALSE(open.blur);
    EXPECT_FALSE(open.forceFull);
    QTest::mouseClick(bypass->item()->tile(), Qt::LeftButton);
    auto *editor = shownOnTop<kit::ListInputPage>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(topRoute()->kind(), kit::RouteKind::sideSheet);
    EXPECT_EQ(editor->items(), before.bypassDomain);
    editor->selectAll();
    editor->deleteSelected();
    editor->back();
    ASSERT_TRUE(until([&] { return config().networkProps.bypassDomain.isEmpty(); }));
    wanted = before;
    wanted.bypassDomain.clear();
    EXPECT_EQ(config().networkProps, wanted);
    // Another row's value changed; the switch row was not rebuilt for it.
    EXPECT_EQ(systemProxy->rebuilds(), 2);
    EXPECT_EQ(bypass->rebuilds(), 1);
}

TEST_F(NetworkRowsTest, TheStackDialogWritesItsChoiceAndADismissedDialogNothing)
{
    resizeTo(1000);
    showRows();
    EXPECT_EQ(stack->item()->tile()->subtitle(), QStringLiteral("mixed"));

    QTest::mouseClick(stack->item()->tile(), Qt::LeftButton);
    auto *options = shownOnTop<kit::OptionsDialogView>();
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->rows().size(), 3);
    EXPECT_EQ(options->selected(), std::optional<qsizetype>(2));
    navigator().pop();
    ASSERT_TRUE(until([&] { return shownOnTop<TUNItem>() == tun; }));
    EXPECT_EQ(config().patchClashConfig.tun.stack, model::TunStack::mixed);

    QTest::mouseClick(stack->item()->tile(), Qt::LeftButton);
    options = shownOnTop<kit::OptionsDialogView>();
    ASSERT_NE(options, nullptr);
    QTest::mouseClick(options->rows()[0], Qt::LeftButton);
    ASSERT_TRUE(until([&] { return config().patchClashConfig.tun.stack == model::TunStack::gvisor; }));
    EXPECT_EQ(stack->item()->tile()->subtitle(), QStringLiteral("gvisor"));
    model::Tun wanted;
    wanted.stack = model::TunStack::gvisor;
    EXPECT_EQ(config().patchClashConfig.tun, wanted);
    EXPECT_EQ(tun->rebuilds(), 0);
}

TEST_F(NetworkRowsTest, TunAndVpnSwitchesWriteOneFieldAndFollowChangesMadeElsewhere)
{
    resizeTo(1000);
    showRows();
    const model::Config before = config();

    // Space on a focused row flips it, as a tap does.
    tun->item()->tile()->setFocus();
    QTest::keyClick(tun->item()->tile(), Qt::Key_Space);
    model::ClashConfig wantedPatch = before.patchClashConfig;
    wantedPatch.tun.enable = true;
    EXPECT_EQ(config().patchClashConfig, wantedPatch);
    EXPECT_TRUE(tun->item()->switchControl()->isChecked());

    QTest::mouseClick(vpn->item()->tile(), Qt::LeftButton);
    QTest::mouseClick(vpnProxy->item()->tile(), Qt::LeftButton);
    model::VpnProps wantedVpn = before.vpnProps;
    wantedVpn.enable = false;
    wantedVpn.systemProxy = false;
    EXPECT_EQ(config().vpnProps, wantedVpn);
    EXPECT_EQ(config().networkProps, before.networkProps);

    // A change from another screen (the dashboard's TUN button writes the
    // same field) shows here at once.
    app.state->root().configStates().patchClashConfigProvider().update([](const model::ClashConfig &c) {
        model::ClashConfig next = c;
        next.tun.enable = false;
        return next;
    });
    EXPECT_FALSE(tun->item()->switchControl()->isChecked());
    EXPECT_EQ(std::get<kit::SwitchDelegate>(tun->item()->delegate()).value, false);
    EXPECT_EQ(tun->rebuilds(), 2);
    EXPECT_EQ(stack->rebuilds(), 0);
    EXPECT_EQ(vpn->rebuilds(), 1);
}

} // namespace
} // namespace vantrel::ui::settings::test
