#pragma once

#include "PanelUiFixture.h"

#include "ui/panel/auth/AuthContext.h"
#include "ui/panel/auth/V2boardStartupPage.h"

#include <QLabel>

#include <functional>

namespace vantrel::ui::panel::test {

// The start-up page in a themed window over the whole client, against the stand-in panel.
using vantrel::panel::test::PanelProcess;

class AuthTest : public PanelUiTest {
protected:
    static constexpr int kWide = 1040;
    static constexpr int kCompact = 480;

    AuthScreenContext authContext();
    // Builds the start-up page filling the window; its home content is a plain label. With
    // `inNavigator` the page is the first page of a root navigator, as in the client, so the
    // header's menus and dialogs have a place to open.
    V2boardStartupPage &makeStartup(int width = kWide, int height = 760, bool inNavigator = false);
    // Runs the event loop, moving virtual time on in steps, until the condition holds.
    bool until(const std::function<bool()> &condition, int virtualStepMs = 20, int timeoutMs = 15000);
    // The message of the snack bar on show, or empty.
    QString snackText() const;
    // The code the stand-in panel mailed to the address.
    QString mailedCode(const QString &email, const char *purpose) const;
    // The page on top of the sign-in frame's navigator.
    QWidget *topAuthPage() const;

    V2boardStartupPage *startup = nullptr;
    int homeBuilds = 0;
};

} // namespace vantrel::ui::panel::test
