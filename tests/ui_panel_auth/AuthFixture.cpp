#include "AuthFixture.h"

#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/panel/auth/AuthFrame.h"

#include <QVBoxLayout>

namespace vantrel::ui::panel::test {

AuthScreenContext AuthTest::authContext()
{
    return AuthScreenContext {*config, *user, *app.controller, app.state->root(), app.clock, storage.get(),
        imageCache.get(), snackBars.get(), {}, true};
}

V2boardStartupPage &AuthTest::makeStartup(int width, int height, bool inNavigator)
{
    window.resize(width, height);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    startup = new V2boardStartupPage(authContext(), [this]() -> QWidget * {
        ++homeBuilds;
        auto *home = new QLabel(QStringLiteral("home"));
        home->setObjectName(QStringLiteral("homeContent"));
        return home;
    });
    if (inNavigator) {
        auto *root = new kit::Navigator(startup);
        root->setObjectName(QStringLiteral("rootNavigator"));
        layout->addWidget(root);
    } else {
        layout->addWidget(startup);
    }
    window.show();
    return *startup;
}

bool AuthTest::until(const std::function<bool()> &condition, int virtualStepMs, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            app.clock.advance(std::chrono::milliseconds(virtualStepMs));
            return condition();
        },
        timeoutMs);
}

QString AuthTest::snackText() const
{
    return snackBars->current() != nullptr ? snackBars->current()->message() : QString();
}

QString AuthTest::mailedCode(const QString &email, const char *purpose) const
{
    const auto answer = panel->get("/_standin/mail?email=" + email.toStdString() + "&purpose=" + purpose);
    EXPECT_EQ(answer.status, 200) << answer.body;
    const auto json = answer.json();
    const auto &holder = json.contains("data") ? json["data"] : json;
    return holder.contains("code") ? QString::fromStdString(holder["code"].get<std::string>()) : QString();
}

QWidget *AuthTest::topAuthPage() const
{
    if (startup == nullptr || startup->authFrame() == nullptr) {
        return nullptr;
    }
    kit::Route *top = startup->authFrame()->navigator()->top();
    return top != nullptr ? top->host() : nullptr;
}

} // namespace vantrel::ui::panel::test
