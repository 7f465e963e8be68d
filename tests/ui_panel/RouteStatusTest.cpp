#include "PanelUiFixture.h"

#include "i18n/LocalizedText.h"
#include "panel/routing/ConfigNotifier.h"
#include "ui/panel/common/ApiRouteStatus.h"

#include <QSignalSpy>

namespace vantrel::ui::panel::test {
namespace {

TEST(ApiRouteStatusTest, SnapshotsResolveToTheirKindAndColour)
{
    const kit::Theme theme = panelTheme(kit::ThemeMode::light);
    const QString proxy = QStringLiteral("socks5://127.0.0.1:17890");
    // The rows fix the order of the questions. Without a config, loading decides between checking
    // and unconfigured; with one, missing fallback links mean unconfigured even while reloading
    // and with a proxy at hand. Only then does the proxy count, and it needs both the flag and a
    // URL that is not blank: two spaces give direct.
    const struct {
        const char *name;
        ApiRouteStatusSnapshot snapshot;
        ApiRouteStatusKind kind;
        colour::Role role;
    } rows[] = {
        {"no config while loading", {true, false, false, false, {}}, ApiRouteStatusKind::checking,
            colour::Role::secondary},
        {"no config after a failed load", {false, false, true, false, {}}, ApiRouteStatusKind::unconfigured,
            colour::Role::onSurfaceVariant},
        {"no fallback links", {false, true, false, false, {}}, ApiRouteStatusKind::unconfigured,
            colour::Role::onSurfaceVariant},
        {"no fallback links while reloading", {true, true, false, true, proxy},
            ApiRouteStatusKind::unconfigured, colour::Role::onSurfaceVariant},
        {"through the proxy", {false, true, true, true, proxy}, ApiRouteStatusKind::proxy,
            colour::Role::tertiary},
        {"needs the proxy, blank URL", {false, true, true, true, QStringLiteral("  ")},
            ApiRouteStatusKind::direct, colour::Role::primary},
        {"needs the proxy, no URL", {false, true, true, true, {}}, ApiRouteStatusKind::direct,
            colour::Role::primary},
        {"a proxy URL it does not need", {false, true, true, false, proxy}, ApiRouteStatusKind::direct,
            colour::Role::primary},
    };
    for (const auto &row : rows) {
        const ApiRouteStatusPresentation shown = resolveApiRouteStatusPresentation(theme, row.snapshot);
        EXPECT_EQ(shown.kind, row.kind) << row.name;
        // The colour is compared through its theme role, so the check does not depend on the
        // shades the theme generates.
        EXPECT_EQ(shown.color, theme.color(row.role)) << row.name;
    }
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    EXPECT_EQ(apiRouteStatusLabel(texts, ApiRouteStatusKind::checking), texts.apiConnectionChecking());
    EXPECT_EQ(apiRouteStatusLabel(texts, ApiRouteStatusKind::direct), texts.apiConnectionDirect());
}

TEST(ApiRouteStatusTest, TwoQuickTapsLeaveOneHint)
{
    async::VirtualClock clock;
    PanelWindow window;
    window.resize(400, 300);
    kit::SnackBarHost snackBars(&window, clock);
    auto *action = new ApiRouteStatusAction(snackBars, clock, 20, 4, &window);
    action->setSnapshot({false, true, false, false, {}});
    ASSERT_TRUE(window.showActive());
    // The area to click must be at least 40 each way, whatever sizes were passed above.
    EXPECT_GE(action->width(), 40);
    EXPECT_GE(action->height(), 40);

    QTest::mouseClick(action, Qt::LeftButton);
    QTest::mouseClick(action, Qt::LeftButton);
    ASSERT_NE(snackBars.current(), nullptr);
    EXPECT_EQ(snackBars.current()->message(), i18n::appLocalizations().apiConnectionUnconfigured());
    // The second tap must replace the first hint and not queue behind it, or quick taps would show
    // the same text over and over.
    EXPECT_EQ(snackBars.waiting(), 0);
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(snackBars.current(), nullptr) << "a hint lasts 2 s";
}

using ApiRouteWatcherTest = PanelUiTest;

TEST_F(ApiRouteWatcherTest, OnlyChangedSnapshotsAreReported)
{
    startPanel();
    // Declared before the watcher, so the watcher is destroyed first. A QObject parent that went
    // first would delete its child, which here lives on the stack.
    QObject owner;
    ApiRouteStatusWatcher watcher(*config, &owner);
    QSignalSpy changed(&watcher, &ApiRouteStatusWatcher::changed);
    // The watcher and the spy exist before the load, so no change on the way is missed. Loading
    // may pass through several snapshots, so the count has only a lower limit and the last one
    // reported is compared.
    loadConfig();
    ASSERT_GE(changed.count(), 1);
    const ApiRouteStatusSnapshot loaded = watcher.snapshot();
    EXPECT_TRUE(loaded.hasConfig);
    EXPECT_TRUE(loaded.hasFallbackProxies);
    EXPECT_FALSE(loaded.isLoading);
    EXPECT_EQ(changed.last().at(0).value<ApiRouteStatusSnapshot>(), loaded);

    // The cached configuration is replaced (the state changes), the route is not.
    changed.clear();
    // A copy, so it keeps the old cached configuration for the comparison after the restore.
    const auto before = config->state();
    wait(config->restoreCachedConfig());
    // Without this check the zero below would also pass if the restore had done nothing at all.
    EXPECT_NE(config->state().cachedConfig, before.cachedConfig) << "the state did change";
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
} // namespace vantrel::ui::panel::test
