/*
 * Feeds text through a pipe to readCoreErrors and compares what the LogRing then returns.
 * Everything runs in one thread: the text is written, the write end is closed, and the reader runs
 * until it stops. In the expected texts each line ends with a newline and a further newline
 * separates it from the next.
 */
#include "hub/LogRing.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace vantrel::helper {
namespace {

// Feeds `output` through a real pipe to a reader, as a core's error output would arrive.
std::string logs_after(const std::string &output)
{
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    // Nothing reads during this write, so the text must fit in the pipe's buffer. The longest one
    // here has 20006 bytes, below the usual 65536 on Linux.
    EXPECT_EQ(::write(ends[1], output.data(), output.size()), static_cast<ssize_t>(output.size()));
    ::close(ends[1]);
    LogRing ring;
    readCoreErrors(OwnedHandle(ends[0]), ring);
    return ring.readLogs();
}

struct LinesCase {
    const char *name;
    std::string output;
    std::string logs;
};

// GoogleTest finds this function by the argument's type and prints the row's name instead of its
// raw bytes.
void PrintTo(const LinesCase &row, std::ostream *out)
{
    *out << row.name;
}

class CoreErrorLines : public testing::TestWithParam<LinesCase> { };

TEST_P(CoreErrorLines, AreStoredAsTheRingShowsThem)
{
    EXPECT_EQ(logs_after(GetParam().output), GetParam().logs);
}

// Two empty lines give three newlines: one ending each line and one between them. Invalid text
// stops the reader for good, so "after" is missing as well as the bad line.
INSTANTIATE_TEST_SUITE_P(Reader, CoreErrorLines,
    testing::Values(LinesCase {"Nothing", "", ""},
        LinesCase {"CarriageReturnDropped", "one\r\ntwo\n", "one\n\ntwo\n"},
        LinesCase {"LastLineWithoutEnd", "one\ntwo", "one\n\ntwo\n"},
        LinesCase {"LoneCarriageReturnAtTheEndKept", "one\r", "one\r\n"},
        LinesCase {"EmptyLinesKept", "\n\n", "\n\n\n"},
        LinesCase {"InvalidUtf8EndsReading", "ok\nbad \xff line\nafter\n", "ok\n"},
        LinesCase {"MultibyteText", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n",
            "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n"}),
    [](const testing::TestParamInfo<LinesCase> &row) { return std::string(row.param.name); });

TEST(CoreErrorLines, KeepOnlyTheLast100OldestFirst)
{
    std::string output;
    std::string expected;
    for (int i = 0; i < 150; ++i) {
        output += "line " + std::to_string(i) + "\n";
        if (i >= 50)
            expected += (i > 50 ? "\n" : "") + ("line " + std::to_string(i)) + "\n";
    }
    EXPECT_EQ(logs_after(output), expected);
}

TEST(CoreErrorLines, LinesLongerThanTheReadBufferStayWhole)
{
    const std::string longLine(20000, 'x');
    EXPECT_EQ(logs_after(longLine + "\nnext\n"), longLine + "\n\nnext\n");
}

TEST(Utf8, RejectsWhatIsNotUtf8)
{
    for (const char *bad :
        {"\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80", "\x80", "\xf8\x88\x80\x80\x80"})
        EXPECT_FALSE(isValidUtf8(bad)) << testing::PrintToString(bad);
    for (const char *good : {"", "plain", "\xc2\x80", "\xed\x9f\xbf", "\xf4\x8f\xbf\xbf"})
        EXPECT_TRUE(isValidUtf8(good)) << testing::PrintToString(good);
}

} // namespace
} // namespace vantrel::helper
