/*
 * Hands an exception nobody caught to the one handler installed for the whole process, or logs it
 * when none is. The handler sits in a function-local static, which setting it swaps and reporting
 * reads.
 */
#include "async/UncaughtError.h"

#include <QLoggingCategory>

namespace vantrel::async {

namespace {

Q_LOGGING_CATEGORY(lcAsync, "vantrel.async")

UncaughtErrorHandler &installedHandler()
{
    static UncaughtErrorHandler handler;
    return handler;
}

void logUncaught(std::exception_ptr error)
{
    try {
        // An exception_ptr gives no access to its exception, so it is rethrown here to read
        // what().
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qCCritical(lcAsync, "Uncaught error: %s", e.what());
    } catch (...) {
        qCCritical(lcAsync, "Uncaught error of unknown type");
    }
}

} // namespace

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    return std::exchange(installedHandler(), std::move(handler));
}

void reportUncaughtError(std::exception_ptr error) noexcept
{
    if (!error) {
        return;
    }
    try {
        if (const auto &handler = installedHandler()) {
            handler(error);
        } else {
            logUncaught(error);
        }
    } catch (...) {
        // A failing handler has nowhere left to report to.
    }
}

} // namespace vantrel::async
