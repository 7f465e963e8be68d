#include "i18n/KeyLabels.h"
#include "i18n/MarkdownHelper.h"
#include "i18n/Measures.h"
#include "i18n/TrafficFormat.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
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

TEST(Measures, SizesFollowHalfTheTextScale)
{
    EXPECT_DOUBLE_EQ(ap(16, 1.4), 19.2);
    EXPECT_DOUBLE_EQ(ap(16, 0.8), 14.4);
    EXPECT_DOUBLE_EQ(ap(16, 1.0), 16);

    setCurrentTextScale(1.4);
    EXPECT_DOUBLE_EQ(getWidgetHeight(1), ap(80, 1.4));
    EXPECT_DOUBLE_EQ(getWidgetHeight(2), ap(176, 1.4));
    EXPECT_DOUBLE_EQ(getWidgetHeight(0), 0);
    setCurrentTextScale(3.0);
    EXPECT_DOUBLE_EQ(currentTextScale(), 1.4);
    setCurrentTextScale(1.0);

    EXPECT_EQ(listHeaderPadding(), QMarginsF(16, 24, 8, 8));
    EXPECT_DOUBLE_EQ(commonFilter().sigmaX, 5);
}

TEST(KeyLabels, NamesKeysByPosition)
{
    struct Row {
        PhysicalKey key;
        QString text;
    };
    const Row rows[] = {
        {PhysicalKey::KeyA, u"A"_s},
        {PhysicalKey::KeyZ, u"Z"_s},
        {PhysicalKey::Digit1, u"1"_s},
        {PhysicalKey::Digit0, u"0"_s},
        {PhysicalKey::F12, u"F12"_s},
        {PhysicalKey::Quote, u"\""_s},
        {PhysicalKey::Backslash, u"\\"_s},
        {PhysicalKey::Backquote, u"`"_s},
        {PhysicalKey::MetaLeft, u"WIN"_s},
        {PhysicalKey::AltRight, u"ALT"_s},
        {PhysicalKey::ArrowDown, u"↓"_s},
        {PhysicalKey::PageDown, u"PAGEDOWN"_s},
        {PhysicalKey::CapsLock, u"CAPSLOCK"_s},
        {PhysicalKey::Fn, u"FN"_s},
        // Media play/pause is no key the hotkey settings name.
        {PhysicalKey(0x000c00cd), u"Unknown"_s},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(label(row.key), row.text) << static_cast<std::uint32_t>(row.key);
    }
}

TEST(MarkdownHelper, RendersCommonMarkAndEndsWithALineBreak)
{
    EXPECT_EQ(MarkdownHelper::convert(u"**Maintenance** tonight"_s),
        u"<p><strong>Maintenance</strong> tonight</p>\n"_s);
    EXPECT_EQ(MarkdownHelper::convert(u"<div>kept</div>"_s), u"<div>kept</div>\n"_s);
    EXPECT_EQ(MarkdownHelper::convert(u"- 中文"_s), u"<ul>\n<li>中文</li>\n</ul>\n"_s);
    EXPECT_EQ(MarkdownHelper::convert(QString()), u"\n"_s);
}

} // namespace
} // namespace vantrel::i18n
