// The reactive layer under the state containers: one truth in the store,
// write-back before notification, change detection, selections, families,
// derived values and listener lifetimes.
#include "state/Derived.h"
#include "state/Family.h"
#include "state/State.h"
#include "state/Store.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace vantrel::state {
namespace {

struct Root {
    int port = 7890;
    QString mode = QStringLiteral("rule");
    QList<int> items;
    double ratio = 1.0;
    bool operator==(const Root &) const = default;
};

struct Fixture : ::testing::Test {
    Store<Root> store;
    QObject context;
    State<Root, int> port {store, Lens<Root, int>::member(&Root::port)};
    State<Root, QString> mode {store, Lens<Root, QString>::member(&Root::mode)};
    State<Root, QList<int>> items {store, Lens<Root, QList<int>>::member(&Root::items)};
    State<Root, double> ratio {store, Lens<Root, double>::member(&Root::ratio)};
};

void processQueuedCalls()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST_F(Fixture, ListenerRunsAfterTheStoreHoldsTheNewValueAndEqualValuesAreSilent)
{
    std::vector<std::pair<int, int>> seen;
    int storeValueDuringCall = 0;
    port.listen(&context, [&](const int &before, const int &after) {
        storeValueDuringCall = store.get().port;
        seen.emplace_back(before, after);
    });

    EXPECT_TRUE(port.set(7891));
    EXPECT_EQ(storeValueDuringCall, 7891);

    const auto untouched = store.snapshot();
    EXPECT_FALSE(port.set(7891));
    EXPECT_EQ(store.snapshot(), untouched) << "an equal value must not replace the root";
    mode.set(QStringLiteral("global")); // another slice: not this listener's business

    EXPECT_EQ(seen, (std::vector<std::pair<int, int>> {{7890, 7891}}));
}

TEST_F(Fixture, NewCollectionAlwaysNotifiesButACopiedOneDoesNot)
{
    int calls = 0;
    items.listen(&context, [&](const QList<int> &, const QList<int> &) { ++calls; });

    items.set(QList<int> {1, 2});
    QList<int> sameItems {1, 2};
    items.set(sameItems); // equal items, new collection
    EXPECT_EQ(calls, 2);

    items.set(items.value()); // the very same collection
    port.set(1); // the root is copied around the list
    EXPECT_EQ(calls, 2);
}

TEST_F(Fixture, NotANumberCountsAsAChangeEveryTime)
{
    int calls = 0;
    ratio.listen(&context, [&](const double &, const double &) { ++calls; });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ratio.set(nan);
    ratio.set(nan);
    EXPECT_EQ(calls, 2);
}

TEST_F(Fixture, SelectionNotifiesOnlyWhenTheSelectedPartChanges)
{
    State<Root, Root> whole {store,
        Lens<Root, Root> {
            [](const Root &r) -> const Root & { return r; }, [](Root &r, Root v) { r = std::move(v); }}};
    std::vector<QString> modes;
    whole.select(
        &context, [](const Root &r) { return r.mode; },
        std::function<void(const QString &, const QString &)>(
            [&](const QString &, const QString &after) { modes.push_back(after); }));

    port.set(1);
    items.set({3});
    mode.set(QStringLiteral("direct"));
    mode.set(QStringLiteral("direct"));
    EXPECT_EQ(modes, std::vector<QString> {QStringLiteral("direct")});
}

TEST_F(Fixture, ImmediateDeliveryGivesTheCurrentValueFirst)
{
    std::vector<int> seen;
    port.listen(
        &context, [&](const int &, const int &after) { seen.push_back(after); }, Delivery::Immediate);
    port.set(1);
    EXPECT_EQ(seen, (std::vector<int> {7890, 1}));
}

TEST_F(Fixture, ListenerEndsWithItsContextAndCanBeCancelled)
{
    int widgetCalls = 0;
    int cancelledCalls = 0;
    auto widget = std::make_unique<QObject>();
    port.listen(widget.get(), [&](const int &, const int &) { ++widgetCalls; });
    auto subscription = port.listen(&context, [&](const int &, const int &) { ++cancelledCalls; });

    port.set(1);
    widget.reset();
    subscription.cancel();
    port.set(2);

    EXPECT_EQ(widgetCalls, 1);
    EXPECT_EQ(cancelledCalls, 1);
    EXPECT_FALSE(subscription.active());
}

TEST_F(Fixture, NestedChangesKeepEveryListenerOnTheTruth)
{
    // The first listener reacts to a port change by changing the mode; a
    // later listener of the port must still see a store that holds both.
    port.listen(&context, [&](const int &, const int &) { mode.set(QStringLiteral("global")); });
    QString modeSeenByLaterListener;
    port.listen(&context, [&](const int &, const int &) { modeSeenByLaterListener = mode.value(); });
    std::vector<QString> modeChanges;
    mode.listen(&context, [&](const QString &, const QString &after) { modeChanges.push_back(after); });

    port.set(1);
    EXPECT_EQ(modeSeenByLaterListener, QStringLiteral("global"));
    EXPECT_EQ(modeChanges, std::vector<QString> {QStringLiteral("global")});
}

TEST(FamilyTest, EqualKeysShareOneObjectThatLivesAsLongAsItsHolders)
{
    int created = 0;
    Family<QString, int> family([&](const QString &) {
        ++created;
        return std::make_shared<int>(0);
    });

    auto a = family.get(QStringLiteral("a"));
    auto again = family.get(QStringLiteral("a"));
    auto b = family.get(QStringLiteral("b"));
    EXPECT_EQ(a, again);
    EXPECT_NE(a, b);
    *a = 5;
    EXPECT_EQ(*b, 0);
    EXPECT_EQ(created, 2);

    a.reset();
    EXPECT_EQ(*family.peek(QStringLiteral("a")), 5) << "still held by another holder";
    again.reset();
    EXPECT_EQ(family.peek(QStringLiteral("a")), nullptr);
    EXPECT_EQ(*family.get(QStringLiteral("a")), 0);
    EXPECT_EQ(created, 3);
}

TEST_F(Fixture, DerivedRecomputesOncePerTurnAndEmitsOnlyRealChanges)
{
    int computations = 0;
    Derived<QString> label([&]() -> QString {
        ++computations;
        return store.get().mode + QLatin1Char(':') + QString::number(store.get().port > 0 ? 1 : 0);
    });
    label.dependsOn(port).dependsOn(mode);
    std::vector<QString> emitted;
    label.listen(&context, [&](const QString &, const QString &after) { emitted.push_back(after); });

    port.set(1);
    port.set(2);
    mode.set(QStringLiteral("global"));
    processQueuedCalls();
    EXPECT_EQ(emitted, std::vector<QString> {QStringLiteral("global:1")});
    EXPECT_EQ(computations, 2) << "one initial computation, one for the whole turn";

    port.set(3); // result unchanged
    processQueuedCalls();
    EXPECT_EQ(emitted.size(), 1U);
}

TEST_F(Fixture, DerivedReadWhileStaleStillNotifies)
{
    Derived<int> doubled([&] { return store.get().port * 2; });
    doubled.dependsOn(port);
    std::vector<int> emitted;
    doubled.listen(&context, [&](const int &, const int &after) { emitted.push_back(after); });

    port.set(10);
    EXPECT_EQ(doubled.value(), 20) << "reads are current before the queued recomputation";
    processQueuedCalls();
    EXPECT_EQ(emitted, std::vector<int> {20});
}

TEST_F(Fixture, DerivedChainsFollowTheirInputs)
{
    Derived<int> doubled([&] { return store.get().port * 2; });
    doubled.dependsOn(port);
    Derived<bool> big([&] { return doubled.value() > 100; });
    big.dependsOn(doubled);
    std::vector<bool> emitted;
    big.listen(&context, [&](const bool &, const bool &after) { emitted.push_back(after); });

    port.set(10);
    processQueuedCalls();
    port.set(20); // 40: the middle value changes, the last one does not
    processQueuedCalls();
    port.set(5000);
    processQueuedCalls();
    EXPECT_EQ(emitted, (std::vector<bool> {false, true}));
}

} // namespace
} // namespace vantrel::state
