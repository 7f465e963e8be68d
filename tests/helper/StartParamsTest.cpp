/*
 * Checks how a start request's JSON body is parsed into a path and a port text. The parser answers
 * with a variant: the parameters, or a message saying why it refused the body. Tables of bodies
 * cover both outcomes, and the port rule is also tested directly.
 */
#include "hub/StartParams.h"

#include <gtest/gtest.h>

namespace vantrel::helper {
namespace {

TEST(StartParams, AcceptedForms)
{
    // Unknown fields are ignored, even when repeated or holding a nested "path", and an array is
    // read in the order path, arg. U+00A0 is the first code point past the C1 controls, so it must
    // pass.
    const std::pair<const char *, StartParams> cases[] = {
        {R"({"path":"C:\\core.exe","arg":"51234"})", {"C:\\core.exe", "51234"}},
        {R"({"arg":"1","path":"/p","extra":[1,{"path":2}]})", {"/p", "1"}},
        {R"({"path":"/p","arg":"65535","x":1,"x":2})", {"/p", "65535"}},
        {R"(["/p","80"])", {"/p", "80"}},
        {R"({"path":"/p\u00a0\u00e9\u4e2d","arg":"80"})", {"/p\u00a0\u00e9\u4e2d", "80"}},
        {" {\"path\":\"/p\",\"arg\":\"80\"}\n", {"/p", "80"}},
    };
    for (const auto &[body, expected] : cases) {
        const auto parsed = parseStartParams(body);
        // The message may call std::get for the string because it is evaluated only on failure,
        // when the variant holds that alternative.
        ASSERT_TRUE(std::holds_alternative<StartParams>(parsed))
            << body << ": " << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<StartParams>(parsed), expected) << body;
    }
}

TEST(StartParams, RefusedForms)
{
    const std::pair<const char *, const char *> cases[] = {
        {R"({"path":"/p"})", "missing field `arg`"},
        {R"({"arg":"1"})", "missing field `path`"},
        {R"({"path":"/p","arg":"1","path":"/q"})", "duplicate field `path`"},
        {R"({"path":"/p","arg":"1","arg":"2"})", "duplicate field `arg`"},
        {R"({"path":5,"arg":"1"})", "invalid type: number"},
        {R"({"path":"/p","arg":1})", "invalid type: number"},
        {R"(["/p"])", "invalid length 1"},
        {R"(["/p","1","x"])", "invalid length 3"},
        {R"("text")", "invalid type: string"},
        {R"({"path":"/p","arg":"1"} x)", "parse_error"},
        {"", "parse_error"},
        {R"({"path":"/p","arg":"1; rm -rf /"})", "`arg` must be a decimal port"},
        {R"({"path":"/p\u0000.txt","arg":"1"})", "`path` must not contain control characters"},
        {R"(["/p\u001b","1"])", "`path` must not contain control characters"},
        {R"({"path":"/p\u0080","arg":"1"})", "`path` must not contain control characters"},
        {"[\"/p\x7f\",\"1\"]", "`path` must not contain control characters"},
    };
    for (const auto &[body, message] : cases) {
        const auto parsed = parseStartParams(body);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << body;
        // A substring match lets the parser add detail around the message.
        EXPECT_NE(std::get<std::string>(parsed).find(message), std::string::npos)
            << body << ": " << std::get<std::string>(parsed);
    }
}

TEST(StartParams, ArgIsADecimalPort)
{
    for (const char *good : {"1", "80", "47890", "65535"})
        EXPECT_TRUE(isPortText(good)) << good;
    // 65536 is one past the highest port, and "080" is refused for its leading zero although 80 is
    // in range.
    for (const char *bad :
        {"", "0", "65536", "99999", "123456", "-1", "+80", " 80", "80 ", "080", "8o", "0x50"})
        EXPECT_FALSE(isPortText(bad)) << bad;
}

} // namespace
} // namespace vantrel::helper
