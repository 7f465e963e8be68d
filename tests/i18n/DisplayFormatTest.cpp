#include "LocalizationFixture.h"
#include "i18n/AgeText.h"
#include "i18n/KeyLabels.h"
#include "i18n/MarkdownHelper.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

TEST_F(LocalizationTest, AgesReadAsTheCatalogueSaysThem)
{
    using Unit = util::Age::Unit;
    const AppLocalizations english = load(u"en"_s);
    EXPECT_EQ(ageText(english, {Unit::justNow, 0}), u"Just now"_s);
    EXPECT_EQ(ageText(english, {Unit::minutesAgo, 1}), u"1 minute ago"_s);
    EXPECT_EQ(ageText(english, {Unit::hoursAgo, 3}), u"3 hours ago"_s);
    EXPECT_EQ(ageText(english, {Unit::yearsAgo, 2}), u"2 years ago"_s);
    // Russian counts pick their own plural form.
    const AppLocalizations russian = load(u"ru"_s);
    EXPECT_NE(ageText(russian, {Unit::daysAgo, 2}), ageText(russian, {Unit::daysAgo, 5}));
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
