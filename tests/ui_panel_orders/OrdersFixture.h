#pragma once

#include "PanelUiFixture.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/navigation/Navigator.h"

#include <QVBoxLayout>

#include <chrono>

namespace vantrel::ui::panel::test {

// The panel screens' fixture with a navigator filling the window, so pages can open their
// sheets and dialogs, and a screen context whose link handler a test may choose.
class OrdersTest : public PanelUiTest {
protected:
    OrdersTest()
    {
        kit::loadKitFonts();
        window.resize(600, 900);
        home = new QWidget;
        auto *homeLayout = new QVBoxLayout(home);
        homeLayout->setContentsMargins(0, 0, 0, 0);
        navigator = new kit::Navigator(home, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
    }

    // Shows the page as the navigator's home content in an active window.
    void place(QWidget *page)
    {
        home->layout()->addWidget(page);
        EXPECT_TRUE(window.showActive());
    }

    PanelScreenContext contextWith(vantrel::panel::ExternalUrlOpener &links) const
    {
        const PanelScreenContext &c = *context;
        return PanelScreenContext {c.config, c.user, c.shop, c.notices, c.pendingRenewPlanId,
            c.pendingResetPlanId, c.commerce, c.storage, c.imageCache, links, c.support, c.controller, c.root,
            c.clock, c.snackBars};
    }

    // Moves virtual time on while the real loop delivers the panel's answers.
    template <typename Done> bool runUntil(Done done)
    {
        return QTest::qWaitFor(
            [&] {
                app.clock.advance(std::chrono::milliseconds(50));
                return done();
            },
            20000);
    }

    QWidget *home;
    kit::Navigator *navigator;
};

} // namespace vantrel::ui::panel::test
