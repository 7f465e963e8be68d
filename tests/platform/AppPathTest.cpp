/*
 * Checks where the application keeps its data, using temporary folders in place of the real ones.
 * The home folder is placed under APPDATA, or under the support folder given to the constructor
 * when APPDATA is blank, and the other paths are built from it. Asking for some paths also creates
 * folders, so the tests check the disk as well as the returned text. Because APPDATA and HOME
 * belong to the whole process, tests that set them directly first create a guard that puts the old
 * values back.
 */
#include "platform/AppPath.h"

#include "support/TempDataDir.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

// Remembers one environment variable and restores it at the end of the scope, also when an ASSERT
// leaves the test early. It must be created before the variable is changed, or it would save the
// changed value.
class EnvGuard final {
public:
    explicit EnvGuard(const char *name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        if (m_had) {
            qputenv(m_name, m_value);
        } else {
            qunsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, at a moment of its own.
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    // Just the pointer is kept, so the name must outlive the guard; string literals do.
    const char *m_name;
    // Lets the destructor remove a variable that was absent before, rather than leave it behind
    // with an empty value.
    bool m_had;
    QByteArray m_value;
};

TEST(AppPath, TrimsAppDataAndRecreatesDeletedHome)
{
    QTemporaryDir root;
    EnvGuard env("APPDATA");
    // Blanks and a tab surround the path; without trimming, the result would not equal the home
    // folder expected below.
    qputenv("APPDATA", "  " + QFile::encodeName(root.path()) + " \t");
    AppPath paths(root.filePath(QStringLiteral("support")));

    const QString home = root.filePath(QStringLiteral("Dorvik"));
    EXPECT_EQ(paths.homeDirPath(), home);
    ASSERT_TRUE(QFileInfo(home).isDir());

    // The same object has already made the folder once, so the next call must not rely on that and
    // has to create it again.
    ASSERT_TRUE(QDir(home).removeRecursively());
    EXPECT_EQ(paths.sharedPreferencesPath(), home + u"/shared_preferences.json");
    EXPECT_TRUE(QFileInfo(home).isDir());
}

TEST(AppPath, FallsBackToApplicationSupportWhenAppDataIsBlank)
{
    QTemporaryDir root;
    EnvGuard env("APPDATA");
    EnvGuard home("HOME");
    const QString support = root.filePath(QStringLiteral("support"));
    AppPath paths(support);
    // A null array unsets the variable, while an empty but non-null one sets it to an empty value,
    // so both states can be listed in the loops below.
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    };
    // A HOME that would be usable after trimming, included to show that it is still not chosen
    // over the support folder.
    const QByteArray padded = "  " + QFile::encodeName(root.filePath(QStringLiteral("elsewhere"))) + " ";
    for (const QByteArray &appData : {QByteArray(), QByteArray("   ")}) {
        for (const QByteArray &homeValue : {QByteArray(), QByteArray(""), QByteArray("  "), padded}) {
            set("APPDATA", appData);
            set("HOME", homeValue);
            const std::string where
                = "APPDATA '" + appData.toStdString() + "', HOME '" + homeValue.toStdString() + "'";
            EXPECT_EQ(paths.homeDirPath(), support + u"/Dorvik") << where;
            // The protection key follows the data directory, whatever APPDATA and HOME hold.
            EXPECT_EQ(paths.userKeyPath(), support + u"/Dorvik/user.key") << where;
        }
    }
}

TEST(AppPath, LayoutOfTheHomeDirectory)
{
    test::TempDataDir data;
    AppPath paths(data.filePath(QStringLiteral("support")));
    const QString home = data.filePath(QStringLiteral("Dorvik"));

    EXPECT_EQ(paths.configFilePath(), home + u"/config.yaml");
    EXPECT_EQ(paths.lockFilePath(), home + u"/Vantrel.lock");
    // Asking for a profile path also creates the profiles folder, as the next check confirms.
    EXPECT_EQ(paths.getProfilePath(QStringLiteral("17")), home + u"/profiles/17.yaml");
    EXPECT_TRUE(QFileInfo(home + u"/profiles").isDir());

    // Provider folders are made by the writer of provider files, not here.
    EXPECT_EQ(paths.getProvidersDirPath(QStringLiteral("17")), home + u"/profiles/providers/17");
    EXPECT_EQ(paths.getProvidersRootPath(), home + u"/profiles/providers");
    EXPECT_FALSE(QFileInfo::exists(home + u"/profiles/providers"));

    // Each call gives a new name, so two validations do not write to the same file. The temp
    // folder itself is not created by asking.
    const QString first = paths.validateFilePath();
    const QString second = paths.validateFilePath();
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(home + u"/temp/validate")) << first.toStdString();
    EXPECT_TRUE(first.endsWith(u".yaml"));
    EXPECT_FALSE(QFileInfo::exists(home + u"/temp"));
}

TEST(AppPath, ProfileIdsThatAreNotNumbersAreRefusedBeforeAnythingIsMade)
{
    test::TempDataDir data;
    AppPath paths(data.filePath(QStringLiteral("support")));
    const QString home = data.filePath(QStringLiteral("Dorvik"));
    // Covers climbing out, an absolute path, an empty id, a nested path, a trailing letter and a
    // leading blank.
    for (const QString &id : {QStringLiteral("../x"), QStringLiteral("/abs/x"), QString(),
             QStringLiteral("1/2"), QStringLiteral("12a"), QStringLiteral(" 1")}) {
        EXPECT_THROW(paths.getProfilePath(id), PathError) << id.toStdString();
        EXPECT_THROW(paths.getProvidersDirPath(id), PathError) << id.toStdString();
    }
    // A valid id would have created this folder, so its absence shows that the id is checked
    // first.
    EXPECT_FALSE(QFileInfo::exists(home + u"/profiles"));
    EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("x"))));
}

TEST(AppPath, UncreatableHomeThrows)
{
    QTemporaryDir root;
    EnvGuard env("APPDATA");
    // A file where the folder should go.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // APPDATA now names a regular file, so no folder can be made beneath it. The result is a
    // PathError, not a silent switch to the support folder.
    qputenv("APPDATA", QFile::encodeName(blocker.fileName()));
    EXPECT_THROW(AppPath().homeDirPath(), PathError);
}

} // namespace
} // namespace vantrel::platform
