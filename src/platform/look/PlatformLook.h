#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

namespace vantrel::platform {

// What the system says about the look and language of programs: the values
// the client follows unless the user chose otherwise.
struct SystemLook {
    // The system's accent colour as 0xAARRGGBB; none where the system has none.
    std::optional<std::uint32_t> accentColor;
    // The system's text scale factor (1 is the normal size), not yet clamped.
    double textScale = 1.0;
    // The system asks programs to do without animations.
    bool reducedMotion = false;
    // The system's light/dark setting for programs.
    bool dark = false;
    // The user's display languages, most wanted first, as BCP 47 tags ("zh-Hans-CN").
    QStringList displayLanguages;

    bool operator==(const SystemLook &) const = default;
};

// The built-in values where the system answers nothing: no accent, normal
// text, animations on, light, and the languages the system locale names.
SystemLook defaultSystemLook();

// The one place the client learns the system's look from: read once when made
// and again whenever the system announces a change (or `refresh` is called, as
// the shell does on the window's locale and theme events); `changed` follows
// every read that differs from the one before.
class PlatformLookSource : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlatformLookSource)

public:
    ~PlatformLookSource() override = default;

    const SystemLook &look() const { return m_look; }
    void refresh();

signals:
    void changed();

protected:
    PlatformLookSource() = default;
    // The first read; a subclass calls it at the end of its constructor.
    void start() { m_look = read(); }
    virtual SystemLook read() = 0;

private:
    SystemLook m_look = defaultSystemLook();
};

// A source that reports what it is told, for tests and for programs that must
// not ask the desktop: `announce` is the system telling of a change, `report`
// a change the system keeps quiet about until it is asked again.
class StandInLookSource final : public PlatformLookSource {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StandInLookSource)

public:
    explicit StandInLookSource(SystemLook look = defaultSystemLook());
    ~StandInLookSource() override = default;

    void announce(const SystemLook &look);
    void report(const SystemLook &look) { m_reported = look; }
    // How often the system was asked.
    int reads() const { return m_reads; }

protected:
    SystemLook read() override;

private:
    SystemLook m_reported;
    int m_reads = 0;
};

// Values of the desktop's settings portal by namespace and key, unwrapped from
// the bus (a colour as a list of three reals). Read in the portal's own terms:
// org.freedesktop.appearance's color-scheme (1 dark, 2 light), accent-color
// (red, green, blue from 0 to 1; outside that range: none) and reduced-motion
// (1 asks for less), GNOME's text-scaling-factor and enable-animations, KDE's
// AnimationDurationFactor (0 turns animations off). What is absent or of
// another type leaves the value of `base`.
using PortalValues = QMap<QString, QVariantMap>;
SystemLook lookFromPortal(const PortalValues &values, SystemLook base);

// The running system's source: the Windows settings on Windows; on Linux the
// desktop's settings portal where one answers, else the built-in values.
std::unique_ptr<PlatformLookSource> makePlatformLookSource();

} // namespace vantrel::platform
