// Pictures to look at: the basic configuration page, the port dialog opened
// with its errors and the DNS page, light and dark.
#include "SettingsFixture.h"

#include "async/UncaughtError.h"
#include "support/WidgetShot.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/settings/AdvancedConfigView.h"
#include "ui/settings/ConfigItems.h"
#include "ui/settings/ConfigView.h"
#include "ui/settings/PortDialog.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"

#include <QLineEdit>
#include <QTest>

namespace vantrel::ui::settings::test {
namespace {

TEST_F(SettingsTest, ConfigPortAndDnsShots)
{
    for (const bool dark : {false, true}) {
        editTheme([&](model::ThemeProps &theme) {
            theme.themeMode = dark ? model::ThemeMode::dark : model::ThemeMode::light;
        });
        ASSERT_TRUE(until([&] { return shell->themeScope().theme().dark() == dark; }));
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        resizeTo(1040, 720);

        auto *configPage = new ConfigView(*app.controller);
        async::detach(kit::showModalSideSheet(&shell->homePage(), configPage, 760));
        ASSERT_EQ(shownOnTop<ConfigView>(), configPage);
        QTest::qWait(20);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("settings-config") + suffix)
                .isEmpty());

        QTest::mouseClick(configPage->findChild<PortItem *>()->item()->tile(), Qt::LeftButton);
        PortDialog *ports = shownOnTop<PortDialog>();
        ASSERT_NE(ports, nullptr);
        ports->fields()[0]->setText(QStringLiteral("80"));
        ports->fields()[2]->setText(QStringLiteral("abc"));
        ports->handleUpdate();
        // The long range error wraps onto a second line, and the box and its
        // fields settle around it.
        kit::OutlinedTextField *mixed = ports->fields()[0];
        ASSERT_TRUE(until([&] {
            return ports->fieldsBox()->shownHeight() == ports->fieldsBox()->targetHeight()
                && mixed->height() == mixed->heightForWidth(mixed->width())
                && mixed->height() > ports->fields()[1]->height();
        }));
        QTest::qWait(20);
        EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("settings-ports") + suffix)
                         .isEmpty());
        closeAll();

        auto *dns = new DnsPage(*app.controller);
        async::detach(kit::showModalSideSheet(&shell->homePage(), dns, 760));
        ASSERT_EQ(shownOnTop<DnsPage>(), dns);
        QTest::qWait(20);
        EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("settings-dns") + suffix)
                         .isEmpty());
        closeAll();
    }
}

} // namespace
} // namespace vantrel::ui::settings::test
