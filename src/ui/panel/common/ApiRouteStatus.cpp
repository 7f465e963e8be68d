/*
 * Reduces the panel's configuration state to a small comparable snapshot and turns that into a
 * colour and a text for a button. The watcher takes a snapshot on each configuration notification
 * and emits it when it differs from the last. The button gets its snapshot through setSnapshot and
 * derives kind, colour and label from it on demand. One resolver picks kind and colour together,
 * which keeps the icon and its tooltip in step.
 */
#include "ui/panel/common/ApiRouteStatus.h"

#include "i18n/LocalizedText.h"
#include "panel/routing/ConfigNotifier.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Tooltip.h"
#include "ui/panel/common/PanelSnackBar.h"

#include <algorithm>

namespace vantrel::ui::panel {

ApiRouteStatusSnapshot ApiRouteStatusSnapshot::fromConfigState(const vantrel::panel::ConfigState &state)
{
    return ApiRouteStatusSnapshot {state.isLoading, state.config != nullptr, state.hasFallbackProxies(),
        state.apiNeedsProxy, state.activeProxyUrl};
}

ApiRouteStatusWatcher::ApiRouteStatusWatcher(vantrel::panel::ConfigNotifier &config, QObject *parent)
    : QObject(parent)
    , m_snapshot(ApiRouteStatusSnapshot::fromConfigState(config.state()))
{
    // The state the watcher starts from is not emitted, so a consumer has to read snapshot() once
    // and then follow changed.
    config.listen(
        this, [this](const vantrel::panel::ConfigState *, const vantrel::panel::ConfigState &state) {
            const ApiRouteStatusSnapshot next = ApiRouteStatusSnapshot::fromConfigState(state);
            if (next == m_snapshot) {
                return;
            }
            // Stored before the signal, so a slot that calls snapshot() sees the new value.
            m_snapshot = next;
            emit changed(m_snapshot);
        });
}

ApiRouteStatusPresentation resolveApiRouteStatusPresentation(
    const kit::Theme &theme, const ApiRouteStatusSnapshot &snapshot)
{
    // A URL of blanks counts as no proxy: with apiNeedsProxy set and fallback proxies present, it
    // still resolves to direct.
    const bool proxyActive
        = snapshot.apiNeedsProxy && snapshot.activeProxyUrl && !snapshot.activeProxyUrl->trimmed().isEmpty();
    // Checking is for a load with no configuration yet; a reload keeps showing the route of the
    // configuration at hand.
    if (!snapshot.hasConfig && snapshot.isLoading) {
        return {ApiRouteStatusKind::checking, theme.color(colour::Role::secondary)};
    }
    // Without fallback proxies the result is unconfigured, even when a configuration is loaded and
    // a proxy URL is active.
    if (snapshot.hasConfig && snapshot.hasFallbackProxies) {
        if (proxyActive) {
            QColor tertiary = theme.color(colour::Role::tertiary);
            return {ApiRouteStatusKind::proxy,
                tertiary.isValid() ? tertiary : theme.color(colour::Role::secondary)};
        }
        return {ApiRouteStatusKind::direct, theme.color(colour::Role::primary)};
    }
    return {ApiRouteStatusKind::unconfigured, theme.color(colour::Role::onSurfaceVariant)};
}

QString apiRouteStatusLabel(const i18n::AppLocalizations &texts, ApiRouteStatusKind kind)
{
    switch (kind) {
    case ApiRouteStatusKind::checking:
        return texts.apiConnectionChecking();
    case ApiRouteStatusKind::unconfigured:
        return texts.apiConnectionUnconfigured();
    case ApiRouteStatusKind::proxy:
        return texts.apiConnectionProxy();
    case ApiRouteStatusKind::direct:
        return texts.apiConnectionDirect();
    }
    return texts.apiConnectionUnconfigured();
}

ApiRouteStatusAction::ApiRouteStatusAction(
    kit::SnackBarHost &snackBars, async::Clock &clock, double iconSize, double padding, QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
    , m_snackBars(snackBars)
    , m_clock(clock)
    , m_iconSize(iconSize)
    , m_padding(padding)
{
    setObjectName(QStringLiteral("apiRouteStatusAction"));
    setIconName(QStringLiteral("public"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        PanelSnackBarOptions options;
        options.duration = kHintDuration;
        options.hideCurrent = true;
        // The label is resolved at the press, so the hint names the route and uses the language of
        // that moment.
        showPanelSnackBar(m_snackBars, label(), options);
    });
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this,
        [this] { refreshTexts(); });
    refreshTexts();
}

void ApiRouteStatusAction::setSnapshot(const ApiRouteStatusSnapshot &snapshot)
{
    if (snapshot == m_snapshot) {
        return;
    }
    m_snapshot = snapshot;
    // Runs after the assignment because label() reads m_snapshot; the new colour arrives with the
    // repaint.
    refreshTexts();
    update();
}

ApiRouteStatusPresentation ApiRouteStatusAction::presentation() const
{
    return resolveApiRouteStatusPresentation(theme(), m_snapshot);
}

QString ApiRouteStatusAction::label() const
{
    return apiRouteStatusLabel(i18n::appLocalizations(), presentation().kind);
}

void ApiRouteStatusAction::refreshTexts()
{
    const QString text = label();
    setAccessibleName(text);
    kit::Tooltip::attach(this, text, m_clock)->setMessage(text);
}

kit::ButtonStyle ApiRouteStatusAction::style() const
{
    kit::ButtonStyle style = kit::iconButtonStyle(theme(), kit::IconButtonKind::standard);
    style.content = presentation().color;
    style.stateLayer = style.content;
    style.iconSize = m_iconSize;
    // Square and at least kMinSide: the default icon of 20 with padding 4 gives 28, so 40 is used,
    // while an icon of 40 gives 48.
    style.width = std::max(kMinSide, m_iconSize + 2 * m_padding);
    style.height = style.width;
    return style;
}

} // namespace vantrel::ui::panel
