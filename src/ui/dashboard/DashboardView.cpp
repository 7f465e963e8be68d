#include "ui/dashboard/DashboardView.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/UserNotifier.h"
#include "ui/dashboard/BigStartButton.h"
#include "ui/dashboard/DashboardEndDrawer.h"
#include "ui/dashboard/NodeSelectTile.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Measure.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/ButtonBase.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/CommonScaffold.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::dashboard {

using colour::Role;

namespace {

constexpr double kDot = 24;
constexpr double kChipPadH = 6;
constexpr double kChipPadV = 4;
constexpr double kChipLead = 8;

// The square, softly rounded buttons of the dashboard's bar.
class DashboardActionButton final : public kit::ButtonBase {
public:
    DashboardActionButton(const QString &icon, QWidget *parent = nullptr)
        : ButtonBase(parent, QAccessible::Button)
    {
        setIconName(icon);
        setCursor(Qt::PointingHandCursor);
    }

    kit::ButtonStyle style() const override
    {
        kit::ButtonStyle style = kit::iconButtonStyle(theme(), kit::IconButtonKind::standard);
        style.width = 44;
        style.height = 44;
        style.radius = 9;
        style.content = theme().color(Role::onSurfaceVariant);
        style.stateLayer = theme().color(Role::onSurface);
        style.states.hover = 0.06;
        style.states.focus = 0.06;
        style.states.press = 0.09;
        return style;
    }

protected:
    bool showsLabel() const override { return false; }
};

// Says the panel could not be reached and the nodes shown are the last ones kept.
class OfflineBanner final : public QWidget {
public:
    explicit OfflineBanner(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] {
            updateGeometry();
            update();
        }))
    {
        setObjectName(QStringLiteral("offlineBanner"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        i18n::bindText(
            this, [](const i18n::AppLocalizations &texts) { return texts.offlineModeUsingCachedNodes(); },
            [this](const QString &text) {
                m_text = text;
                setAccessibleName(text);
                updateGeometry();
                update();
            });
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const kit::TextStyle style = textStyle();
        const QFontMetricsF metrics(style.font());
        const QRectF box = metrics.boundingRect(
            QRectF(0, 0, std::max(1, width - 32 - 24 - 12), 10000), Qt::TextWordWrap, m_text);
        return static_cast<int>(std::ceil(std::max(box.height(), 24.0) + 24));
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = m_listener->theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        painter.fillPath(shape, theme.color(Role::errorContainer));
        QColor border = theme.color(Role::error);
        border.setAlphaF(0.36F);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
        const QColor content = theme.color(Role::onErrorContainer);
        kit::paintIcon(painter, QRectF(16, (height() - 24) / 2.0, 24, 24), QStringLiteral("cloud_off"),
            content, kit::IconVariant::outlined);
        const kit::TextStyle style = textStyle();
        painter.setFont(style.font());
        painter.setPen(content);
        painter.drawText(
            QRectF(52, 12, width() - 68, height() - 24), Qt::AlignVCenter | Qt::TextWordWrap, m_text);
    }

private:
    kit::TextStyle textStyle() const
    {
        kit::TextStyle style = m_listener->theme().text[kit::TextRole::bodyMedium];
        style.weight = 700;
        return style;
    }

    kit::ThemeListener *m_listener;
    QString m_text;
};

// The scrolled column. The scroll area fills what it holds with the
// application's palette, which knows nothing of the theme: the column paints
// the theme's surface itself, so a dark theme reaches the page.
class DashboardColumn final : public QWidget {
public:
    DashboardColumn()
        : m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
        setObjectName(QStringLiteral("dashboardColumn"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter(this).fillRect(event->rect(), m_listener->theme().color(Role::surface));
    }

private:
    kit::ThemeListener *m_listener;
};

QWidget *gap()
{
    auto *spacer = new QWidget;
    spacer->setFixedHeight(0);
    return spacer;
}

} // namespace

CoreStatusChip::CoreStatusChip(app::AppController &controller, QWidget *parent)
    : QAbstractButton(parent)
    , m_controller(controller)
    , m_listener(new kit::ThemeListener(this, [this] {
        updateGeometry();
        update();
    }))
{
    setObjectName(QStringLiteral("coreStatusChip"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    auto &run = controller.root().runTimeStates();
    run.coreStatusProvider().listen(
        this,
        [this](const model::CoreStatus *, const model::CoreStatus &status) {
            m_status = status;
            setCursor(status == model::CoreStatus::connecting ? Qt::ArrowCursor : Qt::PointingHandCursor);
            setAccessibleName(statusText());
            update();
        },
        state::Delivery::Immediate);
    run.viewSizeProvider().select(
        this, [](const QSizeF &size) { return chipPartsFor(size.width()); },
        state::Listener<ChipParts>([this](const ChipParts *, const ChipParts &parts) {
            m_parts = parts;
            updateGeometry();
            update();
        }),
        state::Delivery::Immediate);
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.coreStatus(); },
        [this](const QString &tip) {
            setToolTip(tip);
            setAccessibleName(statusText());
            updateGeometry();
            update();
        });
    connect(this, &QAbstractButton::clicked, this, [this] { async::detach(handleConnection()); });
}

QString CoreStatusChip::statusText() const
{
    const auto &texts = i18n::appLocalizations();
    switch (m_status) {
    case model::CoreStatus::connecting:
        return texts.connecting();
    case model::CoreStatus::connected:
        return texts.connected();
    case model::CoreStatus::disconnected:
        return texts.disconnected();
    }
    return {};
}

QCoro::Task<void> CoreStatusChip::handleConnection()
{
    const model::CoreStatus status = m_controller.root().runTimeStates().coreStatusProvider().value();
    if (status == model::CoreStatus::connecting) {
        co_return;
    }
    const auto &texts = i18n::appLocalizations();
    const QString question
        = status == model::CoreStatus::connected ? texts.forceRestartCoreTip() : texts.restartCoreTip();
    app::AppController &controller = m_controller;
    auto asking = kit::showMessage(this, kit::MessageOptions {question, texts.tip(), {}, {}, true});
    const std::optional<bool> answer = co_await asking;
    if (answer != true) {
        co_return;
    }
    auto restarting = controller.restartCore();
    co_await restarting;
}

namespace {

kit::TextStyle chipTextStyle(const kit::Theme &theme)
{
    kit::TextStyle style = theme.text[kit::TextRole::bodyMedium];
    style.weight = 700;
    return style;
}

kit::TextStyle chipVersionStyle(const kit::Theme &theme)
{
    kit::TextStyle style = theme.text[kit::TextRole::bodyMedium];
    style.weight = 600;
    return style;
}

QString versionText()
{
    return u'v' + QStringLiteral(VANTREL_VERSION);
}

} // namespace

QSize CoreStatusChip::sizeHint() const
{
    const kit::Theme &theme = m_listener->theme();
    double width = kChipLead + kChipPadH * 2 + kDot;
    if (m_parts.text) {
        width += 8 + kit::layOutText(statusText(), chipTextStyle(theme), 1).width();
    }
    if (m_parts.version) {
        width += 17 + kit::layOutText(versionText(), chipVersionStyle(theme), 1).width();
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(kDot + kChipPadV * 2)};
}

void CoreStatusChip::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void CoreStatusChip::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void CoreStatusChip::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip = QRectF(rect()).adjusted(kChipLead, 0, 0, 0);
    QPainterPath shape;
    shape.addRoundedRect(chip, 10, 10);
    const bool tappable = m_status != model::CoreStatus::connecting;
    if (tappable && (isDown() || underMouse() || hasFocus())) {
        kit::paintStateLayer(painter, shape, theme.color(Role::onSurface), isDown() ? 0.1 : 0.08);
    }
    QColor dot;
    QColor iconColour;
    QString icon;
    switch (m_status) {
    case model::CoreStatus::connecting:
        dot = QColor::fromRgba(0xFFFF9800);
        iconColour = Qt::white;
        icon = QStringLiteral("sync");
        break;
    case model::CoreStatus::connected:
        dot = theme.color(Role::primary);
        iconColour = theme.color(Role::onPrimary);
        icon = QStringLiteral("check");
        break;
    case model::CoreStatus::disconnected:
        dot = theme.color(Role::error);
        iconColour = theme.color(Role::onError);
        icon = QStringLiteral("close");
        break;
    }
    const QRectF dotBox(chip.left() + kChipPadH, chip.center().y() - kDot / 2, kDot, kDot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(dotBox);
    kit::paintIcon(painter, dotBox.adjusted(4, 4, -4, -4), icon, iconColour);
    double x = dotBox.right();
    if (m_parts.text) {
        x += 8;
        const kit::TextStyle style = chipTextStyle(theme);
        const double textWidth = kit::layOutText(statusText(), style, 1).width();
        kit::paintTextLine(painter,
            QRectF(x, chip.top(), std::min(textWidth + 1, chip.right() - x), chip.height()), style,
            statusText(), theme.color(Role::onSurface));
        x += textWidth;
    }
    if (m_parts.version) {
        x += 8;
        painter.fillRect(QRectF(x, chip.center().y() - 6, 1, 12), theme.color(Role::outlineVariant));
        x += 9;
        kit::paintTextLine(painter, QRectF(x, chip.top(), chip.right() - x, chip.height()),
            chipVersionStyle(theme), versionText(), theme.color(Role::onSurfaceVariant));
    }
    if (hasFocus()) {
        kit::paintFocusRing(painter, chip, 10, theme.color(Role::secondary));
    }
}

DashboardView::DashboardView(DashboardContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::make_shared<DashboardContext>(std::move(context)))
    , m_chip(new CoreStatusChip(m_context->controller))
    , m_scroll(new QScrollArea)
    , m_column(new DashboardColumn)
    , m_columnLayout(new QVBoxLayout(m_column))
    , m_offline(new OfflineBanner)
    , m_offlineGap(gap())
    , m_accountGap(gap())
    , m_tile(new NodeSelectTile(m_context))
    , m_tileGap(gap())
    , m_start(new BigStartButton(m_context->controller, m_context->user, m_context->lifecycle, false))
{
    setObjectName(QStringLiteral("page-dashboard"));
    m_columnLayout->setSpacing(0);
    if (m_context->panelParts.noticeBanner) {
        if (QWidget *banner = m_context->panelParts.noticeBanner()) {
            m_columnLayout->addWidget(banner);
        }
    }
    m_columnLayout->addWidget(m_offline);
    m_columnLayout->addWidget(m_offlineGap);
    if (m_context->panelParts.accountCard) {
        m_accountCard = m_context->panelParts.accountCard(m_layout.compact);
        if (m_accountCard != nullptr) {
            m_columnLayout->addWidget(m_accountCard);
        }
    }
    m_columnLayout->addWidget(m_accountGap);
    m_columnLayout->addWidget(m_tile);
    m_columnLayout->addWidget(m_tileGap);
    m_columnLayout->addWidget(m_start, 0, Qt::AlignHCenter);
    m_columnLayout->addStretch(1);

    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_column);
    m_column->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    kit::applyBaseScrollBehavior(m_scroll);

    kit::ScaffoldProps props;
    props.body = m_scroll;
    props.customTitle = m_chip;
    props.titleSpacing = 0;
    m_scaffold = new kit::CommonScaffold(std::move(props), m_context->clock);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    m_context->panelConfig.listen(
        this, [this](const panel::ConfigState *previous, const panel::ConfigState &now) {
            if (previous == nullptr || previous->currentOrCached() != now.currentOrCached()) {
                rebuildActions();
            }
            m_offline->setVisible(now.offlineMode);
            m_offlineGap->setVisible(now.offlineMode);
        });
    m_offline->setVisible(m_context->panelConfig.state().offlineMode);
    m_offlineGap->setVisible(m_context->panelConfig.state().offlineMode);
    m_context->user.listen(this, [this](const panel::UserState *previous, const panel::UserState &now) {
        if (previous != nullptr && previous->isImportingSubscribe && !now.isImportingSubscribe) {
            async::detach(checkNoticePopup());
        }
    });
    i18n::bindText(
        this,
        [](const i18n::AppLocalizations &texts) -> QString { return texts.noticeCenter() + texts.menu(); },
        [this](const QString &) { rebuildActions(); });
    applyLayout();
}

DashboardView::~DashboardView() = default;

void DashboardView::rebuildActions()
{
    const auto &texts = i18n::appLocalizations();
    const auto make = [this](const QString &icon, const QString &tip, const char *name) {
        auto *button = new DashboardActionButton(icon);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        m_actions.append(button);
        return button;
    };
    m_actions.clear();
    if (m_context->panelParts.noticePage) {
        connect(make(QStringLiteral("notifications_none"), texts.noticeCenter(), "noticeCentreButton"),
            &QAbstractButton::clicked, this, [this] { openNoticeCentre(); });
    }
    const panel::SharedAppConfig config = m_context->panelConfig.state().currentOrCached();
    if (config != nullptr && config->hasOnlineSupport() && m_context->panelParts.openOnlineSupport) {
        connect(make(QStringLiteral("headphones"), texts.onlineSupport(), "onlineSupportButton"),
            &QAbstractButton::clicked, this, [this] {
                const panel::SharedAppConfig now = m_context->panelConfig.state().currentOrCached();
                if (now != nullptr) {
                    m_context->panelParts.openOnlineSupport(this,
                        panel::AppConfig::normalizeChatLink(now->chatType, now->chatLink), now->chatType,
                        kSupportWidth);
                }
            });
    }
    connect(make(QStringLiteral("segment"), texts.menu(), "optionsButton"), &QAbstractButton::clicked, this,
        [this] { openOptions(); });
    QList<QWidget *> widgets(m_actions.begin(), m_actions.end());
    auto *trailing = new QWidget;
    trailing->setFixedWidth(8);
    widgets.append(trailing);
    m_scaffold->setActions(widgets);
}

QList<QWidget *> DashboardView::readingOrder() const
{
    QList<QWidget *> order {m_chip};
    for (QAbstractButton *action : m_actions) {
        order.append(action);
    }
    order << m_tile->card() << m_start->disc();
    return order;
}

bool DashboardView::focusNextPrevChild(bool next)
{
    // The scaffold moves the bar's parts into a new row whenever it rebuilds
    // the bar (on a theme change, say), which drops them from any tab order
    // set once; so Tab follows the reading order here instead.
    const QList<QWidget *> order = readingOrder();
    const int at = order.indexOf(QApplication::focusWidget());
    if (at >= 0) {
        const int step = next ? 1 : -1;
        for (int i = at + step; i >= 0 && i < order.size(); i += step) {
            QWidget *candidate = order.at(i);
            if (candidate->isVisible() && candidate->isEnabled()
                && (candidate->focusPolicy() & Qt::TabFocus)) {
                candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void DashboardView::openNoticeCentre()
{
    if (!m_context->panelParts.noticePage) {
        return;
    }
    async::detach(kit::showModalSideSheet(this, m_context->panelParts.noticePage(), kNoticeCentreWidth));
}

void DashboardView::openOptions()
{
    auto *drawer = new DashboardEndDrawer(m_context);
    m_drawer = drawer;
    // The drawer takes 92 % of the window, never more than 400.
    const double width = drawerWidthFor(window()->width());
    async::detach(kit::showModalSideSheet(this, drawer, std::min(width, kOptionsWidth)));
}

QCoro::Task<void> DashboardView::checkNoticePopup()
{
    const DashboardPanelParts &parts = m_context->panelParts;
    if (m_context->user.state().isImportingSubscribe || !parts.popupNotice || !parts.showNoticePopup) {
        co_return;
    }
    const QPointer<DashboardView> self(this);
    std::shared_ptr<DashboardContext> context = m_context;
    auto asking = context->panelParts.popupNotice();
    std::optional<panel::UserNotice> notice = co_await asking;
    if (!self || !notice) {
        co_return;
    }
    auto showing = context->panelParts.showNoticePopup(self, *notice);
    co_await showing;
}

void DashboardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyLayout();
    if (!m_firstShown) {
        m_firstShown = true;
        // After the first frame, so the pop-up opens over a painted page.
        QTimer::singleShot(0, this, [this] { async::detach(checkNoticePopup()); });
    }
}

bool DashboardView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        applyLayout();
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardView::applyLayout()
{
    const BodyLayout layout = bodyLayoutFor(m_scroll->height());
    const int viewport = m_scroll->viewport()->width();
    const int side = 16 + std::max(0, (viewport - 32 - kMaxColumnWidth) / 2);
    m_columnLayout->setContentsMargins(side, 4, side, layout.bottomPadding);
    if (layout == m_layout && m_offlineGap->height() == layout.sectionGap) {
        return;
    }
    const bool compactChanged = layout.compact != m_layout.compact;
    m_layout = layout;
    m_offlineGap->setFixedHeight(layout.sectionGap);
    m_accountGap->setFixedHeight(layout.sectionGap);
    m_tileGap->setFixedHeight(layout.tileGap);
    m_start->setCompact(layout.compact);
    if (compactChanged && m_accountCard != nullptr && m_context->panelParts.accountCard) {
        QWidget *card = m_context->panelParts.accountCard(layout.compact);
        if (card != nullptr) {
            const int index = m_columnLayout->indexOf(m_accountCard);
            delete m_accountCard;
            m_accountCard = card;
            m_columnLayout->insertWidget(index, card);
        }
    }
}

} // namespace vantrel::ui::dashboard
