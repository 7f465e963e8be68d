/*
 * Binds Ctrl+W to the close path and keeps the system-wide hotkeys in step with the stored action
 * list. Each changed list goes through follow(), which records it as wanted and starts the
 * updateHotKeys() coroutine unless one is already running. That coroutine clears all grabs, then
 * registers the newest list, and loops while m_dirty says another list arrived meanwhile. A
 * pressed hotkey comes back through handleHotKeyAction(), which calls the matching controller
 * operation.
 */
#include "ui/shell/HotKeyManager.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "platform/desktop/GlobalHotKeys.h"
#include "ui/shell/ExitGate.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QUuid>
#include <QWidget>

#include <vector>

namespace vantrel::ui::shell {

HotKeyManager::HotKeyManager(
    app::AppController &controller, platform::GlobalHotKeys *hotKeys, QWidget &window)
    : QObject(&window)
    , m_controller(controller)
    , m_hotKeys(hotKeys)
{
    setObjectName(QStringLiteral("hotKeyManager"));
    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window);
    close->setObjectName(QStringLiteral("closeWindowShortcut"));
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this,
        [this, &window] { async::detach(backOrExitAskedByUser(m_controller, &window)); });

    // Immediate delivery hands over the list already stored, so hotkeys are set up without waiting
    // for a change. A null previous value is let through for that reason; later notices with an
    // equal list are dropped, which spares a needless clear and re-register.
    m_controller.root().configStates().hotKeyActionsProvider().listen(
        this,
        [this](const QList<model::HotKeyAction> *previous, const QList<model::HotKeyAction> &now) {
            if (previous == nullptr || *previous != now) {
                follow(now);
            }
        },
        state::Delivery::Immediate);
}

void HotKeyManager::follow(const QList<model::HotKeyAction> &actions)
{
    // With no grabber nothing is recorded and no pass starts, so isUpdating() stays false.
    if (m_hotKeys == nullptr) {
        return;
    }
    m_wanted = actions;
    m_dirty = true;
    // Passes run one after another, each taking the newest list, so whatever
    // the timing the last list is the one registered at the end.
    if (!m_updating) {
        // The task runs at once up to its first suspension, so m_updating is set before a later
        // follow() can test it.
        async::detach(updateHotKeys());
    }
}

QCoro::Task<void> HotKeyManager::updateHotKeys()
{
    // The window owns this object and may destroy it while the coroutine is suspended. After an
    // await, members may be touched only once self has been checked.
    const QPointer<HotKeyManager> self(this);
    m_updating = true;
    while (m_dirty) {
        m_dirty = false;
        // Copied, because follow() may replace m_wanted while this pass is suspended.
        const QList<model::HotKeyAction> actions = m_wanted;
        auto clearing = m_hotKeys->unregisterAll();
        co_await std::move(clearing);
        if (self == nullptr) {
            co_return;
        }
        // A newer list came in during the clearing. If list B arrives while A's pass waits here, A
        // is never registered and the loop starts again with B.
        if (m_dirty) {
            continue;
        }
        // Started together, awaited together.
        std::vector<QCoro::Task<void>> registering;
        for (const model::HotKeyAction &action : actions) {
            // An action without a key, or with a key but no modifier, is left out and not reported
            // as a failure.
            if (!action.key || action.modifiers.empty()) {
                continue;
            }
            platform::HotKey key;
            key.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            key.usage = std::uint32_t(*action.key);
            for (const model::KeyboardModifier modifier : action.modifiers) {
                key.modifiers << modifier;
            }
            // Copied by value, since the callback outlives this loop and the local list that
            // action refers to.
            const model::HotAction hotAction = action.action;
            registering.push_back(m_hotKeys->registerHotKey(std::move(key), [self, hotAction] {
                if (self != nullptr) {
                    self->handleHotKeyAction(hotAction);
                }
            }));
        }
        QStringList failures;
        for (auto &task : registering) {
            // Caught per task, so one refused combination does not keep the others from being
            // awaited. The loop uses only the coroutine's own locals, so one check of self after
            // it is enough.
            try {
                co_await std::move(task);
            } catch (const std::exception &error) {
                failures << QString::fromUtf8(error.what());
            }
        }
        if (self == nullptr) {
            co_return;
        }
        // The ones that did register stay registered.
        if (!failures.isEmpty()) {
            log(QStringLiteral("hotKey: ") + failures.join(QStringLiteral("; ")));
        }
    }
    // No suspension lies between the last test of m_dirty and this line, so a list cannot slip in
    // unseen: follow() either finds the loop still running or starts a new pass.
    m_updating = false;
}

void HotKeyManager::handleHotKeyAction(model::HotAction action)
{
    switch (action) {
    case model::HotAction::start:
        m_controller.updateStart();
        break;
    case model::HotAction::view:
        m_controller.updateVisible();
        break;
    case model::HotAction::mode:
        m_controller.updateMode();
        break;
    case model::HotAction::proxy:
        m_controller.updateSystemProxy();
        break;
    case model::HotAction::tun:
        m_controller.updateTun();
        break;
    }
}

void HotKeyManager::log(const QString &line)
{
    m_controller.globalState().services().print().log(line, model::LogLevel::warning);
}

} // namespace vantrel::ui::shell
