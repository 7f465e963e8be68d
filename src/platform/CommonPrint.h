#pragma once

#include "model/CommonRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace vantrel::platform {

// The logger for the client's own messages: every line goes to the debug
// console, and, once the application controller has attached itself, becomes
// a log entry that the log view shows and the diagnostic log keeps.
class CommonPrint final {
public:
    using Sink = std::function<void(const model::Log &)>;

    CommonPrint() = default;
    CommonPrint(const CommonPrint &) = delete;
    CommonPrint &operator=(const CommonPrint &) = delete;

    // Never fails, never waits.
    void log(const QString &text, model::LogLevel level = model::LogLevel::info) const;
    // The controller hands in its addLog; forwarding stops when `context` is
    // destroyed, so start-up and shut-down lines only reach the console.
    void attach(QObject *context, Sink sink);

private:
    QPointer<QObject> m_context;
    Sink m_sink;
};

} // namespace vantrel::platform
