#include "platform/http/ProxyRule.h"

#include <atomic>

namespace vantrel::platform::http {

namespace {

// The process-wide hook is one per process by nature, like the network
// stack's own application proxy factory that it stands beside.
std::atomic<const ProxyRule *> g_installedRule {nullptr};

QList<QNetworkProxy> direct()
{
    return {QNetworkProxy(QNetworkProxy::NoProxy)};
}

} // namespace

QString urlOrigin(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

QString redactedUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

ProxyRule::ProxyRule(RouteStateSource state, const CommonPrint &print)
    : m_state(std::move(state))
    , m_print(print)
{
}

QString ProxyRule::handleFindProxy(const QUrl &url) const
{
    // Only this exact text: other names of the loopback host are routed like
    // any other host, so that the core sees them.
    if (url.host() == QLatin1String("127.0.0.1")) {
        return QStringLiteral("DIRECT");
    }
    const RouteState state = m_state ? m_state() : RouteState {};
    const QString target = urlOrigin(url);
    if (state.proxyRunning) {
        m_print.log(u"find " + target + u" proxy:true");
        return QStringLiteral("PROXY localhost:") + QString::number(state.mixedPort);
    }
    if (state.fallbackActive) {
        m_print.log(u"find " + target + u" proxy:using fallback");
        const QUrl fallback(QString::fromLatin1(kFallbackProxyUrl));
        return u"PROXY " + fallback.host() + u':' + QString::number(fallback.port());
    }
    m_print.log(u"find " + target + u" proxy:false");
    return QStringLiteral("DIRECT");
}

QNetworkProxy ProxyRule::proxyFor(const QUrl &url) const
{
    const QString directive = handleFindProxy(url);
    if (!directive.startsWith(u"PROXY ")) {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    const QString address = directive.mid(6);
    const qsizetype colon = address.lastIndexOf(u':');
    return QNetworkProxy(QNetworkProxy::HttpProxy, address.left(colon), address.mid(colon + 1).toUShort());
}

ProxyRuleFactory::ProxyRuleFactory(const ProxyRule &rule)
    : m_rule(rule)
{
}

QList<QNetworkProxy> ProxyRuleFactory::queryProxy(const QNetworkProxyQuery &query)
{
    if (query.queryType() != QNetworkProxyQuery::UrlRequest) {
        return direct();
    }
    return {m_rule.proxyFor(query.url())};
}

ProxyRuleInstallation::ProxyRuleInstallation(const ProxyRule &rule)
{
    g_installedRule.store(&rule);
    QNetworkProxyFactory::setApplicationProxyFactory(new ProxyRuleFactory(rule));
}

ProxyRuleInstallation::~ProxyRuleInstallation()
{
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    g_installedRule.store(nullptr);
}

QList<QNetworkProxy> InstalledRuleFactory::queryProxy(const QNetworkProxyQuery &query)
{
    const ProxyRule *rule = g_installedRule.load();
    if (!rule || query.queryType() != QNetworkProxyQuery::UrlRequest) {
        return direct();
    }
    return {rule->proxyFor(query.url())};
}

} // namespace vantrel::platform::http
