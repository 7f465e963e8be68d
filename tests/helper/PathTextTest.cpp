/*
 * Checks the rules for local paths on strings alone, without opening a file, so the Windows and
 * the POSIX rule can both be tested on one machine.
 */
#include "hub/PathText.h"

#include <gtest/gtest.h>

namespace vantrel::helper {
namespace {

// Opening any of the refused forms under the service's rights could reach another host
// or a device; they are told apart on the text alone.
TEST(PathText, WindowsPathsMustBeFullPathsOnADrive)
{
    // Device names count only as a whole part of the path, so "console", "com10" and "nul_" pass.
    // In the refused list "nul.txt" and "Con  .exe" show that letter case, an extension and blanks
    // before it make no difference.
    for (const char *local : {R"(C:\Program Files\Vantrel\DorvikCore.exe)", "c:/x/DorvikCore.exe",
             R"(D:\a\\b\..\core.exe)", R"(C:\console\null\com10\lpt\nul_\core.exe)", "C:\\"})
        EXPECT_TRUE(isLocalWindowsPath(local)) << local;
    for (const char *refused : {
             R"(\\host\share\x)",
             "//host/share/x",
             R"(\/host\share\x)",
             R"(\\?\UNC\host\share\x)",
             R"(\\?\C:\x\DorvikCore.exe)",
             R"(\\.\pipe\x)",
             R"(\\.\C:\x)",
             R"(\??\UNC\host\share\x)",
             R"(\x\DorvikCore.exe)",
             R"(C:x\DorvikCore.exe)",
             "DorvikCore.exe",
             "",
             "C:",
             R"(1:\x)",
             R"(C:\x\DorvikCore.exe:stream)",
             R"(C:\x\NUL)",
             R"(C:\x\nul.txt)",
             R"(C:\x\Con  .exe)",
             R"(C:\COM1\DorvikCore.exe)",
             R"(C:\x\lpt9)",
             "C:\\x\\COM\xc2\xb9",
             R"(C:\x\CONIN$)",
         })
        EXPECT_FALSE(isLocalWindowsPath(refused)) << refused;
}

TEST(PathText, PosixPathsMustBeAbsolute)
{
    // One leading slash is enough here, while "./" and "../" are refused like a bare name.
    EXPECT_TRUE(isLocalPosixPath("/opt/vantrel/DorvikCore"));
    for (const char *refused : {"", "DorvikCore", "./DorvikCore", "../bin/DorvikCore"})
        EXPECT_FALSE(isLocalPosixPath(refused)) << refused;
}

} // namespace
} // namespace vantrel::helper
