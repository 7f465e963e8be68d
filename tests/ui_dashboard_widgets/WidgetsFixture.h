#pragma once

#include "../app_run/AppRunFixture.h"
#include "../ui_kit_navigation/NavigationTestSupport.h"
#include "app/DetectionState.h"
#include "ui/dashboard/widgets/QuickSwitchCard.h"

#include <QColor>
#include <QStringList>

#include <functional>
#include <memory>

namespace vantrel::ui::dashboard::test {

// A settings row as the settings screen would hand one in: a plain row
// with its name as the text.
QWidget *standInRow(const QString &name, QWidget *parent);
OptionRows standInRows();

// The client's state and controller on virtual time with the stand-in core
// at hand, and a themed window with a navigator whose home page holds the
// cards a test puts there.
class WidgetsTest : public ::testing::Test {
protected:
    WidgetsTest();
    ~WidgetsTest() override;

    // The window with an empty home page; `animated` keeps the kit's motion.
    void openWindow(
        kit::ThemeMode mode = kit::ThemeMode::light, bool animated = false, QSize size = {760, 560});
    // Places a card on the home page at its width.
    template <typename Card> Card *place(Card *card, int width = 240)
    {
        card->setFixedWidth(width);
        addToHome(card);
        return card;
    }
    void addToHome(QWidget *card);
    bool until(const std::function<bool()> &condition, int virtualStepMs = 0);
    void settle();
    // Lets painting happen: the window's pending updates and posted calls.
    void paintNow();
    state::RunTimeStates &run() { return h.run(); }
    state::ConfigStates &configs() { return h.global->root().configStates(); }
    const kit::Theme &theme() const { return window->scope->theme(); }
    // The public-address check with an answer the test sets.
    void makeDetection();

    app::test::AppHarness h;
    std::unique_ptr<vantrel::test::NavigatorWindow> window;
    QWidget *home = nullptr;
    std::unique_ptr<app::DetectionState> detection;
    model::AppState detectionApp;
    std::optional<model::Result<model::IpInfo>> nextLookup;
    QStringList messages;
};

// Within a step of each channel.
bool sameColour(const QColor &a, const QColor &b, int tolerance = 2);

} // namespace vantrel::ui::dashboard::test
