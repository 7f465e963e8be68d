#pragma once

#include "../app_run/AppRunFixture.h"
#include "../ui_kit_navigation/NavigationTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/proxies/ProxiesTabView.h"
#include "ui/proxies/ProxiesView.h"
#include "ui/proxies/ProxyCardGrid.h"
#include "viewstate/PanelUser.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QTcpServer>

#include <memory>

namespace vantrel::ui::proxies::test {

// Nobody is signed in to a panel in these tests.
class SignedOut final : public viewstate::PanelUser {
public:
    bool isLoggedIn() const override { return false; }
    state::Subscription listen(QObject *, state::Listener<bool>) override { return {}; }
};

// The client's state and controller against the stand-in core over TCP, the
// proxies page in a themed window with a navigator, on virtual time under the
// offscreen platform. The profile's proxies point at a local listener, so the
// stand-in core's delay test measures a real connection.
class ProxiesTest : public ::testing::Test {
protected:
    ProxiesTest();
    ~ProxiesTest() override;

    // Writes a profile and makes it current; `yaml` may name the listener's
    // port as {port}.
    void writeProfile(const QString &id, QByteArray yaml);
    // Connects the core, applies the current profile and loads its groups.
    void connectAndLoad();
    void reloadGroups();
    // Builds the page in a window of that size and mode.
    void openPage(QSize size = {900, 700}, kit::ThemeMode mode = kit::ThemeMode::light);
    // Runs the event loop (and virtual time in small steps) until the condition holds.
    bool until(const std::function<bool()> &condition, int virtualStepMs = 0);
    void settle();
    QString shot(const QString &name);
    state::RunTimeStates &run() { return h.run(); }
    ProxiesTabView &tabs() { return *page->tabView(); }
    ProxyCardGrid *grid() { return tabs().currentGrid(); }
    // The group's choice as the core reports it.
    std::optional<QString> coreNow(const QString &group);

    app::test::AppHarness h;
    QTcpServer target;
    SignedOut user;
    std::unique_ptr<viewstate::ProxyGroupViewStates> views;
    std::unique_ptr<vantrel::test::NavigatorWindow> window;
    ProxiesView *page = nullptr;
};

// A profile with a big select group, nested groups with their own test
// URL, and the groups that cannot be chosen in.
QByteArray proxiesProfile(int bigGroupSize = 30);

} // namespace vantrel::ui::proxies::test
