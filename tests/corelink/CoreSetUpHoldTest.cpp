// Requests and the core's set-up: what needs a set-up core waits until the core connected now is
// said to be set up, fails at once when none is coming and after a limit when one does not come,
// and the set-up's own requests are never held. Against the stand-in core, which refuses what
// touches its files until it is initialised, as the real core does.
#include "CoreLinkFixture.h"

#include <QFile>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::corelink;
using namespace vantrel::corelink::test;

namespace {

// A file in the core's home, which a set-up core deletes when asked and one that is not refuses
// to touch.
QString strayFile(LinkHarness &h, const QString &name)
{
    const QString path = h.paths.homeDirPath() + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("stray");
    return path;
}

} // namespace

// A request asked between the core's connection and its set-up waits, and goes once the owner
// says the core is set up; the set-up's own requests go meanwhile. The next core that connects is
// not taken as set up by the word said for the one before it.
TEST(CoreSetUpHold, ARequestAskedBeforeTheSetUpIsAnsweredAfterIt)
{
    LinkHarness h;
    h.service->setCoreSetUp(CoreSetUp::coming);
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());

    const QString first = strayFile(h, QStringLiteral("first.yaml"));
    auto deleting = h.controller->deleteFile(first);
    auto memory = h.controller->getMemory();
    // Both would be answered before these, in the core's order, had they gone.
    auto asking = h.controller->isInit();
    EXPECT_FALSE(h.wait(asking));
    auto initialising = h.service->init(model::InitParams {h.paths.homeDirPath(), 1});
    EXPECT_TRUE(h.wait(initialising));
    EXPECT_FALSE(deleting.isReady());
    EXPECT_FALSE(memory.isReady());
    EXPECT_TRUE(QFile::exists(first));

    h.service->setCoreSetUp(CoreSetUp::ready);
    EXPECT_EQ(h.wait(deleting), QString());
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_GT(h.wait(memory), 0);

    // A restart whose word for the new core has not come yet.
    auto stopping = h.service->shutdown();
    ASSERT_TRUE(h.wait(stopping));
    auto again = h.service->preload();
    ASSERT_EQ(h.wait(again), QString());
    const QString second = strayFile(h, QStringLiteral("second.yaml"));
    auto held = h.controller->deleteFile(second);
    auto reInit = h.service->init(model::InitParams {h.paths.homeDirPath(), 1});
    EXPECT_TRUE(h.wait(reInit));
    EXPECT_FALSE(held.isReady());
    h.service->setCoreSetUp(CoreSetUp::ready);
    EXPECT_EQ(h.wait(held), QString());
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(h.logged(QStringLiteral("not initialised"))) << h.logs.join(u'\n').toStdString();
}

// With no core and none coming a request fails at once; one held for a core that stops coming
// fails as the owner says so, and one held for a core that never comes fails at the limit.
TEST(CoreSetUpHold, WithoutACoreComingARequestFailsAtOnceOrAtTheLimit)
{
    struct Case {
        const char *name;
        // Said before the request is asked.
        CoreSetUp before;
        // Said while it waits, if anything.
        std::optional<CoreSetUp> then;
        // Virtual time it still waits; then it fails within 1 ms.
        std::chrono::milliseconds waits;
    };
    const Case cases[] = {
        {"no core", CoreSetUp::none, std::nullopt, 0ms},
        {"no core any more", CoreSetUp::coming, CoreSetUp::none, 0ms},
        {"a core that never comes", CoreSetUp::coming, std::nullopt, 9999ms},
        {"a ready word with no core connected", CoreSetUp::ready, std::nullopt, 9999ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinkHarness h;
        h.service->setCoreSetUp(c.before);
        auto memory = h.controller->getMemory();
        auto update = h.controller->updateExternalProvider(QStringLiteral("ads"));
        if (c.then) {
            EXPECT_FALSE(memory.isReady());
            h.service->setCoreSetUp(*c.then);
        }
        h.clock.advance(c.waits);
        EXPECT_EQ(memory.isReady(), c.waits == 0ms);
        h.clock.advance(1ms);
        ASSERT_TRUE(memory.isReady());
        EXPECT_EQ(h.wait(memory), 0);
        EXPECT_EQ(h.wait(update), QStringLiteral("coreNoAnswer"));
        EXPECT_EQ(h.service->pendingCount(), 0);
    }
}
