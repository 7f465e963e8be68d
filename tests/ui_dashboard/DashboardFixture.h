#pragma once

#include "../ui_shell/ShellFixture.h"
#include "ui/dashboard/DashboardView.h"

#include <QString>

class QAbstractButton;

namespace vantrel::ui::dashboard::test {

// The running client on its dashboard, with helpers to find what it shows.
class DashboardTest : public shell::test::ShellTest {
protected:
    void SetUp() override;

    // The dashboard as built now (it is built afresh each time it is shown).
    DashboardView *view() const;
    // Opens the options drawer with its button and waits until it shows.
    DashboardEndDrawer *openDrawer();
    // The first painted button in the window with this text, or null.
    QAbstractButton *buttonWithText(const QString &text) const;
    // Clicks the button with the text once it shows; false when it never does.
    bool clickWhenShown(const QString &text);
    // Moves the proxy's port to a free one, for cases that start the proxy
    // (suites run side by side).
    void useFreeMixedPort();
    // Saves a picture of the window in light and in dark.
    void shootBoth(const QString &name);
};

} // namespace vantrel::ui::dashboard::test
