/*
 * Entries logged before the attach or after the controller's destruction are lost, not held back
 * for later delivery.
 */
#include "platform/CommonPrint.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantrel::platform {
namespace {

TEST(CommonPrint, ReachesTheLogOnlyWhileTheControllerLives)
{
    CommonPrint print;
    std::vector<model::Log> received;
    print.log(QStringLiteral("starting"));

    auto controller = std::make_unique<QObject>();
    print.attach(controller.get(), [&received](const model::Log &entry) { received.push_back(entry); });
    print.log(QStringLiteral("exit"));
    print.log(QStringLiteral("careful"), model::LogLevel::warning);
    controller.reset();
    print.log(QStringLiteral("gone"));

    // "starting" came before the attach and "gone" after the reset, so two remain. The first has
    // the default level, info, and a date as long as "2026-12-14 10:00:00".
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].logLevel, model::LogLevel::info);
    EXPECT_EQ(received[0].payload, u"[APP] exit");
    EXPECT_EQ(received[0].dateTime.size(), 19);
    EXPECT_EQ(received[1].logLevel, model::LogLevel::warning);
}

} // namespace
} // namespace vantrel::platform
