#include "PaintedTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/ThemeOverride.h"
#include "ui/kit/painted/ColorSchemeBox.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel::ui::kit;
using vantrel::colour::Role;
using vantrel::test::PaintedWindow;

namespace {

TEST(SwatchTest, OverrideWinsInsideItsSubtreeOnlyAndFollowsTheBrightness)
{
    PaintedWindow window;
    auto *outside = new QWidget(&window);
    auto *inside = new QWidget;
    auto *box = new PrimaryColorBox(QColor(0xE0, 0x40, 0x40), inside, &window);
    EXPECT_EQ(&themeOf(outside), &window.scope->theme());
    EXPECT_EQ(&themeOf(inside), &box->themeOverride().theme());
    const QColor ownPrimary = themeOf(inside).color(Role::primary);
    EXPECT_NE(ownPrimary, themeOf(outside).color(Role::primary));
    EXPECT_GT(ownPrimary.red(), ownPrimary.blue()) << "grown from the red seed";
    EXPECT_FALSE(themeOf(inside).dark());

    QSignalSpy changed(&box->themeOverride(), &ThemeOverride::themeChanged);
    window.scope->setTheme(vantrel::test::paintedTheme(ThemeMode::dark));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(themeOf(inside).dark());
}

TEST(SwatchTest, SchemeBoxPaintsPrimaryLeftAndSecondaryOverTertiaryRight)
{
    PaintedWindow window;
    ColorSchemeBox box(QColor(0x2E, 0x7D, 0x32), false, &window);
    box.resize(box.sizeHint());
    EXPECT_EQ(box.sizeHint(), QSize(88, 88));
    const Theme &scheme = themeOf(box.swatch());
    const QImage image = box.swatch()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(72, 72));
    EXPECT_EQ(image.pixelColor(18, 36), scheme.color(Role::primary));
    EXPECT_EQ(image.pixelColor(54, 20), scheme.color(Role::secondary));
    EXPECT_EQ(image.pixelColor(54, 52), scheme.color(Role::tertiary));
    EXPECT_NE(image.pixelColor(1, 1), scheme.color(Role::primary)) << "the corners are cut round";

    QSignalSpy pressed(&box, &QAbstractButton::clicked);
    box.show();
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_FALSE(box.isSelected()) << "the owner decides the selection";
}

TEST(SwatchTest, Shots)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        PaintedWindow window(mode);
        const Theme &theme = window.scope->theme();
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, theme.color(vantrel::colour::Role::surfaceContainerLow));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto *row = new QHBoxLayout(&window);
        row->addWidget(new ColorSchemeBox(std::nullopt, false));
        row->addWidget(new ColorSchemeBox(QColor(0x4A, 0x90, 0xE2), true));
        row->addWidget(new ColorSchemeBox(QColor(0xE0, 0x40, 0x40), false));
        row->addWidget(new ColorSchemeBox(QColor(0x2E, 0x7D, 0x32), false));
        window.resize(400, 110);
        window.show();
        const QString name = mode == ThemeMode::light ? QStringLiteral("kit5-swatches-light")
                                                      : QStringLiteral("kit5-swatches-dark");
        EXPECT_FALSE(vantrel::test::saveWidgetShot(window, name).isEmpty());
    }
}

} // namespace
