// The system's colours as the program's graph hands them on: read once at start, kept in the
// global state, where the screens' system-colour previews (the theme page's swatches and the
// sign-in page's colour dialog) read them.
#include "GraphFixture.h"

#include "colour/SystemColours.h"
#include "platform/look/PlatformLook.h"

namespace vantrel::app::test {
namespace {

TEST(ClientGraphColours, TheSystemsAccentReachesTheGlobalStateTheScreensReadItFrom)
{
    platform::SystemLook look = platform::defaultSystemLook();
    // Not the built-in accent, which the global state holds before anything is handed over.
    look.accentColor = 0xFF00897Bu;
    ASSERT_NE(look.accentColor, colour::kDefaultAccentColor);
    GraphFixture f(true, {}, look);
    f.load();
    EXPECT_EQ(f.graph->globalState().systemColours().accentColor, look.accentColor);
    EXPECT_EQ(f.graph->globalState().systemColours(), f.graph->systemColours())
        << "one record of the system's colours for the whole client";
}

} // namespace
} // namespace vantrel::app::test
