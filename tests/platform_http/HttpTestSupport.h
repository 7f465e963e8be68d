#pragma once

#include "async/AsyncTestSupport.h"
#include "async/VirtualClock.h"
#include "model/CommonRecords.h"
#include "platform/CommonPrint.h"
#include "platform/http/ProxyRule.h"

#include <QObject>
#include <QStringList>

namespace vantrel::test {

// The pieces every HTTP test needs: a virtual clock for the limits, the app
// logger with its lines captured, and a route state the test can change.
struct HttpFixture {
    async::VirtualClock clock;
    platform::CommonPrint print;
    QObject logOwner;
    QStringList logLines;
    platform::http::RouteState route;
    platform::http::ProxyRule rule {[this] { return route; }, print};

    HttpFixture()
    {
        print.attach(&logOwner, [this](const model::Log &entry) { logLines.push_back(entry.payload); });
    }
};

// Runs a task on the real event loop (the sockets are real) and hands back
// its result or rethrows its failure.
template <typename T> T finish(QCoro::Task<T> &task)
{
    return async::testing::waitForResult(task);
}

} // namespace vantrel::test
