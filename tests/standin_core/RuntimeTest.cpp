// Run-time methods that need no traffic: memory, collection and the log switch.
#include "CoreProcess.h"

#include <gtest/gtest.h>

using namespace vantrel::standin::test;

namespace {

TEST(StandinCoreRuntime, ForceGcAndGetMemoryAnswerInTheShapesTheClientReads)
{
    CoreProcess core;
    EXPECT_EQ(core.data("forceGc"), true);
    const Json memory = core.data("getMemory");
    ASSERT_TRUE(memory.is_string()) << memory.dump();
    const std::string text = memory.get<std::string>();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    // Resident memory of a running program is at least a megabyte and well under a gigabyte.
    EXPECT_GT(std::stoll(text), 1LL << 20);
    EXPECT_LT(std::stoll(text), 1LL << 30);
}

// Log events are sent before the answer of the request that caused them, so an answer
// with no event before it means none was sent.
TEST(StandinCoreRuntime, StopLogEndsTheLogEvents)
{
    CoreProcess core;
    core.init();
    const Json tunOn = Json {{"tun", {{"enable", true}}}}.dump();
    EXPECT_EQ(core.data("startLog"), true);
    EXPECT_EQ(core.data("updateConfig", tunOn), "");
    const Json logged = core.waitEvent("log", {}, 0ms);
    ASSERT_TRUE(logged.is_object());
    EXPECT_EQ(logged["LogLevel"], "warning");
    EXPECT_NE(logged["Payload"].get<std::string>().find("TUN"), std::string::npos);

    EXPECT_EQ(core.data("stopLog"), true);
    EXPECT_EQ(core.data("updateConfig", tunOn), "");
    EXPECT_TRUE(core.waitEvent("log", {}, 0ms).is_null());
    EXPECT_EQ(core.data("startLog"), true);
    EXPECT_EQ(core.data("updateConfig", tunOn), "");
    EXPECT_TRUE(core.waitEvent("log", {}, 0ms).is_object()) << "logging can be switched on again";
}

} // namespace
