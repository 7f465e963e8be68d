/*
 * Sets up a client, a core and a proxies page for the tests, and moves them forward by hand. A
 * test first writes a profile, which also makes it current, then connects and loads the groups,
 * and opens the page if it needs one. Coroutines are driven to their end through the harness,
 * while timers depend on its virtual clock. The listener's port ties the parts together: it
 * replaces {port} in the profiles, so proxies lead to a real local socket.
 */
#include "ProxiesFixture.h"

#include "i18n/CatalogueRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace vantrel::ui::proxies::test {

// bigGroupSize must be at least 3, because the fixed groups refer to node-0, node-1 and node-2. A
// size of 3 makes `names` "node-0, node-1, node-2". {port} stays in the text for writeProfile to
// fill.
QByteArray proxiesProfile(int bigGroupSize)
{
    QByteArray yaml = "proxies:\n";
    QByteArray names;
    for (int i = 0; i < bigGroupSize; ++i) {
        const QByteArray name = "node-" + QByteArray::number(i);
        yaml += "  - {name: " + name + ", type: socks5, server: 127.0.0.1, port: {port}}\n";
        names += (i == 0 ? "" : ", ") + name;
    }
    // The name must match the entry in Auto's list byte for byte, or that group would refer to a
    // proxy that is not defined.
    yaml
        += "  - {name: \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 Tokyo, type: ss, server: 127.0.0.1, port: 1, cipher: "
           "aes-128-gcm, password: x}\n";
    yaml += "proxy-groups:\n"
            "  - {name: Proxy, type: select, proxies: [Auto, node-0, node-1, DIRECT]}\n"
            "  - {name: Big, type: select, proxies: ["
        + names
        + "]}\n"
          "  - {name: Auto, type: url-test, url: 'http://127.0.0.1:{port}/auto', proxies: [node-1, node-2, "
          "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 Tokyo]}\n"
          "  - {name: Balance, type: load-balance, proxies: [node-0, node-1]}\n"
          "  - {name: Chain, type: relay, proxies: [node-0, node-1]}\n"
          "rules:\n"
          "  - MATCH,Proxy\n";
    return yaml;
}

ProxiesTest::ProxiesTest()
{
    i18n::initializeMessages(QStringLiteral("en_US"));
    // Offsets kept from another case would scroll this one's grids.
    ProxiesTabView::pageListStoreMap().clear();
    // Port 0 lets the system pick a free one, which serverPort() then reports.
    target.listen(QHostAddress::LocalHost, 0);
    // Accepted and dropped: the core's delay test only opens a connection.
    QObject::connect(&target, &QTcpServer::newConnection, &target, [this] {
        while (QTcpSocket *socket = target.nextPendingConnection()) {
            socket->deleteLater();
        }
    });
    views = std::make_unique<viewstate::ProxyGroupViewStates>(h.global->configViews(), user);
}

ProxiesTest::~ProxiesTest()
{
    // The window goes first, since its page was built with a reference to *views.
    window.reset();
    views.reset();
}

void ProxiesTest::writeProfile(const QString &id, QByteArray yaml)
{
    // Chosen once per test, so a second profile keeps the same port.
    if (h.mixedPort == 0) {
        h.mixedPort = app::test::freePort();
    }
    yaml.replace("{port}", QByteArray::number(target.serverPort()));
    const QString path = h.services->paths().getProfilePath(id);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(yaml);
    // Closed before the state changes below, so whatever reacts to the new current profile finds
    // the complete file.
    file.close();
    model::Profile profile;
    profile.id = id;
    profile.label = QStringLiteral("profile ") + id;
    profile.lastUpdateDate = util::MicroDateTime::fromLocal(h.clock.currentDateTime().toLocalTime());
    profile.autoUpdate = false;
    auto &configs = h.global->root().configStates();
    configs.profilesProvider().setProfile(profile);
    configs.currentProfileIdProvider().set(id);
    configs.patchClashConfigProvider().updateState(
        [this](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
            model::ClashConfig next = config;
            next.mixedPort = h.mixedPort;
            return next;
        });
}

void ProxiesTest::connectAndLoad()
{
    auto init = h.controller->init();
    h.drive(init);
    ASSERT_EQ(run().coreStatusProvider().value(), model::CoreStatus::connected);
    h.clock.advance(1s);
    reloadGroups();
}

void ProxiesTest::reloadGroups()
{
    auto loading = h.controller->updateGroups();
    h.drive(loading);
    ASSERT_FALSE(run().groupsProvider().ref().isEmpty());
}

// Reloads first, so the answer is the core's and not an older state. Empty both when the group is
// unknown and when it has no choice.
std::optional<QString> ProxiesTest::coreNow(const QString &groupName)
{
    reloadGroups();
    const model::Group *group = model::getGroup(run().groupsProvider().ref(), groupName);
    return group ? group->now : std::nullopt;
}

void ProxiesTest::openPage(QSize size, kit::ThemeMode mode)
{
    // Drops any earlier window with its page before `page` is pointed at a new one, so openPage
    // can be called again in a test.
    window.reset();
    h.controller->updateViewSize(QSizeF(size));
    run().sideWidthProvider().set(0);
    page = new ProxiesView(*h.controller, *views, h.clock);
    window = std::make_unique<vantrel::test::NavigatorWindow>(size, mode, page);
    window->scope->setReducedMotion(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::WindowText, window->scope->theme().color(colour::Role::onSurface));
    palette.setColor(QPalette::Window, window->scope->theme().color(colour::Role::surface));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->show();
    settle();
}

// Gives up after 500 rounds: a step of 20 ms covers at most 10 s of virtual time. With step 0 the
// clock stands still.
bool ProxiesTest::until(const std::function<bool()> &condition, int virtualStepMs)
{
    for (int round = 0; round < 500; ++round) {
        if (condition()) {
            return true;
        }
        if (virtualStepMs > 0) {
            h.clock.advance(std::chrono::milliseconds(virtualStepMs));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents does not carry out deleteLater here, so those deletions are sent
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return condition();
}

// Needs an open window. Several passes, because finishing an animation can post events that start
// more work.
void ProxiesTest::settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        vantrel::test::finishAnimations(*window);
    }
}

QString ProxiesTest::shot(const QString &name)
{
    settle();
    return vantrel::test::saveWidgetShot(*window, name);
}

} // namespace vantrel::ui::proxies::test
