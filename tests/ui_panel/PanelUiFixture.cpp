#include "PanelUiFixture.h"

namespace vantrel::ui::panel::test {

PanelUiTest::PanelUiTest()
{
    window.resize(480, 640);
}

PanelUiTest::~PanelUiTest()
{
    // Screens go before the parts they use.
    qDeleteAll(window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // The context was built over the snack bar host, so it goes first.
    context.reset();
    snackBars.reset();
}

void PanelUiTest::startPanel(const std::string &kind)
{
    // Has to run first, since the lines below dereference the user, config, storage and services.
    // Each later object is likewise made before the one that takes it: commerce before shop, and
    // all of them before the context.
    start({}, kind);
    snackBars = std::make_unique<kit::SnackBarHost>(&window, app.clock);
    commerce = std::make_unique<vantrel::panel::CommerceRepository>(*user);
    shop = std::make_unique<vantrel::panel::ShopNotifier>(*commerce);
    notices = std::make_unique<vantrel::panel::NoticeNotifier>(*user, app.services->prefsStore());
    imageCache = std::make_unique<vantrel::panel::PanelImageCache>(imageDir.path(), fetcher, app.clock);
    context = std::make_unique<PanelScreenContext>(
        PanelScreenContext {*config, *user, *shop, *notices, pendingRenew, pendingReset, *commerce, *storage,
            *imageCache, opener, support, *app.controller, app.state->root(), app.clock, *snackBars});
}

int PanelUiTest::requestCount(const std::string &path) const
{
    const auto answer = panel->get("/_standin/requests?path=" + path);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json()["data"]["count"].get<int>();
}

} // namespace vantrel::ui::panel::test
