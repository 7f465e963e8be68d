#include "ui/panel/account/V2boardInfoCard.h"

#include "app/AppController.h"
#include "async/Clock.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/states/Skeleton.h"
#include "ui/panel/account/AccountParts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vantrel::ui::panel {

using colour::Role;
using vantrel::panel::UserSubscribe;

namespace infocard {

double usageProgress(const UserSubscribe &subscribe)
{
    const double used
        = static_cast<double>(subscribe.u.value_or(0)) + static_cast<double>(subscribe.d.value_or(0));
    const double total = static_cast<double>(subscribe.transferEnable.value_or(0));
    if (total < 1) {
        return 0;
    }
    return std::clamp(used / total, 0.0, 1.0);
}

std::optional<qint64> extractResetPrice(const UserSubscribe &subscribe)
{
    if (!subscribe.plan || !subscribe.plan->value.is_object()) {
        return std::nullopt;
    }
    const auto &plan = subscribe.plan->value;
    const auto found = plan.find("reset_price");
    if (found == plan.end()) {
        return std::nullopt;
    }
    if (found->is_number_integer()) {
        return found->get<qint64>();
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
        return static_cast<qint64>(std::trunc(value));
    }
    if (found->is_string()) {
        bool ok = false;
        const qint64 value = QString::fromStdString(found->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) {
            return value;
        }
    }
    return std::nullopt;
}

bool shouldShowResetButton(const UserSubscribe &subscribe)
{
    const std::optional<qint64> price = extractResetPrice(subscribe);
    return subscribe.planId.has_value() && price && *price > 0 && usageProgress(subscribe) >= 0.95;
}

Role progressColourRole(double usage)
{
    if (usage > 0.9) {
        return Role::error;
    }
    if (usage > 0.7) {
        return Role::tertiary;
    }
    return Role::primary;
}

QString resetInfo(const i18n::AppLocalizations &texts, const UserSubscribe &subscribe)
{
    if (subscribe.resetDay && *subscribe.resetDay > 0) {
        return texts.trafficResetInDays(static_cast<int>(*subscribe.resetDay));
    }
    return texts.trafficNoReset();
}

bool isExpired(const UserSubscribe &subscribe, const QDateTime &now)
{
    if (!subscribe.planId) {
        return true;
    }
    if (!subscribe.expiredAt) {
        return false;
    }
    return static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0 > static_cast<double>(*subscribe.expiredAt);
}

} // namespace infocard

namespace {

QColor infoCardAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// A rounded box in a colour role, for the pills, the identity badge and the warning.
class InfoCardBox final : public QWidget {
public:
    using Painter = std::function<void(QPainter &, const QRectF &, const kit::Theme &)>;

    InfoCardBox(Painter painter, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_painter(std::move(painter))
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_painter(painter, QRectF(rect()), m_listener->theme());
    }

private:
    Painter m_painter;
    kit::ThemeListener *m_listener;
};

// The traffic bar: 8 high, radius 4, the value in a colour role over the highest container.
class InfoCardBar final : public QWidget {
public:
    InfoCardBar(double value, Role role, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_value(value)
        , m_role(role)
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = m_listener->theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(track, theme.color(Role::surfaceContainerHighest));
        if (m_value > 0) {
            painter.setClipPath(track);
            QPainterPath value;
            value.addRoundedRect(QRectF(0, 0, width() * m_value, height()), 4, 4);
            painter.fillPath(value, theme.color(m_role));
        }
    }

private:
    double m_value;
    Role m_role;
    kit::ThemeListener *m_listener;
};

// Paints a picture of what the card showed before, fading out over the new content.
class InfoCardFade final : public QWidget {
public:
    InfoCardFade(const QPixmap &old, int durationMs, QWidget *parent)
        : QWidget(parent)
        , m_old(old)
        , m_animation(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_animation->setStartValue(1.0);
        m_animation->setEndValue(0.0);
        m_animation->setDuration(durationMs);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toDouble();
            update();
        });
        connect(m_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_old);
    }

private:
    QPixmap m_old;
    QVariantAnimation *m_animation;
    double m_opacity = 1;
};

} // namespace

V2boardInfoCard::V2boardInfoCard(PanelScreenContext context, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("v2boardInfoCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_holder = new QWidget;
    m_holderLayout = new QVBoxLayout(m_holder);
    const int spacing = m_compact ? 12 : 16;
    m_holderLayout->setContentsMargins(spacing, spacing, spacing, spacing);
    m_card = new kit::CommonCard(model::CommonCardType::plain, m_holder, this);
    outer->addWidget(m_card);
    m_subscriptions.append(m_context.user.listen(
        this,
        [this](const vantrel::panel::UserState *, const vantrel::panel::UserState &state) {
            const Watched next {state.isLoggedIn, state.subscribe, state.subscribeUpdateError};
            if (next == m_watched) {
                return;
            }
            m_watched = next;
            rebuild();
        },
        state::Delivery::OnChange));
    const vantrel::panel::UserState &state = m_context.user.state();
    m_watched = Watched {state.isLoggedIn, state.subscribe, state.subscribeUpdateError};
    rebuild();
    // The card's texts are made with its parts, so a new language makes them again.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] {
        if (m_body) {
            rebuild();
        }
    });
}

V2boardInfoCard::~V2boardInfoCard() = default;

void V2boardInfoCard::rebuild()
{
    if (!m_watched.isLoggedIn) {
        m_shownState = QStringLiteral("hidden");
        if (m_body) {
            delete m_body;
        }
        m_card->hide();
        setFixedHeight(0);
        return;
    }
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_card->show();
    const QString nextState = m_watched.subscribe ? QStringLiteral("content") : QStringLiteral("skeleton");
    QPixmap old;
    const bool fade = m_body && m_shownState != nextState && isVisible() && m_card->width() > 0
        && kit::motion::motionDuration(this, kit::motion::Duration(kCrossFadeMs)).count() > 0;
    if (fade) {
        old = m_card->grab();
    }
    if (m_body) {
        m_holderLayout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_trafficLine.clear();
    m_buttonRow.clear();
    m_body = m_watched.subscribe ? buildContent(*m_watched.subscribe) : buildSkeleton();
    m_holderLayout->addWidget(m_body);
    m_shownState = nextState;
    relayoutResponsive();
    if (fade) {
        startCrossFade(old);
    }
}

void V2boardInfoCard::startCrossFade(const QPixmap &old)
{
    if (m_fade) {
        delete m_fade;
    }
    auto *fade = new InfoCardFade(old,
        static_cast<int>(kit::motion::motionDuration(this, kit::motion::Duration(kCrossFadeMs)).count()),
        m_card);
    fade->setGeometry(QRect(QPoint(0, 0), old.deviceIndependentSize().toSize()));
    fade->show();
    fade->raise();
    m_fade = fade;
}

QWidget *V2boardInfoCard::buildSkeleton()
{
    auto *boxes = new QWidget;
    auto *column = new QVBoxLayout(boxes);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_compact ? 12 : 16);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new kit::SkeletonBox(24, 24, 12));
    auto *stack = new QVBoxLayout;
    stack->setSpacing(4);
    stack->addWidget(new kit::SkeletonBox(120, 16, 4));
    stack->addWidget(new kit::SkeletonBox(80, 12, 4));
    header->addLayout(stack);
    header->addStretch();
    header->addWidget(new kit::SkeletonBox(100, 24, 12));
    column->addLayout(header);
    auto *amounts = new QHBoxLayout;
    amounts->addWidget(new kit::SkeletonBox(60, 16, 4));
    amounts->addStretch();
    amounts->addWidget(new kit::SkeletonBox(100, 16, 4));
    column->addLayout(amounts);
    column->addWidget(new kit::SkeletonBox(std::nullopt, 8, 4));
    auto *reset = new QHBoxLayout;
    reset->addWidget(new kit::SkeletonBox(150, 12, 4));
    reset->addStretch();
    column->addLayout(reset);
    column->addWidget(new kit::SkeletonBox(std::nullopt, 36, 18));
    auto *skeleton = new kit::Skeleton(
        boxes, QColor(0xE0, 0xE0, 0xE0), QColor(0xF5, 0xF5, 0xF5), kit::motion::Duration(1500));
    skeleton->setObjectName(QStringLiteral("infoCardSkeleton"));
    return skeleton;
}

QWidget *V2boardInfoCard::buildContent(const UserSubscribe &subscribe)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("infoCardContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_compact ? 12 : 16);
    column->addWidget(buildAccountHeader(subscribe));
    if (m_watched.subscribeUpdateError) {
        column->addWidget(buildSubscribeWarning(*m_watched.subscribeUpdateError));
    }
    column->addWidget(buildTrafficBar(subscribe));
    column->addWidget(buildActionButtons(subscribe));
    return content;
}

QWidget *V2boardInfoCard::buildAccountHeader(const UserSubscribe &subscribe)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto *badge = new InfoCardBox([](QPainter &painter, const QRectF &box, const kit::Theme &theme) {
        QPainterPath shape;
        const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(inner, 8, 8);
        painter.fillPath(shape, theme.color(Role::surfaceContainerLow));
        painter.fillPath(shape, infoCardAlpha(theme.color(Role::primary), 0.08));
        painter.setPen(QPen(infoCardAlpha(theme.color(Role::primary), 0.2), 1));
        painter.drawPath(shape);
    });
    badge->setFixedSize(24, 24);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(4, 4, 4, 4);
    badgeLayout->addWidget(new AccountIcon(QStringLiteral("person"), Role::primary, 16), 0, Qt::AlignCenter);
    row->addWidget(badge, 0, Qt::AlignTop);

    auto *identity = new QVBoxLayout;
    identity->setSpacing(2);
    auto *email = new PanelLabel(kit::TextRole::titleSmall, Role::onSurface);
    email->setObjectName(QStringLiteral("infoCardEmail"));
    email->setBold(true);
    email->setElided(true);
    email->setText(subscribe.email.value_or(i18n::appLocalizations().unknownUser()));
    identity->addWidget(email);
    auto *planLine = new QHBoxLayout;
    planLine->setSpacing(4);
    planLine->addWidget(new AccountIcon(QStringLiteral("verified"), Role::primary, 14));
    auto *plan = new PanelLabel(kit::TextRole::bodySmall, Role::primary);
    plan->setObjectName(QStringLiteral("infoCardPlan"));
    plan->setBold(true);
    plan->setElided(true);
    plan->setText(subscribe.planId ? subscribe.planName() : texts.noPlan());
    planLine->addWidget(plan, 1);
    identity->addLayout(planLine);
    row->addLayout(identity, 1);

    auto *expiry = new QVBoxLayout;
    expiry->setSpacing(4);
    auto *expiryTitle = new QHBoxLayout;
    expiryTitle->setSpacing(4);
    expiryTitle->addStretch();
    expiryTitle->addWidget(new AccountIcon(QStringLiteral("calendar_today"), Role::onSurfaceVariant, 14));
    auto *expiryLabel = new PanelLabel(kit::TextRole::bodySmall, Role::onSurfaceVariant);
    expiryLabel->setText(texts.expirationTime());
    expiryTitle->addWidget(expiryLabel);
    expiry->addLayout(expiryTitle);
    const bool expired = infocard::isExpired(subscribe, m_context.clock.currentDateTime());
    const QString pillText
        = expired ? texts.expired() : vantrel::panel::formatPanelTimestampDate(texts, subscribe.expiredAt);
    auto *pill = new InfoCardBox([expired](QPainter &painter, const QRectF &box, const kit::Theme &theme) {
        QPainterPath shape;
        shape.addRoundedRect(box, std::min(20.0, box.height() / 2), std::min(20.0, box.height() / 2));
        painter.fillPath(shape, theme.color(expired ? Role::errorContainer : Role::surfaceContainerHighest));
    });
    pill->setObjectName(QStringLiteral("infoCardExpiry"));
    auto *pillLayout = new QHBoxLayout(pill);
    pillLayout->setContentsMargins(10, 4, 10, 4);
    auto *pillLabel
        = new PanelLabel(kit::TextRole::labelMedium, expired ? Role::onErrorContainer : Role::onSurface);
    pillLabel->setBold(true);
    pillLabel->setText(pillText);
    pillLayout->addWidget(pillLabel);
    expiry->addWidget(pill, 0, Qt::AlignRight);
    row->addLayout(expiry);
    return header;
}

QWidget *V2boardInfoCard::buildSubscribeWarning(const QString &error)
{
    auto *box = new InfoCardBox([](QPainter &painter, const QRectF &area, const kit::Theme &theme) {
        QPainterPath shape;
        shape.addRoundedRect(area, 8, 8);
        painter.fillPath(shape, theme.color(Role::errorContainer));
    });
    box->setObjectName(QStringLiteral("infoCardWarning"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(
        new AccountIcon(QStringLiteral("error_outline"), Role::onErrorContainer, 18), 0, Qt::AlignTop);
    auto *text = new PanelLabel(kit::TextRole::bodySmall, Role::onErrorContainer);
    text->setWordWrap(true);
    // A stored error key reads as its localised message.
    text->setText(vantrel::panel::formatPanelError(
        i18n::appLocalizations(), std::make_exception_ptr(std::runtime_error(error.toStdString()))));
    row->addWidget(text, 1);
    return box;
}

QWidget *V2boardInfoCard::buildTrafficBar(const UserSubscribe &subscribe)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("infoCardTrafficLine"));
    auto *label = new QWidget(line);
    label->setObjectName(QStringLiteral("label"));
    auto *labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(6);
    labelRow->addWidget(new AccountIcon(QStringLiteral("data_usage"), Role::primary, 16));
    auto *labelText = new PanelLabel(kit::TextRole::bodyMedium, Role::onSurface);
    labelText->setText(texts.usedTraffic());
    labelRow->addWidget(labelText);
    labelRow->addStretch();
    auto *amounts = new PanelLabel(kit::TextRole::bodyMedium, Role::primary, line);
    amounts->setObjectName(QStringLiteral("infoCardAmounts"));
    amounts->setBold(true);
    const qint64 used = subscribe.u.value_or(0) + subscribe.d.value_or(0);
    amounts->setText(vantrel::panel::formatPanelTraffic(used) + QStringLiteral(" / ")
        + vantrel::panel::formatPanelTraffic(subscribe.transferEnable.value_or(0)));
    m_trafficLine = line;
    column->addWidget(line);

    const double usage = infocard::usageProgress(subscribe);
    m_barValue = usage;
    m_barRole = infocard::progressColourRole(usage);
    auto *bar = new InfoCardBar(usage, m_barRole);
    bar->setObjectName(QStringLiteral("infoCardBar"));
    column->addWidget(bar);

    auto *reset = new QHBoxLayout;
    reset->setSpacing(6);
    reset->addWidget(new AccountIcon(QStringLiteral("schedule"), Role::onSurfaceVariant, 16));
    auto *resetText = new PanelLabel(kit::TextRole::bodySmall, Role::onSurfaceVariant);
    resetText->setObjectName(QStringLiteral("infoCardReset"));
    resetText->setText(infocard::resetInfo(texts, subscribe));
    reset->addWidget(resetText, 1);
    column->addLayout(reset);
    return block;
}

QWidget *V2boardInfoCard::buildActionButtons(const UserSubscribe &subscribe)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const int height = m_compact ? 32 : 36;
    const auto sized = [height](kit::ButtonStyle &style, const kit::Theme &) {
        style.height = height;
        style.radius = height / 2.0;
    };
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("infoCardButtons"));
    if (infocard::shouldShowResetButton(subscribe)) {
        auto *renew = new AccountButton(kit::ButtonKind::filled, texts.renewPlan(), row);
        renew->setObjectName(QStringLiteral("infoCardRenew"));
        renew->setIconName(QStringLiteral("refresh"));
        renew->setStyleAdjust(sized);
        connect(renew, &QAbstractButton::clicked, this, [this] { handleRenewOrPurchase(); });
        auto *reset = new AccountButton(kit::ButtonKind::outlined, texts.resetPrice(), row);
        reset->setObjectName(QStringLiteral("infoCardResetPackage"));
        reset->setIconName(QStringLiteral("restart_alt"));
        reset->setStyleAdjust(sized);
        connect(reset, &QAbstractButton::clicked, this, [this] { handleResetTraffic(); });
        m_buttonRow = row;
    } else {
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        const bool hasPlan = subscribe.planId.has_value();
        auto *single = new AccountButton(
            kit::ButtonKind::filled, hasPlan ? texts.renewPlan() : texts.purchasePlan(), row);
        single->setObjectName(hasPlan ? QStringLiteral("infoCardRenew") : QStringLiteral("infoCardPurchase"));
        single->setIconName(hasPlan ? QStringLiteral("refresh") : QStringLiteral("shopping_cart"));
        single->setStyleAdjust(sized);
        single->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(single, &QAbstractButton::clicked, this, [this] { handleRenewOrPurchase(); });
        layout->addWidget(single);
    }
    return row;
}

QList<AccountButton *> V2boardInfoCard::actionButtons() const
{
    if (!m_body) {
        return {};
    }
    return m_body->findChildren<AccountButton *>();
}

void V2boardInfoCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayoutResponsive();
}

// Both layouts place their parts by hand: the choice follows the width the card's content has,
// which a box layout cannot ask for.
void V2boardInfoCard::relayoutResponsive()
{
    const int spacing = m_compact ? 12 : 16;
    const int available = std::max(0, m_card->width() - 2 * spacing);
    if (m_trafficLine) {
        QWidget *label = m_trafficLine->findChild<QWidget *>(QStringLiteral("label"));
        auto *amounts = m_trafficLine->findChild<PanelLabel *>(QStringLiteral("infoCardAmounts"));
        const int labelHeight = label->sizeHint().height();
        const int amountsHeight = amounts->sizeHint().height();
        const int amountsWidth = amounts->sizeHint().width();
        if (available >= 360) {
            const int lineHeight = std::max(labelHeight, amountsHeight);
            m_trafficLine->setFixedHeight(lineHeight);
            label->setGeometry(
                0, (lineHeight - labelHeight) / 2, std::max(0, available - amountsWidth - 8), labelHeight);
            amounts->setGeometry(
                available - amountsWidth, (lineHeight - amountsHeight) / 2, amountsWidth, amountsHeight);
        } else {
            m_trafficLine->setFixedHeight(labelHeight + 4 + amountsHeight);
            label->setGeometry(0, 0, available, labelHeight);
            amounts->setGeometry(0, labelHeight + 4, std::min(available, amountsWidth), amountsHeight);
        }
    }
    if (m_buttonRow) {
        const QList<AccountButton *> buttons = m_buttonRow->findChildren<AccountButton *>();
        if (buttons.size() == 2) {
            const int height = m_compact ? 32 : 36;
            if (available >= 400) {
                const int each = (available - 10) / 2;
                m_buttonRow->setFixedHeight(height);
                buttons[0]->setGeometry(0, 0, each, height);
                buttons[1]->setGeometry(each + 10, 0, available - each - 10, height);
            } else {
                m_buttonRow->setFixedHeight(2 * height + 8);
                buttons[0]->setGeometry(0, 0, available, height);
                buttons[1]->setGeometry(0, height + 8, available, height);
            }
        }
    }
}

QStringList V2boardInfoCard::shownTexts() const
{
    QStringList texts;
    if (!m_body) {
        return texts;
    }
    for (const QLabel *label : m_body->findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    for (const AccountButton *button : m_body->findChildren<AccountButton *>()) {
        texts.append(button->text());
    }
    return texts;
}

void V2boardInfoCard::handleRenewOrPurchase()
{
    const vantrel::panel::SharedUserSubscribe subscribe = m_context.user.state().subscribe;
    if (subscribe && subscribe->planId) {
        m_context.pendingRenewPlanId.set(*subscribe->planId);
    }
    m_context.controller.toPage(model::PageLabel::shop);
}

void V2boardInfoCard::handleResetTraffic()
{
    const vantrel::panel::SharedUserSubscribe subscribe = m_context.user.state().subscribe;
    if (!subscribe || !subscribe->planId) {
        return;
    }
    m_context.pendingResetPlanId.set(*subscribe->planId);
    m_context.controller.toPage(model::PageLabel::shop);
}

} // namespace vantrel::ui::panel
