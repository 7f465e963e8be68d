/*
 * Checks which URL scheme registrations count as ours and may be removed. A table tests how the
 * program is read out of a command line; the fixture then seeds a JSON-backed registry with
 * schemes, lets Protocol remove them and looks at the same registry to see what is left. Ownership
 * hangs on the scheme's open command, so a scheme with another program or no command stays.
 */
#include "platform/desktop/Protocol.h"
#include "platform/desktop/JsonFileRegistry.h"
#include "platform/desktop/PlatformDesktop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vantrel::platform::commandStartsExecutable;
using vantrel::platform::JsonFileRegistry;
using vantrel::platform::Protocol;
using vantrel::platform::unregisterLegacySchemes;

#ifdef Q_OS_WIN
const QString kOwn = QStringLiteral("C:\\Program Files\\Vantrel\\VantrelClient.exe");
#else
const QString kOwn = QStringLiteral("/opt/Vantrel App/VantrelClient");
#endif

TEST(CommandStartsExecutable, ReadsTheProgramOfACommandLine)
{
    struct Case {
        const char *name;
        QString command;
        bool ours;
    };
    // kOwn holds a space, so the unquoted rows cannot be solved by cutting at the first blank. The
    // path must also end where the program name ends, or kOwn followed by "2" would pass as ours.
    const Case cases[] = {
        {"quoted with argument", u'"' + kOwn + u"\" \"%1\"", true},
        {"quoted alone, blanks around", u"  \"" + kOwn + u"\"  ", true},
        {"unquoted with argument", kOwn + u" %1", true},
        {"unquoted alone", kOwn, true},
        {"other program", QStringLiteral("\"/usr/bin/other\" \"%1\""), false},
        {"our path as a prefix of a longer name", kOwn + u"2 %1", false},
        {"our path inside another program's arguments", u"\"/usr/bin/other\" \"" + kOwn + u'"', false},
        {"unterminated quote", u'"' + kOwn, false},
        {"empty", QString(), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(commandStartsExecutable(c.command, kOwn), c.ours) << c.name;
    }
    EXPECT_FALSE(commandStartsExecutable(kOwn, QString())) << "an unknown executable owns nothing";
}

class ProtocolTest : public ::testing::Test {
protected:
    void registerScheme(const QString &scheme, const QString &command)
    {
        const QString key = u"Software\\Classes\\" + scheme;
        m_registry.setValue(key, QStringLiteral("URL Protocol"), QString());
        // A null command means no open command is stored at all, which is different from storing
        // an empty one.
        if (!command.isNull()) {
            m_registry.setValue(key + u"\\shell\\open\\command", QString(), command);
        }
    }
    bool registered(const QString &scheme) const
    {
        // Only the presence of the value counts; its text is empty.
        return m_registry.value(u"Software\\Classes\\" + scheme, QStringLiteral("URL Protocol")).has_value();
    }

    QTemporaryDir m_dir;
    JsonFileRegistry m_registry {m_dir.filePath(QStringLiteral("registry.json"))};
    Protocol m_protocol {m_registry, kOwn};
};

TEST_F(ProtocolTest, RemovesOnlySchemesThatStartOurProgram)
{
    registerScheme(QStringLiteral("clash"), u'"' + kOwn + u"\" \"%1\"");
    registerScheme(QStringLiteral("clashmeta"), QStringLiteral("\"/usr/bin/other\" \"%1\""));
    registerScheme(QStringLiteral("Drexo"), QString()); // no open command at all

    unregisterLegacySchemes(m_protocol);
    // A scheme that was never registered must go through without an error.
    m_protocol.unregister(QStringLiteral("absent"));

    EXPECT_FALSE(registered(QStringLiteral("clash")));
    // The command lives in a subkey, so removing the scheme has to take the whole tree, not just
    // its own values.
    EXPECT_FALSE(
        m_registry.value(QStringLiteral("Software\\Classes\\clash\\shell\\open\\command"), QString()));
    EXPECT_TRUE(registered(QStringLiteral("clashmeta"))) << "another program's scheme must survive";
    EXPECT_TRUE(registered(QStringLiteral("Drexo")));
}

TEST_F(ProtocolTest, NamesThatReachBeyondOneSchemeAreRefused)
{
    // Both commands stored in this test start our program, so ownership gives no reason to keep
    // them; the name itself has to be refused.
    registerScheme(QStringLiteral("clash"), kOwn);
    // An empty name would be "Software\Classes\" itself.
    m_registry.setValue(QStringLiteral("Software\\Classes\\shell\\open\\command"), QString(), kOwn);
    for (const char *scheme : {"", "clash\\..", "x/y"}) {
        m_protocol.unregister(QString::fromLatin1(scheme));
    }
    EXPECT_TRUE(registered(QStringLiteral("clash")));
    EXPECT_TRUE(m_registry.value(QStringLiteral("Software\\Classes\\shell\\open\\command"), QString()));
}

TEST_F(ProtocolTest, AFailingStoreDoesNotStopStartUp)
{
    QFile damaged(m_dir.filePath(QStringLiteral("registry.json")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{not json");
    damaged.close();
    // The damaged file cannot be read as a registry, and unregister() has to keep that failure to
    // itself.
    EXPECT_NO_THROW(m_protocol.unregister(QStringLiteral("clash")));
}

} // namespace
