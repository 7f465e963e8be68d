#include "Gallery.h"

#include "ControlTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/controls/Switch.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel::ui::kit;

namespace {

QString shotDir()
{
    QString dir = qEnvironmentVariable("VANTREL_SHOT_DIR");
    if (dir.isEmpty()) {
        dir = QStringLiteral(VANTREL_BIN_DIR "/../test-shots");
    }
    QDir().mkpath(dir);
    return dir;
}

} // namespace

TEST(GalleryTest, EveryControlInEveryStateInLightAndDark)
{
    ASSERT_TRUE(loadKitFonts());
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QImage sheet = vantrel::test::stateSheet(mode);
        ASSERT_FALSE(sheet.isNull());
        const QString name = mode == ThemeMode::light ? QStringLiteral("controls-states-light.png")
                                                      : QStringLiteral("controls-states-dark.png");
        EXPECT_TRUE(sheet.save(QDir(shotDir()).absoluteFilePath(name), "PNG"));
        // The sheet is painted on the theme's surface.
        EXPECT_EQ(
            sheet.pixelColor(2, 2), vantrel::test::controlTheme(mode).color(vantrel::colour::Role::surface));
    }
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        vantrel::test::GalleryWindow gallery(vantrel::test::controlTheme(mode));
        gallery.show();
        vantrel::test::saveWidgetShot(gallery,
            mode == ThemeMode::light ? QStringLiteral("controls-gallery-light")
                                     : QStringLiteral("controls-gallery-dark"));
    }
}

TEST(GalleryTest, TabReachesEveryControlInOrderAndEachHasANameAndRole)
{
    vantrel::test::GalleryWindow gallery(vantrel::test::controlTheme(ThemeMode::light));
    gallery.show();
    gallery.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gallery));
    const QList<QWidget *> chain = gallery.focusChain();
    ASSERT_GT(chain.size(), 20);
    chain.first()->setFocus(Qt::TabFocusReason);
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), chain.at(i))
            << "step " << i << " reached " << QApplication::focusWidget()->metaObject()->className();
    }
    for (QWidget *focusable : chain) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focusable);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << focusable->metaObject()->className();
        EXPECT_NE(accessible->role(), QAccessible::Client) << focusable->metaObject()->className();
    }

    // Space on the gallery's switch flips it and reports the new value.
    auto *toggle = gallery.findChild<Switch *>();
    ASSERT_NE(toggle, nullptr);
    toggle->setFocus(Qt::TabFocusReason);
    QSignalSpy toggled(toggle, &QAbstractButton::toggled);
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
}
