/*
 * Tests the registry kept in a JSON file: lasting values, names that ignore case, deletion of
 * values and trees, and damaged content. The fixture supplies only a path in a temporary
 * directory; each test opens its own registry objects on it, so what they share is the file on
 * disk.
 */
#include "platform/desktop/JsonFileRegistry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vantrel::platform::JsonFileRegistry;
using vantrel::platform::RegistryError;
using vantrel::platform::RegistryValue;

class JsonFileRegistryTest : public ::testing::Test {
protected:
    QString file() const { return m_dir.filePath(QStringLiteral("registry.json")); }

    QTemporaryDir m_dir;
};

TEST_F(JsonFileRegistryTest, ValuesSurviveANewInstanceAndKeysIgnoreCase)
{
    // The length is given because the zero byte would otherwise end the text after one byte. The
    // 0xff is not valid UTF-8, so the bytes cannot be stored as plain text.
    const QByteArray bytes("\x02\x00\xff", 3);
    {
        // This instance is gone before the next one opens the file, so the values read below must
        // have come from disk.
        JsonFileRegistry registry(file());
        registry.setValue(
            QStringLiteral("Software\\Run"), QStringLiteral("Dorvik"), QStringLiteral("\"C:\\a b\\v.exe\""));
        registry.setValue(QStringLiteral("Software\\Approved"), QStringLiteral("Dorvik"), bytes);
        // An empty name stands for the key's default value.
        registry.setValue(QStringLiteral("Software\\Classes\\x"), QString(), QStringLiteral("default"));
    }
    JsonFileRegistry registry(file());
    EXPECT_EQ(registry.value(QStringLiteral("software\\RUN"), QStringLiteral("dorvik")),
        RegistryValue(QStringLiteral("\"C:\\a b\\v.exe\"")));
    EXPECT_EQ(
        registry.value(QStringLiteral("Software\\Approved"), QStringLiteral("Dorvik")), RegistryValue(bytes));
    EXPECT_EQ(registry.value(QStringLiteral("Software\\Classes\\x"), QString()),
        RegistryValue(QStringLiteral("default")));
    // A missing name under a known key and a missing key both give an empty result, not an error.
    EXPECT_FALSE(registry.value(QStringLiteral("Software\\Run"), QStringLiteral("Other")));
    EXPECT_FALSE(registry.value(QStringLiteral("Software\\Nothing"), QStringLiteral("Dorvik")));

    // Writing under another spelling replaces the value instead of adding a twin.
    registry.setValue(QStringLiteral("SOFTWARE\\run"), QStringLiteral("DORVIK"), QStringLiteral("new"));
    EXPECT_EQ(registry.value(QStringLiteral("Software\\Run"), QStringLiteral("Dorvik")),
        RegistryValue(QStringLiteral("new")));

    // The result tells whether something was removed: true the first time, false once it is gone.
    EXPECT_TRUE(registry.deleteValue(QStringLiteral("Software\\Run"), QStringLiteral("dorvik")));
    EXPECT_FALSE(registry.deleteValue(QStringLiteral("Software\\Run"), QStringLiteral("dorvik")));
    EXPECT_FALSE(registry.value(QStringLiteral("Software\\Run"), QStringLiteral("Dorvik")));
}

TEST_F(JsonFileRegistryTest, DeleteTreeTakesSubkeysButNotKeysThatOnlyShareAPrefix)
{
    JsonFileRegistry registry(file());
    const QString command = QStringLiteral("\\shell\\open\\command");
    registry.setValue(QStringLiteral("Software\\Classes\\clash"), QString(), QStringLiteral("URL:clash"));
    registry.setValue(u"Software\\Classes\\clash" + command, QString(), QStringLiteral("a"));
    // "clashmeta" begins with "clash", so a plain prefix match would delete it too; a subkey only
    // counts after a backslash.
    registry.setValue(u"Software\\Classes\\clashmeta" + command, QString(), QStringLiteral("b"));

    EXPECT_TRUE(registry.deleteTree(QStringLiteral("software\\classes\\CLASH")));
    EXPECT_FALSE(registry.value(QStringLiteral("Software\\Classes\\clash"), QString()));
    EXPECT_FALSE(registry.value(u"Software\\Classes\\clash" + command, QString()));
    EXPECT_EQ(registry.value(u"Software\\Classes\\clashmeta" + command, QString()),
        RegistryValue(QStringLiteral("b")));
    // Nothing is left under the key, so a second removal reports false.
    EXPECT_FALSE(registry.deleteTree(QStringLiteral("Software\\Classes\\clash")));
}

TEST_F(JsonFileRegistryTest, ADamagedFileIsAnErrorAndKeepsItsContent)
{
    // The first text is cut off in the middle; the other two are valid JSON of the wrong shape, a
    // list at the top and a number where a key's values belong.
    for (const QByteArray &damaged : {QByteArray("{\"Software\\\\Run\": {\"Dorvik\""), QByteArray("[1,2]"),
             QByteArray("{\"Software\\\\Run\": 3}")}) {
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
        out.close();

        JsonFileRegistry registry(file());
        EXPECT_THROW(
            registry.value(QStringLiteral("Software\\Run"), QStringLiteral("Dorvik")), RegistryError);
        // Writing has to fail as well: starting afresh from an empty registry would wipe out
        // whatever the file still holds.
        EXPECT_THROW(
            registry.setValue(QStringLiteral("Software\\Run"), QStringLiteral("Dorvik"), QStringLiteral("x")),
            RegistryError);
        EXPECT_THROW(registry.deleteTree(QStringLiteral("Software")), RegistryError);

        QFile in(file());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // Compared byte for byte, after a read, a write and a delete have all been refused.
        EXPECT_EQ(in.readAll(), damaged);
    }
}

} // namespace
