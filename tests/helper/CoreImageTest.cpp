/*
 * Tests hashing and starting a core through an already opened handle. Digests are checked against
 * known values, then a real DorvikCore copy is hashed and spawned from its handle after its path
 * has been given to another program. The last test checks that path comparison goes by file
 * identity. Each test works in its own TempDir, and the handle is opened before the path is
 * changed or compared.
 */
#include "HelperTestSupport.h"
#include "hub/Platform.h"
#include "hub/Sha256.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vantrel::helper {
namespace {

using namespace test;

TEST(Sha256File, MatchesKnownDigestsAcrossPieceBoundaries)
{
    TempDir dir;
    // One million is 64 times 15625, so reading in larger power-of-two pieces ends on a short one:
    // 4096-byte pieces leave 576 bytes.
    const std::pair<std::string, const char *> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &[content, digest] : cases) {
        write_file(dir.path() / "file", content);
        const OwnedHandle file = platform::openCore(dir.path() / "file");
        ASSERT_TRUE(file);
        EXPECT_EQ(sha256File(file), digest) << content.size() << " bytes";
    }
}

// The check and the start must concern the same file: a program put in the core's
// place after it was hashed must not be the one that runs.
TEST(CoreImage, StartsTheHashedFileEvenWhenThePathIsSwappedAfterTheCheck)
{
    TempDir dir;
    const auto core = dir.path() / "DorvikCore";
    std::filesystem::copy_file(bin_dir() / "DorvikCore", core);
    const OwnedHandle image = platform::openCore(core);
    ASSERT_TRUE(image);
    ASSERT_TRUE(sha256File(image).has_value());

    const auto marker = dir.path() / "impostor-ran";
    const auto impostor = dir.path() / "impostor";
    write_file(impostor, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    std::filesystem::permissions(impostor, std::filesystem::perms::owner_all);
    // Rename points the path at a different file and leaves the opened one intact; writing over
    // the core in place would change the very file the handle refers to.
    std::filesystem::rename(impostor, core);

    CoreLinkListener listener;
    auto spawned = platform::spawnCore(image, core, std::to_string(listener.port()));
    // The streamed std::get is evaluated only on failure, when the variant holds the error string.
    ASSERT_TRUE(std::holds_alternative<platform::SpawnedCore>(spawned)) << std::get<std::string>(spawned);
    auto &started = std::get<platform::SpawnedCore>(spawned);
    EXPECT_TRUE(listener.accept_within(10s).has_value()) << "the hashed core did not connect back";
    started.child.terminateAndWait();
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(CoreImage, NamesTheSameFileOnlyThroughAnyPathToIt)
{
    TempDir dir;
    write_file(dir.path() / "core", "same bytes");
    // Equal content in a separate file must still compare as different.
    write_file(dir.path() / "copy", "same bytes");
    std::filesystem::create_symlink(dir.path() / "core", dir.path() / "link");
    const OwnedHandle image = platform::openCore(dir.path() / "core");
    ASSERT_TRUE(image);
    EXPECT_TRUE(platform::namesSameFile((dir.path() / "core").string(), image));
    EXPECT_TRUE(platform::namesSameFile((dir.path() / "." / "core").string(), image));
    EXPECT_TRUE(platform::namesSameFile((dir.path() / "link").string(), image));
    EXPECT_FALSE(platform::namesSameFile((dir.path() / "copy").string(), image));
    // A path that cannot be resolved counts as no match.
    EXPECT_FALSE(platform::namesSameFile((dir.path() / "missing").string(), image));
    EXPECT_FALSE(platform::namesSameFile("", image));
}

} // namespace
} // namespace vantrel::helper
