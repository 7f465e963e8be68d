#pragma once

#include "async/Clock.h"
#include "panel/routing/ConfigState.h"
#include "ui/kit/controls/ButtonBase.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

namespace vantrel::panel {
class ConfigNotifier;
}

namespace vantrel::i18n {
class AppLocalizations;
}

namespace vantrel::ui::kit {
class SnackBarHost;
struct Theme;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

// The part of the panel's configuration state that says how its API is reached.
struct ApiRouteStatusSnapshot {
    bool isLoading = false;
    bool hasConfig = false;
    bool hasFallbackProxies = false;
    bool apiNeedsProxy = false;
    std::optional<QString> activeProxyUrl;

    bool operator==(const ApiRouteStatusSnapshot &) const = default;

    static ApiRouteStatusSnapshot fromConfigState(const vantrel::panel::ConfigState &state);
};

// Follows the panel configuration and reports the snapshot only when it changed, so a reload
// that leaves the route as it was wakes nothing.
class ApiRouteStatusWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApiRouteStatusWatcher)

public:
    ApiRouteStatusWatcher(vantrel::panel::ConfigNotifier &config, QObject *parent);

    const ApiRouteStatusSnapshot &snapshot() const { return m_snapshot; }

signals:
    void changed(const vantrel::ui::panel::ApiRouteStatusSnapshot &snapshot);

private:
    ApiRouteStatusSnapshot m_snapshot;
};

enum class ApiRouteStatusKind { checking, unconfigured, proxy, direct };

struct ApiRouteStatusPresentation {
    ApiRouteStatusKind kind = ApiRouteStatusKind::unconfigured;
    QColor color;
};

ApiRouteStatusPresentation resolveApiRouteStatusPresentation(
    const kit::Theme &theme, const ApiRouteStatusSnapshot &snapshot);
QString apiRouteStatusLabel(const i18n::AppLocalizations &texts, ApiRouteStatusKind kind);

// The globe whose colour tells how the panel API is reached; its tooltip names the route, and a
// press shows that name as a short hint that replaces the one before.
class ApiRouteStatusAction final : public kit::ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApiRouteStatusAction)

public:
    static constexpr async::Duration kHintDuration {2000};
    static constexpr double kMinSide = 40;

    ApiRouteStatusAction(kit::SnackBarHost &snackBars, async::Clock &clock, double iconSize = 20,
        double padding = 4, QWidget *parent = nullptr);

    void setSnapshot(const ApiRouteStatusSnapshot &snapshot);
    const ApiRouteStatusSnapshot &snapshot() const { return m_snapshot; }
    ApiRouteStatusPresentation presentation() const;
    QString label() const;

    kit::ButtonStyle style() const override;

protected:
    bool showsLabel() const override { return false; }

private:
    void refreshTexts();

    kit::SnackBarHost &m_snackBars;
    async::Clock &m_clock;
    double m_iconSize;
    double m_padding;
    ApiRouteStatusSnapshot m_snapshot;
};

} // namespace vantrel::ui::panel
