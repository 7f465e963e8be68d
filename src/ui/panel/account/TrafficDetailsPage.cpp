#include "ui/panel/account/TrafficDetailsPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/panel/common/PanelRefreshHelper.h"

#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace vantrel::ui::panel {

using vantrel::panel::TrafficLog;

namespace {

constexpr double kTrafficPadding = 16;
constexpr double kTrafficHeaderHeight = 28;
constexpr double kTrafficRadius = 16;

kit::TextStyle trafficTextStyle(const kit::TextStyle &base, double size, int weight)
{
    kit::TextStyle style = base;
    style.size = size;
    style.lineHeight = std::ceil(size * 1.35);
    style.weight = weight;
    style.color.reset();
    return style;
}

} // namespace

TrafficCardTexts trafficCardTexts(const TrafficLog &log)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    TrafficCardTexts card;
    card.day = vantrel::panel::formatPanelDate(log.recordDate(), QStringLiteral("yyyy-MM-dd"));
    card.speed = texts.speed() + QStringLiteral(": ") + QString::number(log.serverRate, 'f', 2)
        + QStringLiteral("x");
    card.upload = vantrel::panel::formatPanelTraffic(log.u);
    card.download = vantrel::panel::formatPanelTraffic(log.d);
    card.total = vantrel::panel::formatPanelTraffic(log.u + log.d);
    return card;
}

QString TrafficLogModel::recordText(const TrafficLog &log, int) const
{
    const TrafficCardTexts texts = trafficCardTexts(log);
    return QStringList {texts.day, texts.speed, texts.upload, texts.download, texts.total}.join(
        QStringLiteral(", "));
}

TrafficCardDelegate::TrafficCardDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QSize TrafficCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(option.rect.width(), PanelRecordSpacing::itemHeight(kCardHeight, index));
}

void TrafficCardDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const TrafficLogModel *>(index.model());
    const TrafficCardTexts texts = trafficCardTexts(model->record(index.row()));
    const kit::Theme &theme = kit::themeOf(option.widget);
    const QRectF card = PanelRecordSpacing::cardRect(option.rect, index, kCardHeight);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(card, kTrafficRadius, kTrafficRadius);
    painter->fillPath(shape, theme.color(colour::Role::surfaceContainerHighest));
    QColor outline = theme.color(colour::Role::outlineVariant);
    outline.setAlphaF(0.5);
    painter->setPen(QPen(outline, 1));
    painter->drawPath(shape);

    const QRectF inner = card.adjusted(kTrafficPadding, kTrafficPadding, -kTrafficPadding, -kTrafficPadding);
    const QColor speedColour = QColor::fromRgba(kSpeedColour);
    const kit::TextStyle badgeStyle = trafficTextStyle(theme.text.bodyMedium(), 12, 700);
    const double badgeWidth = QFontMetricsF(badgeStyle.font()).horizontalAdvance(texts.speed) + 20;
    const QRectF badge(inner.right() - badgeWidth, inner.top() + 2, badgeWidth, kTrafficHeaderHeight - 4);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, 12, 12);
    QColor badgeFill = speedColour;
    badgeFill.setAlphaF(0.15);
    painter->fillPath(badgeShape, badgeFill);
    kit::paintTextLine(*painter, badge, badgeStyle, texts.speed, speedColour, Qt::AlignCenter);

    kit::TextStyle dayStyle = theme.text.titleMedium().toBold();
    dayStyle.color.reset();
    kit::paintTextLine(*painter,
        QRectF(inner.left(), inner.top(), badge.left() - 8 - inner.left(), kTrafficHeaderHeight), dayStyle,
        texts.day, theme.color(colour::Role::onSurface));

    struct Column {
        QString label;
        QString icon;
        QColor colour;
        QString value;
    };
    const i18n::AppLocalizations &labels = i18n::appLocalizations();
    const Column columns[] = {
        {labels.upload(), QStringLiteral("arrow_upward"), QColor(0x4C, 0xAF, 0x50), texts.upload},
        {labels.download(), QStringLiteral("arrow_downward"), QColor(0x21, 0x96, 0xF3), texts.download},
        {labels.orderTotal(), QStringLiteral("donut_large"), theme.color(colour::Role::primary), texts.total},
    };
    const kit::TextStyle labelStyle = trafficTextStyle(theme.text.bodyMedium(), 12, 400);
    const kit::TextStyle valueStyle = trafficTextStyle(theme.text.bodyMedium(), 14, 700);
    const double columnWidth = inner.width() / 3;
    const double top = inner.top() + kTrafficHeaderHeight + 12;
    for (int n = 0; n < 3; ++n) {
        const Column &column = columns[n];
        const double left = inner.left() + n * columnWidth;
        kit::paintIcon(*painter, QRectF(left, top + 2, 14, 14), column.icon, column.colour);
        kit::paintTextLine(*painter, QRectF(left + 18, top, columnWidth - 22, 18), labelStyle, column.label,
            theme.color(colour::Role::onSurfaceVariant));
        kit::paintTextLine(
            *painter, QRectF(left, top + 22, columnWidth - 4, 20), valueStyle, column.value, column.colour);
    }
    painter->restore();
}

TrafficLogListView::TrafficLogListView(TrafficLogModel *model, QWidget *parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("traffic-list"));
    setUpPanelRecordView(*this, model, new TrafficCardDelegate(this));
}

TrafficDetailsPage::TrafficDetailsPage(PanelScreenContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_helper(new PanelRefreshHelper(this, context.snackBars))
    , m_stack(new QStackedWidget)
    , m_model(new TrafficLogModel(this))
    , m_view(new TrafficLogListView(m_model))
    , m_empty(PanelRefreshHelper::emptyState(
          QStringLiteral("donut_large"), [](const i18n::AppLocalizations &l) { return l.noData(); },
          kEmptyFraction))
{
    setObjectName(QStringLiteral("page-traffic-details"));
    m_empty->setObjectName(QStringLiteral("traffic-empty"));
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);

    const QPointer<TrafficDetailsPage> self(this);
    auto *body = m_helper->refreshBody(m_stack, [self]() -> QCoro::Task<void> {
        if (self) {
            auto fetching = self->fetchTrafficLogs(false);
            co_await fetching;
        }
    });
    kit::ScaffoldProps props;
    props.body = body;
    props.title = i18n::appLocalizations().trafficDetails();
    props.actions = {m_helper->refreshAction([this] { async::detach(fetchTrafficLogs(false)); })};
    auto *scaffold = new kit::CommonScaffold(std::move(props), m_context.clock, this);
    i18n::bindText(
        scaffold, [](const i18n::AppLocalizations &all) { return all.trafficDetails(); },
        [scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);
    render();
    async::detach(fetchTrafficLogs(true));
}

QString TrafficDetailsPage::shownState() const
{
    if (m_helper->blockingLoading()) {
        return QStringLiteral("loading");
    }
    return m_stack->currentWidget() == m_view ? QStringLiteral("list") : QStringLiteral("empty");
}

void TrafficDetailsPage::render()
{
    const bool any = m_logs && !m_logs->isEmpty();
    m_stack->setCurrentWidget(any ? static_cast<QWidget *>(m_view) : m_empty);
}

QCoro::Task<void> TrafficDetailsPage::fetchTrafficLogs(bool forceBlocking)
{
    const QPointer<TrafficDetailsPage> self(this);
    vantrel::panel::UserNotifier &user = m_context.user;
    PanelRunOptions options;
    options.forceBlocking = forceBlocking;
    auto running = m_helper->run<QList<TrafficLog>>(
        m_logs.has_value(), [&user]() { return user.fetchTrafficLogs(); }, options);
    std::optional<QList<TrafficLog>> logs = co_await running;
    if (!self || !logs) {
        co_return;
    }
    m_logs = *logs;
    m_model->setRecords(std::move(*logs));
    render();
}

} // namespace vantrel::ui::panel
