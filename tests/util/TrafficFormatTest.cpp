#include "util/TrafficFormat.h"
#include "model/CommonRecords.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vantrel::util {
namespace {

TEST(TrafficFormat, UnitsAndRoundingAtTheEdges)
{
    struct Row {
        double bytes;
        TrafficShow shown;
    };
    const Row rows[] = {
        {0, {u"0"_s, u"B"_s}},
        {1023, {u"1023"_s, u"B"_s}},
        {1024, {u"1"_s, u"KB"_s}},
        {1280, {u"1.3"_s, u"KB"_s}}, // 1.25 exactly: the tie rounds up
        {1536, {u"1.5"_s, u"KB"_s}},
        {1048575, {u"1024"_s, u"KB"_s}}, // the unit is chosen before rounding
        {1048576, {u"1"_s, u"MB"_s}},
        {std::pow(1024.0, 4) * 3.05, {u"3"_s, u"TB"_s}},
        {std::pow(1024.0, 5), {u"1024"_s, u"TB"_s}},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(traffic(row.bytes), row.shown) << row.bytes;
    }
}

TEST(TrafficFormat, FixedKeepsOneDecimalWithoutTrailingZeros)
{
    struct Row {
        double value;
        QString text;
    };
    const Row rows[] = {
        {2.0, u"2"_s},
        {10.0, u"10"_s},
        {2.04, u"2"_s},
        {2.06, u"2.1"_s},
        {100.0, u"100"_s},
        {0.25, u"0.3"_s},
        {9.95, u"9.9"_s},
        {9.96, u"10"_s},
        {-1.25, u"-1.2"_s},
        {-0.04, u"0"_s},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(fixed(row.value), row.text) << row.value;
    }
}

TEST(TrafficFormat, RecordsShowAmountsTheSameWay)
{
    EXPECT_EQ((model::Traffic {1536, 0}).speedText(), u"\u2191 1.5KB/s   \u2193 0B/s"_s);
    EXPECT_EQ((model::Traffic {1024, 2048}).desc(), u"1KB \u2191 2KB \u2193"_s);
    // The value the two formatters once rounded apart: 2.05 KB is stored as 2.04999...
    EXPECT_EQ(traffic(2.05 * 1024).show(), u"2KB"_s);
}

} // namespace
} // namespace vantrel::util
