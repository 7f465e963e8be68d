#pragma once

#include "ShellFixture.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/landing/LandingContext.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace vantrel::ui::landing {
class LandingProxyEditorView;
class LandingProxyView;
} // namespace vantrel::ui::landing

namespace vantrel::ui::landing::test {

// The client's own store, with failures and a look inside each change on
// demand.
class ScriptedStore final : public LandingProxyStoreAccess {
public:
    explicit ScriptedStore(runtime::LandingProxyService &service)
        : m_real(service)
    {
    }

    runtime::LandingProxyStore loadStore(bool force) override;
    runtime::LandingProxyStore upsertItem(const runtime::LandingProxyItem &item) override;
    runtime::LandingProxyStore deleteItem(const QString &id) override;
    runtime::LandingProxyStore setActiveId(const std::optional<QString> &id) override;

    // Loads throw this text while it is not empty.
    QString loadFailure;
    // Changes throw this text while it is not empty.
    QString changeFailure;
    // Runs inside each change, before it is made.
    std::function<void()> duringChange;
    QList<bool> loads;

private:
    void beforeChange();

    ServiceStoreAccess m_real;
};

// The shell's window with the controller attached to the global state, as
// the program wires it; the manager is opened over it directly.
class LandingTest : public ui::shell::test::ShellTest {
protected:
    void SetUp() override;

    // Opens the manager and waits until it shows the store.
    LandingProxyView *open(std::shared_ptr<LandingProxyStoreAccess> store = nullptr);
    LandingProxyView *manager() const;
    LandingProxyEditorView *editor() const;
    // The editor opened from the manager's Add button, settled.
    LandingProxyEditorView *openAdd();
    // Answers the message dialog on top: true confirm, false cancel,
    // nothing dismisses it.
    void answerMessage(std::optional<bool> answer);
    bool messageShown() const;

    runtime::LandingProxyService &service() { return app.state->landingProxies(); }
    void seed(const runtime::LandingProxyStore &store);
    // landing_proxies.json as it is on disk.
    runtime::LandingProxyStore onDisk() const;
    QByteArray runtimeConfig() const;
    // Forgets the set-up state and moves virtual time on by `ms`, settling.
    void advance(int ms);
    // True once a profile apply has run since the last change.
    bool applied() const;
};

runtime::LandingProxyItem landingItem(const QString &id, const QString &name, const QString &host, int port,
    const QString &scheme = QStringLiteral("socks5"));

} // namespace vantrel::ui::landing::test
