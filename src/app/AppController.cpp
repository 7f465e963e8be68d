/*
 * Hooks the controller into the core's owner for its lifetime and supplies the non-template half
 * of the guarded runs. safeRun and safeRunVoid pass a caught exception to reportFailure, which
 * gets its text from errorText. They bracket the work with the loading calls only when asked to.
 */
#include "app/AppController.h"

#include "app/CoreOwner.h"
#include "i18n/AppLocalizations.h"

namespace vantrel::app {

AppController::AppController(GlobalState &globalState, QObject *rootContext)
    : m_globalState(globalState)
    , m_rootContext(rootContext)
    , m_hadRootContext(rootContext != nullptr)
{
    m_globalState.coreOwner().setRunningListener([this](bool running) { followRunning(running); });
    ownCoreLife();
}

AppController::~AppController()
{
    // The listener captures this controller, so it must not outlive it.
    m_globalState.coreOwner().setRunningListener({});
    m_globalState.coreOwner().setLifeHooks({});
    // Another controller may have registered since; its registration stays.
    if (m_globalState.appController() == this) {
        m_globalState.setAppController(nullptr);
    }
}

QString errorText(std::exception_ptr error)
{
    try {
        // Needs a non-null pointer: rethrowing a null one is undefined behaviour.
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (const QString &text) {
        return text;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void AppController::reportFailure(const QString &title, std::exception_ptr error, bool silence)
{
    const QString text = errorText(std::move(error));
    // Title "Import" with error "timeout" logs "Import===> timeout"; the user sees only "timeout".
    m_globalState.services().print().log(title + QStringLiteral("===> ") + text, model::LogLevel::warning);
    if (silence) {
        m_globalState.showNotifier(text);
    } else {
        m_globalState.showMessage(i18n::appLocalizations().tip(), text);
    }
}

void AppController::startLoading()
{
    root().runTimeStates().loadingProvider().start();
}

void AppController::stopLoading()
{
    root().runTimeStates().loadingProvider().stop();
}

} // namespace vantrel::app
