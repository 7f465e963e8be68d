// The desktop's look on Linux: its settings portal, which speaks for GNOME and
// KDE alike; the window palette's brightness where the portal has no
// preference; the built-in values where nothing answers (as under Xvfb).

#include "platform/look/PlatformLook.h"

#ifdef VANTREL_HAVE_DBUS
#include "platform/look/PortalLook.h"
#endif

#include <QGuiApplication>
#include <QPalette>

#ifdef VANTREL_HAVE_DBUS
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#endif

namespace vantrel::platform {

namespace {

bool paletteIsDark()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr
        && QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

#ifdef VANTREL_HAVE_DBUS

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
// A portal that is up answers in a few milliseconds; one that hangs must not hold the start.
constexpr int kReadTimeoutMs = 250;

// A value as it came off the bus, with structures (the accent colour) made plain.
QVariant plain(const QVariant &value)
{
    if (value.canConvert<QDBusVariant>()) {
        return plain(value.value<QDBusVariant>().variant());
    }
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return value;
    }
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType) {
        return {};
    }
    QVariantList parts;
    argument.beginStructure();
    while (!argument.atEnd()) {
        parts.append(plain(argument.asVariant()));
    }
    argument.endStructure();
    return parts;
}

// A session bus the environment names. Without one, connecting would have the
// bus library start a bus of its own for the X display (as under Xvfb), which
// nobody ends.
bool sessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

PortalLookSource::PortalLookSource()
{
    readAll();
    if (sessionBusKnown()) {
        QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kSettings,
            QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    start();
}

SystemLook PortalLookSource::read()
{
    SystemLook base = defaultSystemLook();
    base.dark = paletteIsDark();
    return lookFromPortal(m_values, std::move(base));
}

void PortalLookSource::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    m_values[group][key] = plain(value.variant());
    refresh();
}

void PortalLookSource::readAll()
{
    if (!sessionBusKnown()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Only a portal that runs already: starting one on demand can take seconds.
    if (!bus.isConnected() || bus.interface() == nullptr
        || !bus.interface()->isServiceRegistered(kPortalService).value()) {
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings, QStringLiteral("ReadAll"));
    call << QStringList {QStringLiteral("org.freedesktop.appearance"),
        QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("org.kde.kdeglobals.KDE")};
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReadTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return;
    }
    // a{sa{sv}}, walked by hand: its inner values may be structures.
    const auto all = reply.arguments().constFirst().value<QDBusArgument>();
    all.beginMap();
    while (!all.atEnd()) {
        QString group;
        all.beginMapEntry();
        all >> group;
        all.beginMap();
        while (!all.atEnd()) {
            QString key;
            QDBusVariant value;
            all.beginMapEntry();
            all >> key >> value;
            all.endMapEntry();
            m_values[group][key] = plain(value.variant());
        }
        all.endMap();
        all.endMapEntry();
    }
    all.endMap();
}

#else

namespace {

class PaletteLookSource final : public PlatformLookSource {
public:
    PaletteLookSource() { start(); }

protected:
    SystemLook read() override
    {
        SystemLook look = defaultSystemLook();
        look.dark = paletteIsDark();
        return look;
    }
};

} // namespace

#endif

std::unique_ptr<PlatformLookSource> makePlatformLookSource()
{
#ifdef VANTREL_HAVE_DBUS
    return std::make_unique<PortalLookSource>();
#else
    return std::make_unique<PaletteLookSource>();
#endif
}

} // namespace vantrel::platform
