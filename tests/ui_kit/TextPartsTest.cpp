#include "ui/kit/CommonChip.h"
#include "ui/kit/EmojiText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Styles.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/TooltipText.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

using namespace vantrel::ui::kit;
using vantrel::model::ChipType;

namespace {

struct SplitCase {
    const char *name;
    QString text;
    QList<EmojiSegment> segments;
};

TEST(EmojiTextTest, SplitsEmojiSequencesFromText)
{
    const QString flag = QStringLiteral("\U0001F1FA\U0001F1F8");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    const QString keycap = QStringLiteral("1\uFE0F\u20E3");
    const SplitCase cases[] = {
        {"flag between letters", QStringLiteral("a") + flag + QStringLiteral("b"),
            {{false, QStringLiteral("a")}, {true, flag}, {false, QStringLiteral("b")}}},
        {"no emoji", QStringLiteral("Tokyo 01"), {{false, QStringLiteral("Tokyo 01")}}},
        {"only an emoji", flag, {{true, flag}}},
        {"joined family is one", family + QStringLiteral(" x"),
            {{true, family}, {false, QStringLiteral(" x")}}},
        {"skin tone stays with its hand", thumb, {{true, thumb}}},
        {"keycap", keycap + QStringLiteral("st"), {{true, keycap}, {false, QStringLiteral("st")}}},
        {"two flags side by side", flag + flag, {{true, flag}, {true, flag}}},
        {"empty", QString(), {}},
    };
    for (const SplitCase &c : cases) {
        EXPECT_EQ(splitEmoji(c.text), c.segments) << c.name;
    }
}

TEST(EmojiTextTest, FlagIsShapedInTheEmojiFont)
{
    // What the part lays out: the emoji range in the emoji family.
    const QString text = QStringLiteral("a\U0001F1FA\U0001F1F8b");
    const auto segments = emojiSegmentCache().segments(text);
    ASSERT_EQ(segments.size(), 3);
    EmojiText part(text);
    part.resize(part.sizeHint());
    QImage image(part.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    part.render(&image);
    // The colour-emoji font paints coloured pixels; the letters are grey.
    bool coloured = false;
    for (int y = 0; y < image.height() && !coloured; ++y) {
        for (int x = 0; x < image.width() && !coloured; ++x) {
            const QColor c = image.pixelColor(x, y);
            coloured = std::abs(c.red() - c.blue()) > 60 || std::abs(c.red() - c.green()) > 60;
        }
    }
    EXPECT_TRUE(coloured) << "the flag was not drawn in colour";

    QFont emojiFont;
    emojiFont.setFamilies({QString::fromLatin1(kEmojiFamily)});
    QTextLayout layout(segments[1].text, emojiFont);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    ASSERT_FALSE(layout.glyphRuns().isEmpty());
    EXPECT_EQ(layout.glyphRuns().front().rawFont().familyName(), QString::fromLatin1(kEmojiFamily));
}

TEST(EmojiTextTest, CacheDropsTheLeastRecentlyUsedText)
{
    EmojiSegmentCache cache;
    for (int i = 0; i < 512; ++i) {
        cache.segments(QStringLiteral("text %1").arg(i));
    }
    EXPECT_EQ(cache.size(), 512u);
    cache.segments(QStringLiteral("text 0")); // now the most recent
    cache.segments(QStringLiteral("text 512"));
    EXPECT_EQ(cache.size(), 512u);
    EXPECT_TRUE(cache.contains(QStringLiteral("text 0")));
    EXPECT_FALSE(cache.contains(QStringLiteral("text 1")));
    EXPECT_TRUE(cache.contains(QStringLiteral("text 2")));
    EXPECT_TRUE(cache.contains(QStringLiteral("text 512")));
}

TEST(EmojiTextTest, MaxLinesLimitsTheHeight)
{
    EmojiText two(QStringLiteral("one\ntwo\nthree"), baseTextTheme().bodyMedium(), 2);
    EmojiText all(QStringLiteral("one\ntwo\nthree"), baseTextTheme().bodyMedium());
    EXPECT_EQ(two.sizeHint().height(), 40);
    EXPECT_EQ(all.sizeHint().height(), 60);
}

TEST(TooltipTextTest, OffersTheTooltipOnlyWhenCut)
{
    QWidget window;
    window.resize(400, 200);
    new ThemeScope(&window, fallbackTheme());
    auto *text = new TooltipText(QStringLiteral("A rather long proxy name"), std::nullopt, &window);
    const int natural = text->sizeHint().width();
    text->setGeometry(10, 100, natural, text->sizeHint().height());
    window.show();
    EXPECT_FALSE(text->isCut()) << "an exact fit is not cut";

    QTest::mousePress(text, Qt::LeftButton);
    QTest::mouseRelease(text, Qt::LeftButton);
    EXPECT_EQ(text->tooltip(), nullptr);

    text->resize(natural - 1, text->height());
    EXPECT_TRUE(text->isCut());
    QSignalSpy shown(text, &TooltipText::tooltipShown);
    QTest::mousePress(text, Qt::LeftButton);
    ASSERT_TRUE(shown.wait(3000));
    ASSERT_NE(text->tooltip(), nullptr);
    EXPECT_EQ(text->tooltip()->message(), text->text());
    EXPECT_LE(text->tooltip()->geometry().bottom(), text->geometry().top()) << "shown above the text";
    QTest::mouseRelease(text, Qt::LeftButton);
}

TEST(TooltipTextTest, ALongTextWrapsInsideTheBubbleInsteadOfBeingCutAgain)
{
    QWidget window;
    window.resize(900, 400);
    new ThemeScope(&window, fallbackTheme());
    const QString name
        = QStringLiteral("a subscription group name that goes on ").repeated(4) + QStringLiteral("END");
    auto *text = new TooltipText(name, std::nullopt, &window);
    text->setGeometry(10, 300, 120, text->sizeHint().height());
    window.show();
    QSignalSpy shown(text, &TooltipText::tooltipShown);
    QTest::mousePress(text, Qt::LeftButton);
    ASSERT_TRUE(shown.wait(3000));
    TooltipBubble *bubble = text->tooltip();
    ASSERT_NE(bubble, nullptr);
    const TooltipStyle style = tooltipStyle(fallbackTheme());
    EXPECT_LE(bubble->width(), std::ceil(style.maxWidth + style.padding.left() + style.padding.right()));
    EXPECT_GE(bubble->height(), 3 * style.text.lineHeight) << "the whole text, over several lines";
    // The last word is drawn: the bubble's lowest text line is not empty.
    const QImage shot = bubble->grab().toImage();
    const int lastLine
        = static_cast<int>(bubble->height() - style.padding.bottom() - style.text.lineHeight / 2);
    bool inked = false;
    for (int x = static_cast<int>(style.padding.left()); x < shot.width() - style.padding.right() && !inked;
         ++x) {
        inked = shot.pixelColor(x, lastLine) != style.background;
    }
    EXPECT_TRUE(inked);
    QTest::mouseRelease(text, Qt::LeftButton);
}

TEST(CommonChipTest, ActionChipReportsAPressAnywhere)
{
    CommonChip chip(QStringLiteral("DIRECT"), ChipType::action);
    chip.setAvatar(QStringLiteral("link"));
    chip.resize(chip.sizeHint());
    QSignalSpy activated(&chip, &CommonChip::activated);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.width() / 3, chip.height() / 2));
    QTest::keyClick(&chip, Qt::Key_Space);
    QTest::keyClick(&chip, Qt::Key_Return);
    QTest::keyClick(&chip, Qt::Key_Delete);
    EXPECT_EQ(activated.size(), 3);
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("DIRECT"));
    EXPECT_TRUE(chip.deleteMarkRect().isEmpty());
}

TEST(CommonChipTest, RemovableChipReportsOnlyItsDeleteMark)
{
    CommonChip chip(QStringLiteral("keyword"), ChipType::remove);
    chip.resize(chip.sizeHint());
    QSignalSpy activated(&chip, &CommonChip::activated);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(6, chip.height() / 2));
    EXPECT_EQ(activated.size(), 0) << "the label is not the delete action";
    QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.deleteMarkRect().center().toPoint());
    EXPECT_EQ(activated.size(), 1);
    QTest::keyClick(&chip, Qt::Key_Delete);
    QTest::keyClick(&chip, Qt::Key_Backspace);
    EXPECT_EQ(activated.size(), 3);
    chip.setEnabled(false);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.deleteMarkRect().center().toPoint());
    EXPECT_EQ(activated.size(), 3);
}

TEST(IconsTest, IconsAreFoundByName)
{
    ASSERT_TRUE(loadKitFonts());
    for (const char *name : {"home", "expand_more", "close", "settings", "link"}) {
        EXPECT_TRUE(hasIcon(QString::fromLatin1(name), IconVariant::filled)) << name;
        EXPECT_TRUE(hasIcon(QString::fromLatin1(name), IconVariant::outlined)) << name;
    }
    EXPECT_FALSE(hasIcon(QStringLiteral("no_such_icon_here")));
    EXPECT_FALSE(hasIcon(QString()));
}

} // namespace
