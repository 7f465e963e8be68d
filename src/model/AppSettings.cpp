/*
 * Supplies default values for the settings records and the readers that replace unusable stored
 * values with defaults. The list functions serve as member initialisers in the header, so each new
 * record gets its own copy.
 */
#include "model/AppSettings.h"

namespace vantrel::model {

std::vector<DashboardWidget> defaultDashboardWidgets()
{
    return {DashboardWidget::networkSpeed, DashboardWidget::systemProxyButton, DashboardWidget::tunButton,
        DashboardWidget::outboundMode, DashboardWidget::networkDetection, DashboardWidget::trafficUsage,
        DashboardWidget::intranetIp};
}

std::vector<DashboardWidget> dashboardWidgetsSafeFormJson(const Json &j)
{
    if (!j.is_array()) {
        // This check stands outside the try, so a failure raised here is not turned into the
        // default list as a bad element is.
        detail::failKind(j, "a list");
    }
    try {
        return readValue<std::vector<DashboardWidget>>(j);
    } catch (const ReadError &) {
        return defaultDashboardWidgets();
    }
}

QStringList defaultBypassDomain()
{
    return {QStringLiteral("*zhihu.com"), QStringLiteral("*zhimg.com"), QStringLiteral("*jd.com"),
        QStringLiteral("*baidu.com"), QStringLiteral("100ime-iat-api.xfyun.cn"), QStringLiteral("localhost"),
        QStringLiteral("*.local"), QStringLiteral("127.*"), QStringLiteral("10.*"),
        QStringLiteral("172.16.*"), QStringLiteral("172.17.*"), QStringLiteral("172.18.*"),
        QStringLiteral("172.19.*"), QStringLiteral("172.2*"), QStringLiteral("172.30.*"),
        QStringLiteral("172.31.*"), QStringLiteral("192.168.*")};
}

std::vector<qint64> defaultPrimaryColors()
{
    // These values exceed a signed 32-bit integer, hence qint64.
    return {0xFF795548, 0xFF03A9F4, 0xFFFFFF00, 0xFFBBC9CC, 0xFFABD397, 0xFFD8C0C3, 0xFF665390, 0xFF0058BC};
}

const ThemeProps &defaultThemeProps()
{
    // Built on the first call and shared from then on, so the reference stays valid between calls.
    static const ThemeProps props {};
    return props;
}

QSizeF WindowProps::size() const
{
    // One unusable side discards both: 1200 x 0 gives 945 x 690.
    if (width <= 0 || height <= 0) {
        return QSizeF(945, 690);
    }
    return QSizeF(width, height);
}

namespace detail {

RecoveryStrategy tolerantRecoveryStrategy(const Json &j)
{
    // get_ref throws for another kind of value, so the kind is tested first. An unknown name falls
    // through to the same default.
    if (j.is_string()) {
        if (const auto v = enumFromText<RecoveryStrategy>(j.get_ref<const Json::string_t &>())) {
            return *v;
        }
    }
    return RecoveryStrategy::compatible;
}

} // namespace detail

} // namespace vantrel::model
