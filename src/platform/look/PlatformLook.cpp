#include "platform/look/PlatformLook.h"

#include <QLocale>

#include <cmath>

namespace vantrel::platform {

namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");

std::optional<QVariant> valueOf(const PortalValues &values, const QString &group, const QString &key)
{
    const auto found = values.constFind(group);
    if (found == values.constEnd()) {
        return std::nullopt;
    }
    const auto value = found->constFind(key);
    if (value == found->constEnd()) {
        return std::nullopt;
    }
    return *value;
}

std::optional<double> realOf(const std::optional<QVariant> &value)
{
    if (!value) {
        return std::nullopt;
    }
    bool ok = false;
    const double real = value->toDouble(&ok);
    return ok && std::isfinite(real) ? std::optional<double>(real) : std::nullopt;
}

std::optional<std::uint32_t> accentOf(const std::optional<QVariant> &value)
{
    if (!value || value->typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    const QVariantList parts = value->toList();
    if (parts.size() != 3) {
        return std::nullopt;
    }
    std::uint32_t argb = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const auto part = realOf(parts[i]);
        // The portal marks an unset accent with values outside 0..1.
        if (!part || *part < 0 || *part > 1) {
            return std::nullopt;
        }
        argb |= std::uint32_t(std::lround(*part * 255)) << (16 - 8 * i);
    }
    return argb;
}

} // namespace

SystemLook defaultSystemLook()
{
    SystemLook look;
    look.displayLanguages = QLocale::system().uiLanguages();
    return look;
}

SystemLook lookFromPortal(const PortalValues &values, SystemLook base)
{
    if (const auto scheme = valueOf(values, kAppearance, QStringLiteral("color-scheme"))) {
        const uint preference = scheme->toUInt();
        if (preference == 1 || preference == 2) {
            base.dark = preference == 1;
        }
    }
    if (const auto accent = accentOf(valueOf(values, kAppearance, QStringLiteral("accent-color")))) {
        base.accentColor = accent;
    }
    if (const auto scale = realOf(valueOf(values, kGnome, QStringLiteral("text-scaling-factor")));
        scale && *scale > 0) {
        base.textScale = *scale;
    }
    // Any of the desktop's ways of asking for less motion is enough.
    if (const auto animations = valueOf(values, kGnome, QStringLiteral("enable-animations"));
        animations && animations->typeId() == QMetaType::Bool && !animations->toBool()) {
        base.reducedMotion = true;
    }
    if (const auto factor = realOf(valueOf(values, kKde, QStringLiteral("AnimationDurationFactor")));
        factor && *factor == 0) {
        base.reducedMotion = true;
    }
    if (const auto reduced = valueOf(values, kAppearance, QStringLiteral("reduced-motion"));
        reduced && reduced->toUInt() == 1) {
        base.reducedMotion = true;
    }
    return base;
}

void PlatformLookSource::refresh()
{
    SystemLook now = read();
    if (now == m_look) {
        return;
    }
    m_look = std::move(now);
    emit changed();
}

StandInLookSource::StandInLookSource(SystemLook look)
    : m_reported(std::move(look))
{
    start();
}

void StandInLookSource::announce(const SystemLook &look)
{
    m_reported = look;
    refresh();
}

SystemLook StandInLookSource::read()
{
    ++m_reads;
    return m_reported;
}

} // namespace vantrel::platform
