// The system's look as the desktop's settings portal gives it, and the source
// that reads it again on a change.
#include "platform/look/PlatformLook.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#ifdef VANTREL_HAVE_DBUS
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#endif

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vantrel::platform {
namespace {

const QString kAppearance = u"org.freedesktop.appearance"_s;
const QString kGnome = u"org.gnome.desktop.interface"_s;
const QString kKde = u"org.kde.kdeglobals.KDE"_s;

TEST(PlatformLook, PortalSettingsBecomeTheLookAndOddValuesLeaveTheBase)
{
    SystemLook base;
    base.textScale = 1.0;
    struct Row {
        const char *name;
        PortalValues values;
        SystemLook expected;
    };
    auto with = [&](auto change) {
        SystemLook look = base;
        change(look);
        return look;
    };
    const QVariantList teal {0.0, 0.5372549, 0.48235294};
    const Row rows[] = {
        {"nothing answers", {}, base},
        {"prefers dark", {{kAppearance, {{u"color-scheme"_s, 1u}}}},
            with([](SystemLook &l) { l.dark = true; })},
        {"no preference keeps the base", {{kAppearance, {{u"color-scheme"_s, 0u}}}}, base},
        {"accent", {{kAppearance, {{u"accent-color"_s, teal}}}},
            with([](SystemLook &l) { l.accentColor = 0xFF00897Bu; })},
        {"an unset accent is out of range",
            {{kAppearance, {{u"accent-color"_s, QVariantList {-1.0, -1.0, -1.0}}}}}, base},
        {"an accent of the wrong shape", {{kAppearance, {{u"accent-color"_s, u"#00897B"_s}}}}, base},
        {"GNOME's larger text", {{kGnome, {{u"text-scaling-factor"_s, 1.25}}}},
            with([](SystemLook &l) { l.textScale = 1.25; })},
        {"a scale of zero is none", {{kGnome, {{u"text-scaling-factor"_s, 0.0}}}}, base},
        {"GNOME without animations", {{kGnome, {{u"enable-animations"_s, false}}}},
            with([](SystemLook &l) { l.reducedMotion = true; })},
        {"GNOME with animations", {{kGnome, {{u"enable-animations"_s, true}}}}, base},
        {"KDE's animation speed at zero", {{kKde, {{u"AnimationDurationFactor"_s, 0.0}}}},
            with([](SystemLook &l) { l.reducedMotion = true; })},
        {"KDE's slower animations", {{kKde, {{u"AnimationDurationFactor"_s, 2.0}}}}, base},
        {"the portal's reduced motion", {{kAppearance, {{u"reduced-motion"_s, 1u}}}},
            with([](SystemLook &l) { l.reducedMotion = true; })},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(lookFromPortal(row.values, base), row.expected) << row.name;
    }
}

TEST(PlatformLook, TheSourceTellsOfARealChangeOnly)
{
    StandInLookSource source;
    QSignalSpy changes(&source, &PlatformLookSource::changed);
    source.announce(source.look());
    EXPECT_EQ(changes.count(), 0) << "the same look again";

    SystemLook dark = source.look();
    dark.dark = true;
    source.report(dark);
    EXPECT_FALSE(source.look().dark) << "the system kept it quiet";
    source.refresh();
    EXPECT_TRUE(source.look().dark);
    EXPECT_EQ(changes.count(), 1);
}

TEST(PlatformLook, WithoutADesktopToAskTheBuiltInValuesHold)
{
    // As under Xvfb: no session bus to find a portal on.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    const auto source = makePlatformLookSource();
    EXPECT_EQ(source->look(), defaultSystemLook());
    EXPECT_FALSE(source->look().accentColor.has_value());
    EXPECT_FALSE(source->look().displayLanguages.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

#ifdef VANTREL_HAVE_DBUS

const QString kPortalService = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString kSettings = u"org.freedesktop.portal.Settings"_s;

// A session bus of this test's own, ended with it.
class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.start(
            u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s});
        if (m_daemon.waitForStarted(10000) && m_daemon.waitForReadyRead(10000)) {
            address = QString::fromUtf8(m_daemon.readLine().trimmed());
        }
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    Q_DISABLE_COPY_MOVE(PrivateBus)

    QString address;

private:
    QProcess m_daemon;
};

QDBusVariant rgbValue(double red, double green, double blue)
{
    QDBusArgument rgb;
    rgb.beginStructure();
    rgb << red << green << blue;
    rgb.endStructure();
    return QDBusVariant(QVariant::fromValue(rgb));
}

// The desktop's settings portal as the desktop runs it: its own connection on its own thread,
// answering ReadAll and announcing changes.
class PortalStandIn final : public QDBusVirtualObject {
public:
    explicit PortalStandIn(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != kSettings || message.member() != u"ReadAll"_s) {
            return false;
        }
        QDBusArgument all;
        all.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QVariantMap>());
        all.beginMapEntry();
        all << u"org.freedesktop.appearance"_s;
        all.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
        all.beginMapEntry();
        all << u"color-scheme"_s << QDBusVariant(1u);
        all.endMapEntry();
        all.beginMapEntry();
        all << u"accent-color"_s << rgbValue(0.0, 0.5372549, 0.48235294);
        all.endMapEntry();
        all.endMap();
        all.endMapEntry();
        all.beginMapEntry();
        all << u"org.gnome.desktop.interface"_s;
        all.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
        all.beginMapEntry();
        all << u"text-scaling-factor"_s << QDBusVariant(1.25);
        all.endMapEntry();
        all.endMap();
        all.endMapEntry();
        all.endMap();
        connection.send(message.createReply(QVariant::fromValue(all)));
        return true;
    }

    void announce(const QString &group, const QString &key, const QDBusVariant &value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettings, u"SettingChanged"_s);
        signal << group << key << QVariant::fromValue(value);
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
};

TEST(PlatformLook, TheDesktopsPortalIsReadAtStartAndFollowed)
{
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty()) {
        GTEST_SKIP() << "no dbus-daemon to run a bus with";
    }
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());

    // The portal answers from a thread of its own, as another process would.
    QThread desktop;
    desktop.start();
    QDBusConnection portalBus = QDBusConnection::connectToBus(bus.address, u"portal"_s);
    ASSERT_TRUE(portalBus.isConnected());
    PortalStandIn portal(portalBus);
    portal.moveToThread(&desktop);
    ASSERT_TRUE(portalBus.registerVirtualObject(kPortalPath, &portal));
    ASSERT_TRUE(portalBus.registerService(kPortalService));

    {
        const auto source = makePlatformLookSource();
        EXPECT_TRUE(source->look().dark);
        EXPECT_EQ(source->look().accentColor, 0xFF00897Bu);
        EXPECT_DOUBLE_EQ(source->look().textScale, 1.25);
        EXPECT_FALSE(source->look().reducedMotion);

        QSignalSpy changes(source.get(), &PlatformLookSource::changed);
        portal.announce(u"org.gnome.desktop.interface"_s, u"enable-animations"_s, QDBusVariant(false));
        EXPECT_TRUE(QTest::qWaitFor([&] { return source->look().reducedMotion; }, 10000));
        portal.announce(u"org.freedesktop.appearance"_s, u"accent-color"_s, rgbValue(1.0, 0.0, 0.0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return source->look().accentColor == 0xFFFF0000u; }, 10000));
        EXPECT_EQ(changes.count(), 2);
    }
    portalBus.unregisterService(kPortalService);
    QDBusConnection::disconnectFromBus(u"portal"_s);
    desktop.quit();
    desktop.wait();
    qputenv("DBUS_SESSION_BUS_ADDRESS", before);
}

#endif

} // namespace
} // namespace vantrel::platform
