#pragma once

#include "../app_run/AppRunFixture.h"
#include "ui/common/AppLifecycle.h"
#include "ui/kit/Theme.h"

#include <QAbstractAnimation>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel::ui::kit {
class Navigator;
class ThemeScope;
} // namespace vantrel::ui::kit

namespace vantrel::ui::live::test {

ui::kit::Theme liveTheme(ui::kit::ThemeMode mode);

// Animations stand still until stepped, so a row can land in the middle of the jump to the
// newest without the test waiting for the jump.
class SteppedAnimations final : public QAnimationDriver {
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    SteppedAnimations(const SteppedAnimations &) = delete;
    SteppedAnimations &operator=(const SteppedAnimations &) = delete;

    void step(std::chrono::milliseconds by)
    {
        m_elapsed += by.count();
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

// One page of the home view in a themed window, inside a navigator of its
// own as the wide layout places it, over the client's global state and
// controller on virtual time. The application's lifecycle is the test's.
class LiveTest : public ::testing::Test {
protected:
    LiveTest();
    ~LiveTest() override;

    // Places the page in the window and shows it.
    template <typename Page> Page *place(Page *page)
    {
        placeWidget(page);
        return page;
    }
    void placeWidget(QWidget *page);
    void setPage(model::PageLabel page);
    void setTheme(ui::kit::ThemeMode mode);
    // Runs the real event loop until the condition holds, with virtual time standing still.
    bool until(const std::function<bool()> &condition);
    // Starts the core and the proxy on the harness's profile.
    void startProxy();
    // A connection through the proxy's mixed port to a loopback server, held open.
    void openConnection();
    QString shot(QWidget &widget, const QString &name);

    app::test::AppHarness h;
    common::AppLifecycle lifecycle {common::AppLifecycle::Source::detached};
    std::unique_ptr<QWidget> window;
    ui::kit::ThemeScope *scope = nullptr;
    ui::kit::Navigator *navigator = nullptr;
    QTcpServer target;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
};

} // namespace vantrel::ui::live::test
