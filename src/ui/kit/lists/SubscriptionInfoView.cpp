#include "ui/kit/lists/SubscriptionInfoView.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Progress.h"
#include "util/TrafficFormat.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::kit {

namespace {

constexpr double kBarHeight = 6;
constexpr double kTextGap = 8;
constexpr double kBottomGap = 4;

TextStyle usageStyle(const Theme &theme)
{
    return theme.text[TextRole::labelMedium].withColor(theme.color(colour::Role::onSurface)).toLight();
}

} // namespace

SubscriptionInfoView::SubscriptionInfoView(std::optional<model::SubscriptionInfo> info, QWidget *parent)
    : QWidget(parent)
    , m_info(std::move(info))
    , m_bar(new LinearProgress(this))
{
    m_bar->setThickness(kBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_listener = new ThemeListener(this, [this] { refresh(); });
    // The expiry text of an endless plan follows the language.
    i18n::bindText(
        this, [](const i18n::AppLocalizations &l) { return l.infiniteTime(); },
        [this](const QString &) { update(); });
    refresh();
}

void SubscriptionInfoView::setSubscriptionInfo(std::optional<model::SubscriptionInfo> info)
{
    m_info = std::move(info);
    refresh();
}

bool SubscriptionInfoView::shows() const
{
    return m_info && m_info->total != 0;
}

QString SubscriptionInfoView::text() const
{
    if (!shows()) {
        return {};
    }
    const qint64 used = m_info->upload + m_info->download;
    const QString expiry = m_info->expire == 0
        ? i18n::appLocalizations().infiniteTime()
        : QDateTime::fromSecsSinceEpoch(m_info->expire).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    return util::traffic(static_cast<double>(used)).show() + QStringLiteral(" / ")
        + util::traffic(static_cast<double>(m_info->total)).show() + QStringLiteral(" · ") + expiry;
}

void SubscriptionInfoView::refresh()
{
    if (m_listener == nullptr) {
        return;
    }
    const bool visible = shows();
    m_bar->setVisible(visible);
    if (visible) {
        const double used = static_cast<double>(m_info->upload + m_info->download);
        m_bar->setValue(std::clamp(used / static_cast<double>(m_info->total), 0.0, 1.0));
        m_bar->setTrackColour(opacity15(m_listener->theme().color(colour::Role::primary)));
        m_bar->setGeometry(0, 0, width(), static_cast<int>(kBarHeight));
    }
    updateGeometry();
    update();
}

QSize SubscriptionInfoView::sizeHint() const
{
    if (!shows()) {
        return {0, 0};
    }
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    return {
        200, static_cast<int>(std::ceil(kBarHeight + kTextGap + usageStyle(theme).lineHeight + kBottomGap))};
}

void SubscriptionInfoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_bar->setGeometry(0, 0, width(), static_cast<int>(kBarHeight));
}

void SubscriptionInfoView::paintEvent(QPaintEvent *)
{
    if (!shows()) {
        return;
    }
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    const TextStyle style = usageStyle(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintTextLine(painter, QRectF(0, kBarHeight + kTextGap, width(), style.lineHeight), style, text(),
        theme.color(colour::Role::onSurface));
}

} // namespace vantrel::ui::kit
