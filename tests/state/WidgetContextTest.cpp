// A subscription made with a widget as its context ends with the widget:
// state changes after the widget is gone must not call into it (the
// sanitizer build turns such a call into a failure).
#include "StateFixture.h"

#include <QLabel>

#include <memory>

namespace vantrel::state {
namespace {

using WidgetContextTest = testing::StateFixture;

TEST_F(WidgetContextTest, SubscriptionsEndWhenTheWidgetIsDestroyed)
{
    auto label = std::make_unique<QLabel>();
    QLabel *target = label.get();
    const auto show = [target](const QString &text) { target->setText(text); };
    auto query = run.queryProvider(model::QueryTag::proxies);
    const Subscription direct
        = query->listen(target, [show](const QString *, const QString &after) { show(after); });
    run.isMobileViewProvider().listen(
        target, [show](const bool *, const bool &mobile) { show(mobile ? QStringLiteral("m") : QString()); });
    run.trafficsProvider().listen(target, [show](const auto &, const auto &) { show(QStringLiteral("t")); });

    query->set(QStringLiteral("hk"));
    EXPECT_EQ(target->text(), QStringLiteral("hk"));

    label.reset();
    EXPECT_FALSE(direct.active());
    query->set(QStringLiteral("jp"));
    run.viewSizeProvider().set(QSizeF(1200, 800));
    run.viewSizeProvider().set(QSizeF(300, 800));
    run.trafficsProvider().addTraffic({1, 1});
    settle();
    EXPECT_EQ(root.appState().get().traffics->size(), 1U);
}

} // namespace
} // namespace vantrel::state
