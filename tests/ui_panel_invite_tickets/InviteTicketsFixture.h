#pragma once

#include "PanelUiFixture.h"
#include "support/WidgetShot.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/panel/account/AccountContext.h"
#include "ui/panel/account/AccountMenu.h"
#include "ui/panel/account/AccountPage.h"
#include "ui/panel/account/InvitePage.h"
#include "ui/panel/support/TicketListPage.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace vantrel::ui::panel::test {

// The client signed in to the stand-in panel, with a navigator in the window for the pages,
// their dialogs and sheets.
class PanelPagesTest : public PanelUiTest {
protected:
    void signedIn(QSize size, const std::string &kind = "v2board")
    {
        kit::loadKitFonts();
        startPanel(kind);
        loadConfig();
        signIn();
        showAccount(size);
    }

    // The account page as the window's home, its menu opening the pages as the shell has it.
    void showAccount(QSize size)
    {
        // The pop-up notice is taken as seen, so no dialog stands over the pages.
        auto seen = notices->getPopupNotice();
        settle(seen);
        window.resize(size);
        const PanelScreenContext screens = *context;
        AccountContext entries {screens, {}, {}, {}, {}, {}, {}, {}, {}};
        entries.ticketsPage = [screens]() -> QWidget * { return new TicketListPage(screens); };
        entries.invitePage = [screens]() -> QWidget * { return new InvitePage(screens); };
        account = new V2boardAccountView(std::move(entries));
        home = account;
        navigator = new kit::Navigator(home, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        window.fill(kit::ThemeMode::light);
        ASSERT_TRUE(window.showActive());
    }

    // Opens an entry of the account page's menu as a user does, once the menu shows it.
    void openEntry(AccountEntry entry)
    {
        AccountMenuItem *item = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                item = account->entryItem(entry);
                return item != nullptr && item->isVisible();
            },
            20000));
        item->click();
    }

    // The top route's widget of the given type, once it is there.
    template <typename T> T *waitForTop(const char *objectName = nullptr)
    {
        T *found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QList<T *> all
                    = window.findChildren<T *>(objectName ? QString::fromLatin1(objectName) : QString());
                for (T *candidate : all) {
                    if (candidate->isVisible()) {
                        found = candidate;
                    }
                }
                return found != nullptr;
            },
            10000));
        return found;
    }

    // The dialog's action labelled so.
    static QAbstractButton *action(kit::CommonDialog &dialog, const QString &label)
    {
        for (QWidget *widget : dialog.actions()) {
            auto *button = qobject_cast<QAbstractButton *>(widget);
            if (button != nullptr && button->text() == label) {
                return button;
            }
        }
        return nullptr;
    }

    void shoot(const QString &name)
    {
        for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
            window.scope->setTheme(panelTheme(mode));
            window.fill(mode);
            QCoreApplication::processEvents();
            vantrel::test::saveWidgetShot(window,
                name + (mode == kit::ThemeMode::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        }
        window.scope->setTheme(panelTheme(kit::ThemeMode::light));
        window.fill(kit::ThemeMode::light);
    }

    V2boardAccountView *account = nullptr;
    QWidget *home = nullptr;
    kit::Navigator *navigator = nullptr;
};

} // namespace vantrel::ui::panel::test
