/*
 * Drives the landing-proxy pages in a real shell window and lets tests compare what the pages show
 * with what reaches the disk. A test usually seeds the store, opens the manager, acts through
 * clicks and keys, then reads the store file or the runtime configuration. The views are looked up
 * in the window on each call, so a closed page is reported as null. ScriptedStore can stand
 * between the manager and the service to record loads and to make loads or changes fail.
 */
#include "LandingFixture.h"

#include "async/UncaughtError.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/landing/LandingProxyEditorView.h"
#include "ui/landing/LandingProxyView.h"
#include "ui/shell/MainWindow.h"

#include <QFile>
#include <QTest>

#include <stdexcept>

namespace vantrel::ui::landing::test {

runtime::LandingProxyStore ScriptedStore::loadStore(bool force)
{
    // Recorded before the failure is thrown, so failed loads are counted too.
    loads << force;
    if (!loadFailure.isEmpty()) {
        throw std::runtime_error(loadFailure.toStdString());
    }
    return m_real.loadStore(force);
}

// The hook runs first and the failure is thrown next, both ahead of the real store, so a scripted
// failure leaves the file as it was.
void ScriptedStore::beforeChange()
{
    if (duringChange) {
        duringChange();
    }
    if (!changeFailure.isEmpty()) {
        throw std::runtime_error(changeFailure.toStdString());
    }
}

runtime::LandingProxyStore ScriptedStore::upsertItem(const runtime::LandingProxyItem &item)
{
    beforeChange();
    return m_real.upsertItem(item);
}

runtime::LandingProxyStore ScriptedStore::deleteItem(const QString &id)
{
    beforeChange();
    return m_real.deleteItem(id);
}

runtime::LandingProxyStore ScriptedStore::setActiveId(const std::optional<QString> &id)
{
    beforeChange();
    return m_real.setActiveId(id);
}

void LandingTest::SetUp()
{
    ShellTest::SetUp();
    app.state->setAppController(app.controller.get());
}

// Returns null if loading does not end in time, so callers check the result. A failed load also
// ends loading, and then the view comes back showing its error.
LandingProxyView *LandingTest::open(std::shared_ptr<LandingProxyStoreAccess> store)
{
    async::detach(
        openLandingProxies(shell->navigator().home(), LandingContext {*app.state, std::move(store)}));
    if (!until([this] { return manager() != nullptr && !manager()->isLoading(); })) {
        return nullptr;
    }
    return manager();
}

LandingProxyView *LandingTest::manager() const
{
    return shell->window().findChild<LandingProxyView *>();
}

LandingProxyEditorView *LandingTest::editor() const
{
    return shell->window().findChild<LandingProxyEditorView *>();
}

LandingProxyEditorView *LandingTest::openAdd()
{
    QTest::mouseClick(manager()->addButton(), Qt::LeftButton);
    if (!until([this] { return editor() != nullptr && editor()->isVisible(); })) {
        return nullptr;
    }
    return editor();
}

bool LandingTest::messageShown() const
{
    return qobject_cast<kit::CommonDialogRoute *>(shell->navigator().top()) != nullptr;
}

// An assertion that fails here leaves only this function, and the calling test runs on.
void LandingTest::answerMessage(std::optional<bool> answer)
{
    auto *route = qobject_cast<kit::CommonDialogRoute *>(shell->navigator().top());
    ASSERT_NE(route, nullptr);
    if (!answer) {
        shell->navigator().maybePop();
        return;
    }
    // The cancel button comes first.
    const QList<kit::Button *> buttons = route->content()->findChildren<kit::Button *>();
    ASSERT_EQ(buttons.size(), 2);
    QTest::mouseClick(buttons[*answer ? 1 : 0], Qt::LeftButton);
}

void LandingTest::seed(const runtime::LandingProxyStore &store)
{
    service().saveStore(store);
}

// Reads the file itself and not the service's copy. A file that cannot be opened gives an empty
// store, the same as one with no items.
runtime::LandingProxyStore LandingTest::onDisk() const
{
    QFile file(app.paths.homeDirPath() + QStringLiteral("/landing_proxies.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return runtime::LandingProxyStore::fromJson(runtime::Json::parse(file.readAll().toStdString()));
}

QByteArray LandingTest::runtimeConfig() const
{
    QFile file(app.state->runtimeConfigPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Timers on the virtual clock come due here, but work that needs real time may still be running,
// so tests poll for its result.
void LandingTest::advance(int ms)
{
    app.clock.advance(std::chrono::milliseconds(ms));
    QCoreApplication::processEvents();
}

bool LandingTest::applied() const
{
    return app.state->lastSetupState().has_value();
}

runtime::LandingProxyItem landingItem(
    const QString &id, const QString &name, const QString &host, int port, const QString &scheme)
{
    runtime::LandingProxyItem made;
    made.id = id;
    made.name = name;
    made.host = host;
    made.port = port;
    made.scheme = scheme;
    return made;
}

} // namespace vantrel::ui::landing::test
