#include "ui/dashboard/NodeSelectTile.h"

#include "app/AppController.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "panel/state/UserNotifier.h"
#include "ui/dashboard/DashboardLayout.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/Sheets.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace vantrel::ui::dashboard {

using colour::Role;

namespace {

// The tile's content: the icon badge, the title, the node line and the chevron.
class NodeTileContent final : public QWidget {
public:
    explicit NodeTileContent(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] {
            updateGeometry();
            update();
        }))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        i18n::bindText(
            this, [](const i18n::AppLocalizations &texts) { return texts.nodeSelect(); },
            [this](const QString &title) {
                m_title = title;
                update();
            });
    }

    void setLine(const QString &line)
    {
        m_line = line;
        update();
    }

    QSize sizeHint() const override
    {
        const kit::Theme &theme = m_listener->theme();
        const double text = theme.text[kit::TextRole::titleMedium].lineHeight + 4
            + theme.text[kit::TextRole::bodyMedium].lineHeight;
        return {300, static_cast<int>(std::ceil(std::max(text, 40.0) + 32))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = m_listener->theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = theme.color(Role::primary);
        const QRectF box = QRectF(rect()).adjusted(16, 16, -16, -16);
        const QRectF badge(box.left(), box.center().y() - 20, 40, 40);
        QPainterPath badgeShape;
        badgeShape.addRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(badgeShape, kit::blendOver(primary, theme.color(Role::surfaceContainerLow), 0.08));
        QColor border = primary;
        border.setAlphaF(0.2F);
        painter.setPen(QPen(border, 1));
        painter.drawPath(badgeShape);
        kit::paintIcon(painter, badge.adjusted(8, 8, -8, -8), QStringLiteral("language"), primary);

        const QRectF chevron(box.right() - 24, box.center().y() - 12, 24, 24);
        kit::paintIcon(
            painter, chevron, QStringLiteral("chevron_right"), theme.color(Role::onSurfaceVariant));

        kit::TextStyle title = theme.text[kit::TextRole::titleMedium];
        title.weight = 700;
        kit::TextStyle line = theme.text[kit::TextRole::bodyMedium].withColor(primary);
        line.weight = 700;
        const double textHeight = title.lineHeight + 4 + line.lineHeight;
        const double left = badge.right() + 16;
        const double top = box.center().y() - textHeight / 2;
        const double textWidth = chevron.left() - left;
        kit::paintTextLine(painter, QRectF(left, top, textWidth, title.lineHeight), title, m_title,
            theme.color(Role::onSurface));
        kit::paintTextLine(painter, QRectF(left, top + title.lineHeight + 4, textWidth, line.lineHeight),
            line, m_line, primary);
    }

private:
    kit::ThemeListener *m_listener;
    QString m_title;
    QString m_line;
};

// A fixed-size spinner the update button shows while it runs.
QString updateLabel()
{
    return i18n::appLocalizations().updateNode();
}

} // namespace

kit::SnackBarHost &snackBarsOf(QWidget *widget, async::Clock &clock)
{
    QWidget *window = widget->window();
    auto *host = window->findChild<kit::SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly);
    if (host == nullptr) {
        host = new kit::SnackBarHost(window, clock);
    }
    return *host;
}

UpdateNodesButton::UpdateNodesButton(
    app::AppController &controller, panel::UserNotifier &user, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_user(user)
    , m_button(new kit::Button(kit::ButtonKind::text, updateLabel(), this))
{
    setObjectName(QStringLiteral("updateNodes"));
    m_button->setIconName(QStringLiteral("sync"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    i18n::bindText(m_button, [](const i18n::AppLocalizations &texts) { return texts.updateNode(); });
    connect(m_button, &QAbstractButton::clicked, this, [this] { async::detach(updateNodes()); });
}

void UpdateNodesButton::setLoading(bool loading)
{
    m_loading = loading;
    m_button->setEnabled(!loading);
    m_button->setBusy(loading);
}

QCoro::Task<void> UpdateNodesButton::updateNodes()
{
    if (m_loading) {
        co_return;
    }
    setLoading(true);
    const QPointer<UpdateNodesButton> self(this);
    app::AppController &controller = m_controller;
    panel::UserNotifier *user = &m_user;
    // Closing the sheet ends the button, not the update: it runs to its end,
    // and a failure shows as a notice rather than only in the log.
    auto running = controller.safeRunVoid(
        [&controller, user]() -> QCoro::Task<void> {
            if (user->state().isLoggedIn) {
                auto refreshing = user->refreshAndImportSubscribe(false);
                co_await refreshing;
            }
            auto updating = controller.updateProfiles();
            co_await updating;
        },
        updateLabel());
    co_await running;
    if (self) {
        self->setLoading(false);
    }
}

NodeSheetBody::NodeSheetBody(std::shared_ptr<DashboardContext> context, bool mobile, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_layout(m_context->controller.root().configStates().proxiesStyleSettingProvider().value().layout)
{
    setObjectName(QStringLiteral("nodeSheetBody"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (mobile) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        setMinimumHeight(static_cast<int>((screen != nullptr ? screen->size().height() : 720) * 0.7));
    }
    m_context->controller.root().configStates().proxiesStyleSettingProvider().select(
        this, [](const model::ProxiesStyle &style) { return style.layout; },
        state::Listener<model::ProxiesLayout>(
            [this](const model::ProxiesLayout *, const model::ProxiesLayout &now) {
                m_layout = now;
                rebuild();
            }));
    rebuild();
}

void NodeSheetBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void NodeSheetBody::rebuild()
{
    const double widthNow = width() > 0 ? width() : kit::kDefaultSheetWidth;
    const int columns = nodeSheetColumns(widthNow, m_layout);
    if (columns == m_columns || !m_context->buildProxiesTabs) {
        return;
    }
    m_columns = columns;
    delete m_tabs.view;
    m_tabs = m_context->buildProxiesTabs(columns);
    if (m_tabs.view != nullptr) {
        layout()->addWidget(m_tabs.view);
    }
}

QCoro::Task<void> NodeSheetBody::delayTestCurrentGroup()
{
    if (!m_tabs.delayCurrentGroup) {
        co_return;
    }
    auto testing = m_tabs.delayCurrentGroup();
    co_await testing;
}

NodeSelectTile::NodeSelectTile(std::shared_ptr<DashboardContext> context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_content(new NodeTileContent)
{
    setObjectName(QStringLiteral("nodeSelectTile"));
    m_card = new kit::CommonCard(model::CommonCardType::plain, m_content, this);
    m_card->setObjectName(QStringLiteral("nodeSelectCard"));
    m_card->setOnPressed([this] { handleTap(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);

    m_tabController = m_context->groups.proxiesTabControllerStateProvider();
    m_controllerSubscription = m_tabController->listen(
        this,
        [this](const viewstate::ProxyGroupViewStates::TabController *,
            const viewstate::ProxyGroupViewStates::TabController &now) { followGroup(now.b); },
        state::Delivery::Immediate);
    app::AppController &controller = m_context->controller;
    const auto expiredOf = [&controller](const panel::UserState &state) {
        return state.isLoggedIn && state.isExpired(controller.globalState().clock().currentDateTime());
    };
    m_expired = expiredOf(m_context->user.state());
    m_context->user.listen(this, [this, expiredOf](const panel::UserState *, const panel::UserState &now) {
        m_expired = expiredOf(now);
        refreshLine();
    });
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.autoSelect(); },
        [this](const QString &) { refreshLine(); });
}

void NodeSelectTile::followGroup(const std::optional<QString> &group)
{
    if (group == m_group && m_selected) {
        return;
    }
    m_group = group;
    m_selectedSubscription = state::ScopedSubscription();
    m_selected.reset();
    m_selectedName.reset();
    if (group && !group->isEmpty()) {
        m_selected = m_context->groups.getSelectedProxyNameProvider(*group);
        m_selectedSubscription = m_selected->listen(
            this,
            [this](const std::optional<QString> *, const std::optional<QString> &now) {
                m_selectedName = now;
                refreshLine();
            },
            state::Delivery::Immediate);
    }
    refreshLine();
}

void NodeSelectTile::refreshLine()
{
    const auto &texts = i18n::appLocalizations();
    if (m_expired) {
        m_line = texts.noAvailableNodes();
    } else if (m_group && !m_group->isEmpty()) {
        m_line = m_selectedName && !m_selectedName->isEmpty() ? *m_selectedName : *m_group;
    } else {
        m_line = texts.autoSelect();
    }
    static_cast<NodeTileContent *>(m_content)->setLine(m_line);
    m_card->setAccessibleName(texts.nodeSelect() + QStringLiteral(": ") + m_line);
}

kit::SnackBarHost &NodeSelectTile::snackBars()
{
    return snackBarsOf(this, m_context->clock);
}

void NodeSelectTile::handleTap()
{
    if (m_expired) {
        const auto &texts = i18n::appLocalizations();
        app::AppController *controller = &m_context->controller;
        kit::SnackBarHost &host = snackBars();
        host.show(texts.purchasePlanTip(),
            kit::SnackBarAction {
                texts.purchasePlan(), [controller] { controller->toPage(model::PageLabel::shop); }},
            std::chrono::milliseconds(kPurchaseTipMs), kit::snackBarColours(kit::SnackBarTone::error));
        return;
    }
    openSheet();
}

void NodeSelectTile::openSheet()
{
    std::shared_ptr<DashboardContext> context = m_context;
    const bool mobile = kit::isMobileView(this);
    async::detach([](QPointer<NodeSelectTile> tile, std::shared_ptr<DashboardContext> shared,
                      bool onMobile) -> QCoro::Task<void> {
        if (!tile) {
            co_return;
        }
        kit::SheetProps props;
        if (!onMobile) {
            props.maxWidth = kSheetWidth;
        }
        props.isScrollControlled = true;
        auto shown = kit::showSheet(
            tile,
            [shared](kit::SheetType type) -> QWidget * {
                auto *body = new NodeSheetBody(shared, type == kit::SheetType::bottomSheet);
                auto *update = new UpdateNodesButton(shared->controller, shared->user);
                auto *delay = new kit::Button(kit::ButtonKind::text, i18n::appLocalizations().delayTest());
                delay->setObjectName(QStringLiteral("delayTest"));
                delay->setIconName(QStringLiteral("network_ping"));
                const QPointer<NodeSheetBody> target(body);
                QObject::connect(delay, &QAbstractButton::clicked, body, [target] {
                    if (target) {
                        async::detach(target->delayTestCurrentGroup());
                    }
                });
                auto *scaffold = new kit::AdaptiveSheetScaffold(
                    type, body, i18n::appLocalizations().nodeSelect(), {update, delay});
                scaffold->setObjectName(QStringLiteral("nodeSheet"));
                return scaffold;
            },
            props);
        co_await shown;
    }(QPointer<NodeSelectTile>(this), std::move(context), mobile));
}

} // namespace vantrel::ui::dashboard
