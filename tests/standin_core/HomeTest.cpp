// Paths in requests: the stand-in reads, writes and deletes only inside its home.
#include "CoreProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vantrel::standin::test;
namespace fs = std::filesystem;

namespace {

// A folder beside the home directory, with a file that must survive every request.
class Outside final {
public:
    // The folder's path starts with the home path itself: a home of /tmp/x gives /tmp/x-outside. A
    // check that only compared the leading characters would therefore take it for a path inside.
    explicit Outside(const CoreProcess &core)
        : m_dir(core.home() + "-outside")
    {
        writeFile(victim(), "keep me\n");
    }
    ~Outside()
    {
        // The overload that takes an error code keeps a failed clean-up from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    Outside(const Outside &) = delete;
    Outside &operator=(const Outside &) = delete;
    const std::string &dir() const { return m_dir; }
    std::string victim() const { return m_dir + "/victim.yaml"; }

private:
    std::string m_dir;
};

TEST(StandinCoreHome, PathsThatLeadOutOfTheHomeDirectoryAreRefused)
{
    CoreProcess core;
    Outside outside(core);
    // Before initClash the core has no home to compare with, so it must refuse even to look at the
    // path.
    EXPECT_NE(core.call("deleteFile", outside.victim())["data"].get<std::string>().find("not initialised"),
        std::string::npos);
    core.init();
    fs::create_directory_symlink(outside.dir(), core.home() + "/link");
    const std::string outsideName = fs::path(outside.dir()).filename().string();
    // In order: an absolute path outside, a climb out with "..", the same climb as a relative
    // path, a way out through the link, the home directory itself in two spellings, and an empty
    // path. The home itself is refused too, or deleteFile could remove everything in it.
    const std::string paths[] = {
        outside.victim(),
        core.home() + "/../" + outsideName + "/victim.yaml",
        "../" + outsideName + "/victim.yaml",
        core.home() + "/link/victim.yaml",
        core.home(),
        core.home() + "/.",
        "",
    };
    for (const char *method : {"getConfig", "validateConfig", "deleteFile"}) {
        for (const auto &path : paths) {
            const Json answer = core.call(method, path);
            EXPECT_EQ(answer["code"], -1) << method << " " << path;
            EXPECT_NE(
                answer["data"].get<std::string>().find("is not inside the home directory"), std::string::npos)
                << method << " " << path << ": " << answer.dump();
        }
    }
    // The error answers alone do not prove that nothing was touched, so the disk is checked after
    // all requests.
    EXPECT_EQ(readFile(outside.victim()), "keep me\n");
    EXPECT_TRUE(fs::exists(core.home()));
}

TEST(StandinCoreHome, DeleteFileRemovesFilesFoldersAndLinksInside)
{
    CoreProcess core;
    Outside outside(core);
    core.init();
    writeFile(core.home() + "/profiles/1.yaml", "proxies: []\n");
    writeFile(core.home() + "/providers/p/a.yaml", "proxies: []\n");
    writeFile(core.home() + "/providers/p/sub/b.txt", "x\n");
    fs::create_directory_symlink(outside.dir(), core.home() + "/link");
    // The bare "link" is relative and resolves against the home directory. A file that was never
    // there counts as deleted, so a repeated request does no harm.
    for (const std::string &path : {core.home() + "/profiles/1.yaml", core.home() + "/providers/p",
             std::string("link"), core.home() + "/never-there.yaml"})
        EXPECT_EQ(core.data("deleteFile", path), "") << path;
    EXPECT_FALSE(fs::exists(core.home() + "/profiles/1.yaml"));
    EXPECT_TRUE(fs::exists(core.home() + "/profiles")) << "only the named file goes";
    EXPECT_FALSE(fs::exists(core.home() + "/providers/p"));
    // A plain exists follows links and would report on the target folder; symlink_status looks at
    // the link itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(core.home() + "/link")));
    EXPECT_EQ(readFile(outside.victim()), "keep me\n") << "deleting a link leaves what it leads to";
}

} // namespace
