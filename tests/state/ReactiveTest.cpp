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
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vantrel::state {
namespace {

// The defaults double as expected old values further down: the first change of the port reports
// 7890 as its previous value.
struct Root {
    int port = 7890;
    QString mode = QStringLiteral("rule");
    QList<int> items;
    double ratio = 1.0;
    bool operator==(const Root &) const = default;
};

// Member order matters. The store comes first because the four containers are built on it, and
// destruction in reverse order removes the containers, then the context, then the store.
struct Fixture : ::testing::Test {
    Store<Root> store;
    QObject context;
    State<Root, int> port {store, Lens<Root, int>::member(&Root::port)};
    State<Root, QString> mode {store, Lens<Root, QString>::member(&Root::mode)};
    State<Root, QList<int>> items {store, Lens<Root, QList<int>>::member(&Root::items)};
    State<Root, double> ratio {store, Lens<Root, double>::member(&Root::ratio)};
};

// Lets the queued notifications of derived values run.
void processQueuedCalls()
{
    QCoreApplication::processEvents();
}

TEST_F(Fixture, ListenerRunsAfterTheStoreHoldsTheNewValueAndEqualValuesAreSilent)
{
    std::vector<std::pair<int, int>> seen;
    int storeValueDuringCall = 0;
    // The old value is dereferenced without a check: a listener registered without
    // Delivery::Immediate hears changes only, and a change has a previous value.
    port.listen(&context, [&](const int *before, const int &after) {
        storeValueDuringCall = store.get().port;
        seen.emplace_back(*before, after);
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
    items.listen(&context, [&](const QList<int> *, const QList<int> &) { ++calls; });

    items.set(QList<int> {1, 2});
    // A list built separately has its own buffer. Lists are told apart by that buffer and not by
    // their items, so this set is the second call although == would hold.
    QList<int> sameItems {1, 2};
    items.set(sameItems); // equal items, new collection
    EXPECT_EQ(calls, 2);

    // The list read back still shares the stored buffer, so nothing counts as changed. The port
    // change then copies Root, and the copied list shares its buffer as well, so the count stays
    // at 2.
    items.set(items.value()); // the very same collection
    port.set(1); // the root is copied around the list
    EXPECT_EQ(calls, 2);
}

TEST_F(Fixture, NotANumberCountsAsAChangeEveryTime)
{
    int calls = 0;
    ratio.listen(&context, [&](const double *, const double &) { ++calls; });
    // NaN compares unequal even to itself, so a change test built on equality cannot find it
    // unchanged: both sets notify, the second one from NaN to NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ratio.set(nan);
    ratio.set(nan);
    EXPECT_EQ(calls, 2);
}

TEST_F(Fixture, SelectionNotifiesOnlyWhenTheSelectedPartChanges)
{
    // This container's slice is the root itself. The getter spells out its reference return type
    // because the lambda would otherwise return a copy of the whole Root.
    State<Root, Root> whole {store,
        Lens<Root, Root> {
            [](const Root &r) -> const Root & { return r; }, [](Root &r, Root v) { r = std::move(v); }}};
    std::vector<QString> modes;
    whole.select(
        &context, [](const Root &r) { return r.mode; },
        Listener<QString>([&](const QString *, const QString &after) { modes.push_back(after); }));

    // The first two changes alter the root but leave the mode at "rule", so the selection filters
    // them out. The second "direct" equals the first and adds nothing.
    port.set(1);
    items.set({3});
    mode.set(QStringLiteral("direct"));
    mode.set(QStringLiteral("direct"));
    EXPECT_EQ(modes, std::vector<QString> {QStringLiteral("direct")});
}

TEST_F(Fixture, ListenerEndsWithItsContextAndCanBeCancelled)
{
    int widgetCalls = 0;
    int cancelledCalls = 0;
    auto widget = std::make_unique<QObject>();
    // The returned subscription is dropped here, yet the listener still counts the first change:
    // its life hangs on the context and not on the handle.
    port.listen(widget.get(), [&](const int *, const int &) { ++widgetCalls; });
    auto subscription = port.listen(&context, [&](const int *, const int &) { ++cancelledCalls; });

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
    port.listen(&context, [&](const int *, const int &) { mode.set(QStringLiteral("global")); });
    QString modeSeenByLaterListener;
    // Registered after the listener that writes the mode, so the nested write is in the store by
    // the time this one runs.
    port.listen(&context, [&](const int *, const int &) { modeSeenByLaterListener = mode.value(); });
    std::vector<QString> modeChanges;
    mode.listen(&context, [&](const QString *, const QString &after) { modeChanges.push_back(after); });

    port.set(1);
    EXPECT_EQ(modeSeenByLaterListener, QStringLiteral("global"));
    EXPECT_EQ(modeChanges, std::vector<QString> {QStringLiteral("global")});
}

TEST_F(Fixture, AListenerThatThrowsLeavesLaterChangesDelivered)
{
    bool fail = true;
    std::vector<int> heard;
    port.listen(&context, [&](const int *, const int &now) {
        // std::exchange returns the old flag and clears it in one step, so only the first call
        // throws. The value 1 is therefore missing from what was heard.
        if (std::exchange(fail, false)) {
            throw std::runtime_error("listener failed");
        }
        heard.push_back(now);
    });
    // The exception passes through set to the caller. The store must not stay marked as notifying
    // on that path, or the changes to 2 and 3 would be held back.
    EXPECT_THROW(port.set(1), std::runtime_error);
    port.set(2);
    port.set(3);
    EXPECT_EQ(heard, (std::vector<int> {2, 3}));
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
    // With the last holder gone the family has nothing for the key, so it does not own its
    // objects. The next get builds a fresh one that starts at 0 and not at the 5 written before.
    again.reset();
    EXPECT_EQ(family.peek(QStringLiteral("a")), nullptr);
    EXPECT_EQ(*family.get(QStringLiteral("a")), 0);
    EXPECT_EQ(created, 3);
}

TEST_F(Fixture, DerivedRecomputesOncePerTurnAndEmitsOnlyRealChanges)
{
    int computations = 0;
    const auto label = derive(
        [&](int value, const QString &text) -> QString {
            ++computations;
            // Any positive port becomes 1, so a port change can leave the result as it was. The
            // last step relies on that: going from 2 to 3 gives "global:1" again and stays silent.
            return text + QLatin1Char(':') + QString::number(value > 0 ? 1 : 0);
        },
        port, mode);
    std::vector<QString> emitted;
    label->listen(&context, [&](const QString *, const QString &after) { emitted.push_back(after); });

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
    const auto doubled = derive([](int value) { return value * 2; }, port);
    std::vector<int> emitted;
    doubled->listen(&context, [&](const int *, const int &after) { emitted.push_back(after); });

    port.set(10);
    // This read already brings the value up to date ahead of the queued call. The notification
    // must therefore compare with what listeners last knew, 15780, and not with the value just
    // read, or the change to 20 would be lost.
    EXPECT_EQ(doubled->value(), 20) << "reads are current before the queued notification";
    processQueuedCalls();
    EXPECT_EQ(emitted, std::vector<int> {20});
}

TEST_F(Fixture, DerivedChainsFollowTheirInputs)
{
    const auto doubled = derive([](int value) { return value * 2; }, port);
    // Port 7890 gives 15780 and starts this value at true. Port 10 gives 20 and false, 20 gives 40
    // and still false, 5000 gives 10000 and true, so two values are emitted.
    const auto big = derive([](int value) { return value > 100; }, doubled);
    std::vector<bool> emitted;
    big->listen(&context, [&](const bool *, const bool &after) { emitted.push_back(after); });

    port.set(10);
    processQueuedCalls();
    port.set(20); // 40: the middle value changes, the last one does not
    processQueuedCalls();
    port.set(5000);
    processQueuedCalls();
    EXPECT_EQ(emitted, (std::vector<bool> {false, true}));
}

// What listeners and readers may rely on, whatever they do while being
// called. The lifetime rows are meant for the sanitizer build, where a use
// after free fails at once.
struct ContractCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only, as GoogleTest requires.
    const char *name;
    std::function<void(Fixture &)> run;
};

class ContractTest : public Fixture, public ::testing::WithParamInterface<ContractCase> { };

TEST_P(ContractTest, Holds)
{
    GetParam().run(*this);
}

// A family of derived values keyed by a factor, as screens reach them.
struct Scaled {
    explicit Scaled(State<Root, int> &port)
        : family([&port](const int &factor) {
            // The factor is a reference handed in for this call, so the derived function keeps its
            // own copy. The port is captured by reference and has to outlive this family.
            return derive([factor](int value) { return value * factor; }, port);
        })
    {
    }
    Family<int, Derived<int>> family;
};

const ContractCase kContractCases[] = {
    {"ChainReadsAreCurrentAtEveryLevelAndEachLevelHearsOnce",
        [](Fixture &f) {
            // Port 1 gives b 2 and c 20, and both are read before the queued calls run. Port 2
            // then gives 3 and 30. Each level hears only the final value, once, whatever was read
            // on the way.
            const auto b = derive([](int value) { return value + 1; }, f.port);
            const auto c = derive([](int value) { return value * 10; }, b);
            std::vector<int> heardB;
            std::vector<int> heardC;
            b->listen(&f.context, [&](const int *, const int &now) { heardB.push_back(now); });
            c->listen(&f.context, [&](const int *, const int &now) { heardC.push_back(now); });
            f.port.set(1);
            EXPECT_EQ(c->value(), 20) << "read straight after the change";
            EXPECT_EQ(b->value(), 2);
            f.port.set(2);
            processQueuedCalls();
            EXPECT_EQ(heardB, std::vector<int> {3});
            EXPECT_EQ(heardC, std::vector<int> {30});
        }},
    {"ListenerDropsTheLastHandleOfTheValueItHears",
        [](Fixture &f) {
            auto value = derive([](int port) { return port * 2; }, f.port);
            // Declared ahead of the listener that captures it and filled once listen returns. That
            // is early enough, since this listener is called only from the queued notification.
            Subscription own;
            int later = 0;
            own = value->listen(&f.context, [&](const int *, const int &) {
                own.cancel(); // lets go of the value ...
                value.reset(); // ... and this was its last handle
            });
            value->listen(&f.context, [&](const int *, const int &) { ++later; });
            f.port.set(1);
            processQueuedCalls();
            EXPECT_EQ(value, nullptr);
            // The second listener's context still lives, so it kept the value:
            // the first one dropped a handle, not the value.
            f.port.set(2);
            processQueuedCalls();
            EXPECT_EQ(later, 2);
        }},
    {"ListenerDestroysTheContextThatKeepsTheValue",
        [](Fixture &f) {
            auto owner = std::make_unique<QObject>();
            std::weak_ptr<Derived<int>> watched;
            int calls = 0;
            {
                // The handle lives in this block only. After it the two listeners, and through
                // them their context, are what keeps the value alive.
                auto value = derive([](int port) { return port * 2; }, f.port);
                watched = value;
                value->listen(owner.get(), [&](const int *, const int &) {
                    // The count goes first, as destroying the owner ends this listener while it is
                    // still running; nothing captured is used after the reset.
                    ++calls;
                    owner.reset(); // ends the listener and the value with it
                });
                value->listen(owner.get(), [&](const int *, const int &) { ++calls; });
            }
            f.port.set(1);
            processQueuedCalls();
            EXPECT_EQ(calls, 1) << "nobody is called on a value that is gone";
            EXPECT_TRUE(watched.expired());
        }},
    {"ListenerDropsAFamilyContainerWhileTheStoreNotifies",
        [](Fixture &f) {
            Family<int, State<Root, int>> ports([&f](const int &) {
                return std::make_shared<State<Root, int>>(f.store, fieldLens(&Root::port));
            });
            auto first = ports.get(1);
            auto second = ports.get(2);
            int secondCalls = 0;
            Subscription own = first->listen(&f.context, [&](const int *, const int &) {
                own.cancel();
                first.reset();
                second.reset(); // another container, later in the same walk
            });
            Subscription other = second->listen(&f.context, [&](const int *, const int &) { ++secondCalls; });
            other.cancel(); // only the handle keeps it now
            // The first change runs the listener that cancels itself and drops both containers.
            // The second one shows that the store no longer calls into either of them.
            f.port.set(1);
            f.port.set(2);
            EXPECT_EQ(ports.peek(1), nullptr);
            EXPECT_EQ(ports.peek(2), nullptr);
            EXPECT_EQ(secondCalls, 0);
        }},
    {"ListenerOnATemporaryFamilyHandleKeepsHearing",
        [](Fixture &f) {
            Scaled scaled(f.port);
            std::vector<int> heard;
            // The handle from get dies at the end of this statement; the listener, bound to the
            // context, keeps the value. With factor 3 the ports 1 and 2 arrive as 3 and 6.
            scaled.family.get(3)->listen(
                &f.context, [&](const int *, const int &now) { heard.push_back(now); });
            f.port.set(1);
            processQueuedCalls();
            f.port.set(2);
            processQueuedCalls();
            EXPECT_EQ(heard, (std::vector<int> {3, 6}));
            auto context = std::make_unique<QObject>();
            scaled.family.get(4)->listen(context.get(), [](const int *, const int &) {});
            EXPECT_NE(scaled.family.peek(4), nullptr) << "kept by its listener";
            context.reset();
            EXPECT_EQ(scaled.family.peek(4), nullptr) << "and no longer than the listener's context";
        }},
    {"NestedChangeOfTheSameValueReachesEveryListenerLast",
        [](Fixture &f) {
            std::vector<int> first;
            std::vector<int> second;
            f.port.listen(&f.context, [&](const int *, const int &now) {
                first.push_back(now);
                if (now == 1) {
                    f.port.set(2);
                }
            });
            // Old and new value are stored side by side, so 7890, 1, 1, 2 reads as the changes
            // 7890 to 1 and 1 to 2. If the nested change overtook the outer one here, this
            // listener would end on the outdated 1.
            f.port.listen(&f.context, [&](const int *before, const int &now) {
                second.push_back(*before);
                second.push_back(now);
            });
            f.port.set(1);
            EXPECT_EQ(first, (std::vector<int> {1, 2}));
            EXPECT_EQ(second, (std::vector<int> {7890, 1, 1, 2})) << "in order, the current value last";
        }},
    {"NestedChangeOfAnotherSliceIsNotOverwrittenByTheOuterOne",
        [](Fixture &f) {
            State<Root, Root> whole {f.store,
                Lens<Root, Root> {[](const Root &r) -> const Root & { return r; },
                    [](Root &r, Root v) { r = std::move(v); }}};
            f.port.listen(
                &f.context, [&](const int *, const int &) { f.mode.set(QStringLiteral("global")); });
            std::vector<QString> modes;
            f.mode.listen(&f.context, [&](const QString *, const QString &now) { modes.push_back(now); });
            // One change of two slices; the port's listener changes the mode again.
            f.store.modify([](Root &r) {
                r.port = 1;
                r.mode = QStringLiteral("direct");
            });
            EXPECT_EQ(f.mode.value(), QStringLiteral("global"));
            // Needed before back(), which is undefined on an empty vector. Only the last value is
            // fixed; whether "direct" is heard on the way is left open.
            ASSERT_FALSE(modes.empty());
            EXPECT_EQ(modes.back(), QStringLiteral("global"));
        }},
    {"ImmediateDeliveryHasNoPreviousValue",
        [](Fixture &f) {
            std::vector<std::pair<std::optional<int>, int>> state;
            std::vector<std::pair<std::optional<int>, int>> derived;
            const auto record = [](auto &into) {
                // The null pointer of an immediate call is recorded as nullopt, which keeps it
                // apart from any real old value. The vector is captured by reference and must
                // outlive the listener.
                return [&into](const int *before, const int &now) {
                    into.emplace_back(before ? std::optional<int>(*before) : std::nullopt, now);
                };
            };
            // The current value, 7890, is delivered without waiting for a change. The later change
            // to 1 then arrives as an ordinary one with 7890 as its old value.
            f.port.listen(&f.context, record(state), Delivery::Immediate);
            const auto doubled = derive([](int value) { return value * 2; }, f.port);
            doubled->listen(&f.context, record(derived), Delivery::Immediate);
            f.port.set(1);
            processQueuedCalls();
            using Calls = std::vector<std::pair<std::optional<int>, int>>;
            EXPECT_EQ(state, (Calls {{std::nullopt, 7890}, {7890, 1}}));
            EXPECT_EQ(derived, (Calls {{std::nullopt, 15780}, {15780, 2}}));
        }},
};

INSTANTIATE_TEST_SUITE_P(Reactive, ContractTest, ::testing::ValuesIn(kContractCases),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace vantrel::state
