/*
 * Runs the auto-launch rules against two stores, a registry kept in a JSON file and an autostart
 * desktop file, both inside a temporary directory. The parameterised fixture builds one store,
 * wraps it in a counting entry and hands the wrapper to AutoLaunch, so writes and removals are
 * counted on their way to the store. Its helpers change the store behind the wrapper, which leaves
 * the counts alone. The tests after the parameterised ones pin down the exact stored text of one
 * store at a time and what happens when it cannot be read or written.
 */
#include "platform/desktop/AutoLaunch.h"
#include "platform/desktop/JsonFileRegistry.h"
#include "platform/desktop/RegistryLaunchEntry.h"
#include "platform/desktop/XdgAutostartEntry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vantrel::platform;

// The space in the path makes quoting matter: cut at the first blank, the program would be
// "/opt/Vantrel".
const QString kExe = QStringLiteral("/opt/Vantrel App/VantrelClient");

// Counts what reaches the store, so "writes nothing" can be seen.
class CountingEntry final : public LaunchEntry {
public:
    explicit CountingEntry(LaunchEntry &inner)
        : m_inner(inner)
    {
    }
    LaunchState read() const override { return m_inner.read(); }
    void write(const QString &executable) override
    {
        // Counted before forwarding, so a write that throws still counts as an attempt.
        ++writes;
        m_inner.write(executable);
    }
    void remove() override
    {
        ++removes;
        m_inner.remove();
    }
    QString quoted(const QString &executable) const override { return m_inner.quoted(executable); }

    int writes = 0;
    int removes = 0;

private:
    // Not owned: the wrapped entry must outlive this object.
    LaunchEntry &m_inner;
};

enum class Store { Registry, Autostart };

// The same rules over both places the entry can live.
class AutoLaunchTest : public ::testing::TestWithParam<Store> {
protected:
    AutoLaunchTest()
    {
        if (GetParam() == Store::Registry) {
            m_store = std::make_unique<RegistryLaunchEntry>(m_registry);
        } else {
            m_store = std::make_unique<XdgAutostartEntry>(autostartDir());
        }
        m_counting = std::make_unique<CountingEntry>(*m_store);
    }

    QString autostartDir() const { return m_dir.filePath(QStringLiteral("autostart")); }
    QString desktopFile() const { return m_dir.filePath(QStringLiteral("autostart/Dorvik.desktop")); }

    // What the system's own settings do when the user turns the entry off.
    void switchOff()
    {
        if (GetParam() == Store::Registry) {
            // Twelve bytes starting with 3. The odd first byte is what reads as off; enabling
            // stores the same length starting with 2.
            QByteArray off(12, '\0');
            off[0] = 3;
            m_registry.setValue(RegistryLaunchEntry::kApprovedKey, QStringLiteral("Dorvik"), off);
        } else {
            QFile file(desktopFile());
            // Append keeps the entry and adds one line to its end, so the entry must already be
            // written and end with a newline. A failed ASSERT here leaves only this helper, not
            // the calling test.
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("Hidden=true\n");
        }
    }

    // An entry as an earlier version wrote it.
    void storeCommand(const QString &command)
    {
        if (GetParam() == Store::Registry) {
            m_registry.setValue(RegistryLaunchEntry::kRunKey, QStringLiteral("Dorvik"), command);
        } else {
            ASSERT_TRUE(QDir().mkpath(autostartDir()));
            QFile file(desktopFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The command goes in raw, with no quotes or escapes, so kExe ends up as
            // Exec=/opt/Vantrel App/VantrelClient.
            file.write(QByteArray("[Desktop Entry]\nType=Application\nExec=") + command.toUtf8() + '\n');
        }
    }

    LaunchEntry &entry() { return *m_counting; }
    CountingEntry &counts() { return *m_counting; }

    // The order of these members matters: the registry path comes from m_dir, and m_counting
    // refers to the object m_store owns, so each is built after what it needs and destroyed before
    // it.
    QTemporaryDir m_dir;
    JsonFileRegistry m_registry {m_dir.filePath(QStringLiteral("registry.json"))};
    std::unique_ptr<LaunchEntry> m_store;
    std::unique_ptr<CountingEntry> m_counting;
};

TEST_P(AutoLaunchTest, UpdateStatusWritesOnlyWhatDiffers)
{
    AutoLaunch launch(entry(), kExe);
    EXPECT_FALSE(launch.isEnable());

    launch.updateStatus(true);
    EXPECT_TRUE(launch.isEnable());
    // Each store quotes in its own way, so the expected text is asked of the entry instead of
    // being spelled out.
    EXPECT_EQ(entry().read().command, entry().quoted(kExe));
    launch.updateStatus(true);
    EXPECT_EQ(counts().writes, 1) << "the state already in place is written again";

    launch.updateStatus(false);
    EXPECT_FALSE(launch.isEnable());
    EXPECT_FALSE(entry().read().command);
    // With no command left there is nothing to remove, so the count stays at 1.
    launch.updateStatus(false);
    EXPECT_EQ(counts().removes, 1);
}

TEST_P(AutoLaunchTest, AMovedExecutableIsNotEnabledUntilRewritten)
{
    // This AutoLaunch is a temporary; only the stored command carries over. An entry therefore
    // exists, but it names another path and must not pass for ours.
    AutoLaunch(entry(), QStringLiteral("/old/place/VantrelClient")).enable();
    AutoLaunch launch(entry(), kExe);
    EXPECT_FALSE(launch.isEnable());
    launch.updateStatus(true);
    EXPECT_EQ(entry().read().command, entry().quoted(kExe));
    EXPECT_TRUE(launch.isEnable());
}

TEST_P(AutoLaunchTest, AnEntrySwitchedOffByTheUserIsSwitchedBackOn)
{
    AutoLaunch launch(entry(), kExe);
    launch.enable();
    // The command stays correct and only the switch changes, so updateStatus(true) has to look at
    // more than the command or it would skip the write.
    switchOff();
    EXPECT_FALSE(launch.isEnable());
    launch.updateStatus(true);
    EXPECT_TRUE(launch.isEnable());
    EXPECT_FALSE(entry().read().switchedOff);
}

TEST_P(AutoLaunchTest, AnUnquotedCommandCountsAndIsRewrittenQuoted)
{
    storeCommand(kExe);
    AutoLaunch launch(entry(), kExe);
    EXPECT_TRUE(launch.isEnable());
    launch.updateStatus(true);
    // The unquoted form counts as enabled, yet its text differs from the quoted one, so exactly
    // one write follows. The helper's own store is not counted.
    EXPECT_EQ(counts().writes, 1);
    EXPECT_EQ(entry().read().command, entry().quoted(kExe));

    // Puts the unquoted form back over the quoted one, to show that turning off recognises it too.
    storeCommand(kExe);
    launch.updateStatus(false);
    EXPECT_FALSE(entry().read().command);
}

INSTANTIATE_TEST_SUITE_P(Stores, AutoLaunchTest, ::testing::Values(Store::Registry, Store::Autostart),
    [](const auto &param) { return param.param == Store::Registry ? "Registry" : "Autostart"; });

TEST(RegistryLaunchEntry, WritesTheRunCommandQuotedAndTheApprovalFlag)
{
    QTemporaryDir dir;
    JsonFileRegistry registry(dir.filePath(QStringLiteral("registry.json")));
    RegistryLaunchEntry entry(registry);
    AutoLaunch launch(entry, kExe);
    EXPECT_TRUE(launch.enable());

    // The key is spelled out here instead of using kRunKey, so a changed constant fails the test.
    EXPECT_EQ(stringValue(registry, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                  QStringLiteral("Dorvik")),
        u'"' + kExe + u'"');
    QByteArray approved(12, '\0');
    approved[0] = 2;
    EXPECT_EQ(
        registry.value(
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run"),
            QStringLiteral("Dorvik")),
        RegistryValue(approved));

    // Only an odd first byte is the user's "off".
    for (const QByteArray &flag : {QByteArray(), QByteArray("\x06", 1), QByteArray("\x07", 1)}) {
        registry.setValue(RegistryLaunchEntry::kApprovedKey, QStringLiteral("Dorvik"), flag);
        // The Run command is untouched in this loop, so the flag alone decides: empty and 6 give
        // enabled, 7 gives disabled.
        EXPECT_EQ(launch.isEnable(), flag != QByteArray("\x07", 1)) << flag.toHex().constData();
    }

    // The last flag stored was 7, "off"; disabling must still take away both the command and the
    // flag.
    EXPECT_TRUE(launch.disable());
    EXPECT_FALSE(registry.value(RegistryLaunchEntry::kRunKey, QStringLiteral("Dorvik")));
    EXPECT_FALSE(registry.value(RegistryLaunchEntry::kApprovedKey, QStringLiteral("Dorvik")));
}

TEST(RegistryLaunchEntry, AnUnreadableStoreFailsTheStatusUpdate)
{
    QTemporaryDir dir;
    QFile damaged(dir.filePath(QStringLiteral("registry.json")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{");
    damaged.close();
    JsonFileRegistry registry(damaged.fileName());
    RegistryLaunchEntry entry(registry);
    // The read error gets out of updateStatus, unlike the failed folder creation in the last test
    // of this file, which it drops.
    EXPECT_THROW(AutoLaunch(entry, kExe).updateStatus(true), RegistryError);
}

TEST(XdgAutostartEntry, PathsWithShellCharactersSurviveTheRoundTrip)
{
    QTemporaryDir dir;
    XdgAutostartEntry entry(dir.filePath(QStringLiteral("autostart")));
    for (const QString &exe : {QStringLiteral("/opt/Vantrel App/VantrelClient"),
             QStringLiteral("/tmp/a \"b\" $HOME `c` 100% d\\e/VantrelClient")}) {
        AutoLaunch launch(entry, exe);
        // Both rounds write the same file, so after the loop it holds the second path.
        launch.enable();
        EXPECT_EQ(entry.read().command, entry.quoted(exe));
        EXPECT_TRUE(launch.isEnable()) << qPrintable(exe);
    }
    QFile file(entry.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two layers of escaping add up: a quote becomes \" for Exec and then \\" as a desktop file
    // string, and a backslash ends up as four. A percent sign is doubled, since a single one
    // starts a field code.
    EXPECT_TRUE(
        file.readAll().contains(R"(Exec="/tmp/a \\"b\\" \\$HOME \\`c\\` 100%% d\\\\e/VantrelClient")"));

    AutoLaunch plain(entry, kExe);
    plain.enable();
    // The handle was read to its end, so the file is reopened to see the new entry from the start.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Exec=\"/opt/Vantrel App/VantrelClient\"\n")) << text.constData();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
}

TEST(XdgAutostartEntry, TheDesktopSwitchAndAFailedWriteAreHandled)
{
    QTemporaryDir dir;
    XdgAutostartEntry entry(dir.filePath(QStringLiteral("autostart")));
    AutoLaunch launch(entry, kExe);
    launch.enable();
    QFile file(entry.filePath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("X-GNOME-Autostart-enabled=false\n");
    file.close();
    EXPECT_FALSE(launch.isEnable());

    // A folder that cannot be made: the update drops the failure quietly.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    // A plain file sits where a folder is needed, so "blocked/autostart" cannot be created below
    // it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostartEntry unwritable(dir.filePath(QStringLiteral("blocked/autostart")));
    AutoLaunch failing(unwritable, kExe);
    EXPECT_THROW(failing.enable(), std::runtime_error);
    EXPECT_NO_THROW(failing.updateStatus(true));
    EXPECT_FALSE(failing.isEnable());
}

} // namespace
