// One apply against the stand-in core: the profile read through the core, the runtime file
// written, and the core loading it.
#include "../corelink/CoreLinkFixture.h"

#include "runtime/builder/RuntimeConfig.h"
#include "runtime/builder/YamlWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel::runtime {
namespace {

using corelink::test::LinkHarness;

void writeProfile(const LinkHarness &h, const QString &id, const QByteArray &content)
{
    const QString path = h.paths.getProfilePath(id);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void startCore(LinkHarness &h)
{
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());
    auto init = h.service->init(model::InitParams {h.paths.homeDirPath(), 10});
    ASSERT_TRUE(h.wait(init));
}

TEST(RuntimeConfigCore, ProfileIsBuiltWrittenAndLoadedByTheCore)
{
    LinkHarness h;
    startCore(h);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    writeProfile(h, QStringLiteral("1"),
        "mixed-port: 0\nproxies:\n  - {name: P, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, "
        "password: x}\nproxy-groups:\n  - {name: G, type: select, proxies: [P]}\nrules:\n  - MATCH,G\n");

    RuntimeInputs inputs;
    inputs.profileId = QStringLiteral("1");
    inputs.profilesDir = QFileInfo(h.paths.getProfilePath(QStringLiteral("1"))).absolutePath();
    inputs.settings.mixedPort = 0;
    inputs.addedRules = {{QStringLiteral("r"), QStringLiteral("DOMAIN,x.example,MATCH")}};
    auto build = makeRealConfig(*h.controller, inputs);
    const Json config = h.wait(build);
    EXPECT_FALSE(config.contains("rule"));
    EXPECT_EQ(config.at("rules"), Json::parse(R"(["DOMAIN,x.example,G","MATCH,G"])"));
    EXPECT_EQ(config.items().begin().key(), "mixed-port");

    auto write = writeRuntimeConfig(h.paths.configFilePath(), config);
    h.wait(write);
    EXPECT_EQ(readAll(h.paths.configFilePath()), QByteArray::fromStdString(encodeYaml(config)));
    const model::SetupParams params {
        model::TextMap {{QStringLiteral("G"), QStringLiteral("P")}}, QStringLiteral("http://probe.test/")};
    auto setup = h.controller->setupConfig(params);
    EXPECT_EQ(h.wait(setup), QString());
}

TEST(RuntimeConfigCore, RejectedProfileFailsAndNoProfileGivesAnEmptyMap)
{
    LinkHarness h;
    startCore(h);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    writeProfile(h, QStringLiteral("2"), "a: [");
    RuntimeInputs inputs;
    inputs.profileId = QStringLiteral("2");
    auto rejected = makeRealConfig(*h.controller, inputs);
    EXPECT_THROW(h.wait(rejected), corelink::CoreLinkError);

    inputs.profileId.clear();
    auto empty = makeRealConfig(*h.controller, inputs);
    const Json config = h.wait(empty);
    auto write = writeRuntimeConfig(h.paths.configFilePath(), config);
    h.wait(write);
    EXPECT_EQ(readAll(h.paths.configFilePath()), QByteArray("{}\n"));
}

TEST(RuntimeConfigCore, UnwritableFileFailsWithTheReason)
{
    LinkHarness h;
    const QString blocker = h.paths.homeDirPath() + QStringLiteral("/blocker");
    QDir().mkpath(h.paths.homeDirPath());
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto write = genValidateFile(blocker + QStringLiteral("/config.yaml"), QStringLiteral("a: 1\n"));
    EXPECT_THROW(h.wait(write), std::runtime_error);
}

} // namespace
} // namespace vantrel::runtime
