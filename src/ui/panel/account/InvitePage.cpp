#include "ui/panel/account/InvitePage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/panel/account/InviteParts.h"
#include "ui/panel/account/WithdrawMethodPopupField.h"
#include "ui/panel/common/PanelRefreshHelper.h"
#include "ui/panel/common/PanelSnackBar.h"

#include <QClipboard>
#include <QDateTime>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>

namespace vantrel::ui::panel {

using vantrel::panel::InviteData;
using vantrel::panel::UserCommConfig;

namespace {

constexpr qint64 kInviteMaxCents = 1'000'000'000'000'000LL;

// The orange warning box of the transfer dialog.
class TransferNotice final : public QWidget {
public:
    explicit TransferNotice(QString text, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_text(new InviteText(std::move(text), 12, colour::Role::onSurface, this))
    {
        m_text->setColour(QColor(0xFF, 0x98, 0x00));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(36, 10, 10, 10);
        row->addWidget(m_text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor orange(0xFF, 0x98, 0x00);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = orange;
        fill.setAlphaF(0.10F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        kit::paintIcon(painter, QRectF(10, 10, 18, 18), QStringLiteral("warning"), orange);
    }

private:
    InviteText *m_text;
};

kit::Button *inviteDialogAction(kit::ButtonKind kind, const QString &text, bool answer)
{
    auto *button = new kit::Button(kind, text);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, answer] {
        if (answer) {
            kit::Navigator::closeRouteOf(button, true);
        } else {
            kit::Navigator::closeRouteOf(button);
        }
    });
    return button;
}

PanelSnackBarOptions inviteSuccessTone()
{
    PanelSnackBarOptions options;
    options.tone = PanelSnackBarTone::success;
    return options;
}

PanelRunOptions inviteBlockingIf(bool forceBlocking)
{
    PanelRunOptions options;
    options.forceBlocking = forceBlocking;
    return options;
}

QWidget *inviteDialogColumn(QList<QWidget *> parts)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (QWidget *part : parts) {
        column->addWidget(part);
    }
    return content;
}

// The commission dialogs: their parts above Cancel and Confirm; whether Confirm was chosen.
QCoro::Task<bool> askInviteDialog(QWidget *caller, QString title, QWidget *content, QString name)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto *dialog = new kit::CommonDialog(title, content,
        {inviteDialogAction(kit::ButtonKind::text, texts.cancel(), false),
            inviteDialogAction(kit::ButtonKind::filled, texts.confirm(), true)});
    dialog->setObjectName(name);
    auto shown = kit::showCommonDialogAs<bool>(caller, dialog);
    const std::optional<bool> answer = co_await shown;
    co_return answer == true;
}

} // namespace

std::optional<qint64> transferAmountCents(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    if (at < trimmed.size() && (trimmed[at] == u'+' || trimmed[at] == u'-')) {
        if (trimmed[at] == u'-') {
            // Nothing negative is an amount to send; "-0" is not one either.
            return std::nullopt;
        }
        ++at;
    }
    QString digits;
    qsizetype fraction = 0;
    bool point = false;
    bool anyDigit = false;
    for (; at < trimmed.size(); ++at) {
        const QChar c = trimmed[at];
        if (c.isDigit() && c.unicode() < 128) {
            digits.append(c);
            anyDigit = true;
            if (point) {
                ++fraction;
            }
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    qint64 exponent = 0;
    if (at < trimmed.size() && (trimmed[at] == u'e' || trimmed[at] == u'E')) {
        ++at;
        bool negative = false;
        if (at < trimmed.size() && (trimmed[at] == u'+' || trimmed[at] == u'-')) {
            negative = trimmed[at] == u'-';
            ++at;
        }
        bool any = false;
        for (; at < trimmed.size() && trimmed[at].isDigit() && trimmed[at].unicode() < 128; ++at) {
            any = true;
            exponent = std::min<qint64>(exponent * 10 + (trimmed[at].unicode() - u'0'), 100000);
        }
        if (!any) {
            return std::nullopt;
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    if (at != trimmed.size()) {
        return std::nullopt;
    }
    // value = digits × 10^(exponent − fraction); cents move the point two places right.
    const qint64 shift = exponent - fraction + 2;
    while (digits.size() > 1 && digits.front() == u'0') {
        digits.remove(0, 1);
    }
    if (shift < 0) {
        if (-shift >= digits.size()) {
            return std::nullopt;
        }
        digits.chop(-shift);
    } else {
        if (digits != QStringLiteral("0") && digits.size() + shift > 18) {
            return std::nullopt;
        }
        if (digits != QStringLiteral("0")) {
            digits.append(QString(shift, u'0'));
        }
    }
    bool ok = false;
    const qint64 cents = digits.toLongLong(&ok);
    if (!ok || cents <= 0 || cents >= kInviteMaxCents) {
        return std::nullopt;
    }
    return cents;
}

QString inviteCopyText(const QString &inviteLink, const QString &code)
{
    if (inviteLink.isEmpty()) {
        return code;
    }
    QString base = inviteLink;
    if (base.endsWith(u'/')) {
        base.chop(1);
    }
    return base + code;
}

InvitePage::InvitePage(PanelScreenContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_refresh(new PanelRefreshHelper(this, context.snackBars))
{
    setObjectName(QStringLiteral("page-invite"));
    const i18n::AppLocalizations &texts = i18n::appLocalizations();

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    // Statistics.
    auto *statistics = new InviteSectionCard(
        QStringLiteral("bar_chart"), [](const i18n::AppLocalizations &l) { return l.inviteStatistics(); },
        nullptr);
    auto *statGrid = new QGridLayout;
    statGrid->setSpacing(12);
    m_invitations = new InviteTile(
        QStringLiteral("people"), [](const i18n::AppLocalizations &l) { return l.invitationCount(); },
        colour::Role::primary, true);
    m_rate = new InviteTile(
        QStringLiteral("percent"), [](const i18n::AppLocalizations &l) { return l.commissionRate(); },
        colour::Role::secondary, true);
    m_earned = new InviteTile(
        QStringLiteral("account_balance_wallet"),
        [](const i18n::AppLocalizations &l) { return l.totalCommission(); }, colour::Role::tertiary, true);
    m_confirming = new InviteTile(
        QStringLiteral("pending_actions"),
        [](const i18n::AppLocalizations &l) { return l.confirmingCommission(); }, colour::Role::error, true);
    statGrid->addWidget(m_invitations, 0, 0);
    statGrid->addWidget(m_rate, 0, 1);
    statGrid->addWidget(m_earned, 1, 0);
    statGrid->addWidget(m_confirming, 1, 1);
    statistics->content()->addLayout(statGrid);
    column->addWidget(statistics);

    // Balances and the two money actions.
    auto *account = new InviteSectionCard(
        QStringLiteral("wallet"), [](const i18n::AppLocalizations &l) { return l.accountInformation(); },
        nullptr);
    auto *balances = new QHBoxLayout;
    balances->setSpacing(12);
    m_balance = new InviteTile(
        QStringLiteral("account_balance"), [](const i18n::AppLocalizations &l) { return l.accountBalance(); },
        colour::Role::primary, false);
    m_commission = new InviteTile(
        QStringLiteral("monetization_on"),
        [](const i18n::AppLocalizations &l) { return l.commissionBalance(); }, colour::Role::secondary,
        false);
    balances->addWidget(m_balance);
    balances->addWidget(m_commission);
    account->content()->addLayout(balances);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_transfer = new kit::Button(kit::ButtonKind::outlined, texts.commissionTransfer());
    m_transfer->setObjectName(QStringLiteral("inviteTransfer"));
    i18n::bindText(m_transfer, [](const i18n::AppLocalizations &l) { return l.commissionTransfer(); });
    m_transfer->setIconName(QStringLiteral("swap_horiz"));
    m_transfer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_withdraw = new kit::Button(kit::ButtonKind::filled, texts.commissionWithdraw());
    m_withdraw->setObjectName(QStringLiteral("inviteWithdraw"));
    i18n::bindText(m_withdraw, [](const i18n::AppLocalizations &l) { return l.commissionWithdraw(); });
    m_withdraw->setIconName(QStringLiteral("account_balance"));
    m_withdraw->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(m_transfer, 1);
    buttons->addWidget(m_withdraw, 1);
    account->content()->addLayout(buttons);
    column->addWidget(account);
    connect(m_transfer, &QAbstractButton::clicked, this, [this] { async::detach(showTransferDialog()); });
    connect(m_withdraw, &QAbstractButton::clicked, this, [this] { async::detach(showWithdrawDialog()); });

    // Codes.
    m_createChip = new InviteChip(
        QStringLiteral("add"), [](const i18n::AppLocalizations &l) { return l.createInviteCode(); });
    m_createChip->setObjectName(QStringLiteral("inviteCreateCode"));
    connect(m_createChip, &QAbstractButton::clicked, this, [this] {
        if (m_refresh->blockingLoading() || m_actionRunning) {
            return;
        }
        async::detach(generateCode());
    });
    auto *codes = new InviteSectionCard(
        QStringLiteral("code"), [](const i18n::AppLocalizations &l) { return l.inviteCodeList(); },
        m_createChip);
    m_codes = codes->content();
    column->addWidget(codes);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);

    kit::ScaffoldProps props;
    props.title = texts.inviteManagement();
    props.actions = {m_refresh->refreshAction([this] { async::detach(fetchData()); })};
    props.body = m_refresh->refreshBody(scroll, [this]() -> QCoro::Task<void> { return fetchData(); });
    m_scaffold = new kit::CommonScaffold(props, m_context.clock, this);
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &l) { return l.inviteManagement(); },
        [scaffold = m_scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    connect(m_refresh, &PanelRefreshHelper::stateChanged, this, [this] { syncEnabled(); });
    m_subscriptions.append(m_context.user.listen(this,
        [this](const vantrel::panel::UserState *, const vantrel::panel::UserState &) { renderBalance(); }));
    render();
    async::detach(fetchData(true));
}

InvitePage::~InvitePage() = default;

QString InvitePage::symbol() const
{
    return m_comm ? m_comm->currencySymbol : QStringLiteral("¥");
}

QString InvitePage::amount(double value) const
{
    return vantrel::panel::formatPanelCurrency(value, 2, symbol());
}

QList<InviteTile *> InvitePage::tiles() const
{
    return {m_invitations, m_rate, m_earned, m_confirming, m_balance, m_commission};
}

QList<InviteCodeRow *> InvitePage::codeRows() const
{
    QList<InviteCodeRow *> rows;
    for (const QPointer<QWidget> &widget : m_codeWidgets) {
        if (auto *row = qobject_cast<InviteCodeRow *>(widget.data())) {
            rows.append(row);
        }
    }
    return rows;
}

kit::Button *InvitePage::withdrawButton() const
{
    return m_withdraw->isVisibleTo(const_cast<InvitePage *>(this)) ? m_withdraw : nullptr;
}

InviteText *InvitePage::noCodesText() const
{
    for (const QPointer<QWidget> &widget : m_codeWidgets) {
        if (auto *text = qobject_cast<InviteText *>(widget.data())) {
            return text;
        }
    }
    return nullptr;
}

void InvitePage::setActionRunning(bool running)
{
    m_actionRunning = running;
    syncEnabled();
}

void InvitePage::render()
{
    const InviteData shown = m_invite.value_or(InviteData {});
    m_invitations->setValue(QString::number(shown.totalInvites()));
    m_rate->setValue(QString::number(shown.commissionRate()) + u'%');
    m_earned->setValue(amount(shown.totalEarned()));
    m_confirming->setValue(amount(shown.confirmingCommission()));
    m_commission->setValue(amount(shown.availableCommission()));
    m_withdraw->setVisible(m_comm.has_value() && !m_comm->withdrawClose);
    renderBalance();
    renderCodes();
    syncEnabled();
}

void InvitePage::renderBalance()
{
    const auto &subscribe = m_context.user.state().subscribe;
    const qint64 cents = subscribe && subscribe->balance ? *subscribe->balance : 0;
    m_balance->setValue(vantrel::panel::formatPanelCents(cents, symbol()));
}

void InvitePage::renderCodes()
{
    for (const QPointer<QWidget> &widget : std::as_const(m_codeWidgets)) {
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    }
    m_codeWidgets.clear();
    if (m_invite && !m_invite->codes.isEmpty()) {
        for (const vantrel::panel::InviteCode &code : m_invite->codes) {
            const QString created
                = vantrel::panel::formatPanelDate(QDateTime::fromSecsSinceEpoch(code.createdAt).toLocalTime(),
                    QStringLiteral("yyyy-MM-dd HH:mm"));
            auto *row = new InviteCodeRow(code.code, created);
            connect(
                row, &InviteCodeRow::copyRequested, this, [this](const QString &value) { copyCode(value); });
            m_codes->addWidget(row);
            m_codeWidgets.append(row);
        }
        return;
    }
    auto *none = new InviteText(i18n::appLocalizations().noInviteCode(), 14, colour::Role::outline);
    i18n::bindText(none, [](const i18n::AppLocalizations &all) { return all.noInviteCode(); });
    none->setCentred(true);
    none->setMinimumHeight(48);
    m_codes->addWidget(none);
    m_codeWidgets.append(none);
}

void InvitePage::syncEnabled()
{
    const bool idle = !m_actionRunning && !m_refresh->blockingLoading();
    m_transfer->setEnabled(idle);
    m_withdraw->setEnabled(idle);
    m_createChip->setEnabled(idle);
}

QCoro::Task<void> InvitePage::fetchData(bool isInitial)
{
    QPointer<InvitePage> self(this);
    vantrel::panel::UserNotifier *user = &m_context.user;
    using Loaded = std::pair<InviteData, UserCommConfig>;
    std::function<QCoro::Task<Loaded>()> request = [user]() -> QCoro::Task<Loaded> {
        // Both start before either is awaited, so they run side by side.
        auto codes = user->fetchInviteCodes();
        auto comm = user->getUserCommConfig();
        std::exception_ptr failure;
        std::optional<InviteData> invite;
        std::optional<UserCommConfig> settings;
        try {
            invite = co_await codes;
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            settings = co_await comm;
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return Loaded {std::move(*invite), std::move(*settings)};
    };
    auto running = m_refresh->run<Loaded>(
        m_invite.has_value() || m_comm.has_value(), std::move(request), inviteBlockingIf(isInitial));
    std::optional<Loaded> loaded = co_await running;
    if (!self) {
        co_return;
    }
    if (loaded) {
        m_invite = std::move(loaded->first);
        m_comm = std::move(loaded->second);
        m_actionRunning = false;
        render();
    } else if (m_actionRunning) {
        setActionRunning(false);
    }
}

QCoro::Task<void> InvitePage::runAction(std::function<QCoro::Task<void>()> request, QString success)
{
    QPointer<InvitePage> self(this);
    setActionRunning(true);
    std::exception_ptr failure;
    try {
        auto running = request();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        setActionRunning(false);
        showPanelSnackBar(m_context, vantrel::panel::formatPanelError(i18n::appLocalizations(), failure));
        co_return;
    }
    showPanelSnackBar(m_context, success, inviteSuccessTone());
    async::detach(fetchData());
}

QCoro::Task<void> InvitePage::generateCode()
{
    auto running = runAction(
        [&user = m_context.user]() -> QCoro::Task<void> {
            auto generating = user.generateInviteCode();
            const bool generated = co_await generating;
            if (!generated) {
                throw std::runtime_error(i18n::appLocalizations().generateFailed().toStdString());
            }
        },
        i18n::appLocalizations().createSuccess());
    co_await running;
}

QCoro::Task<void> InvitePage::showWithdrawDialog()
{
    if (!m_comm || m_comm->withdrawMethods.isEmpty()) {
        co_return;
    }
    QPointer<InvitePage> self(this);
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto selected = std::make_shared<QString>(m_comm->withdrawMethods.first());
    auto account = std::make_shared<QString>();
    auto fieldRef = std::make_shared<QPointer<WithdrawMethodPopupField>>();
    auto *field = new WithdrawMethodPopupField(texts.withdrawMethod(), *selected, m_comm->withdrawMethods,
        [selected, fieldRef](const QString &method) {
            *selected = method;
            if (*fieldRef) {
                (*fieldRef)->setSelected(method);
            }
        });
    *fieldRef = field;
    auto *accountField = new kit::OutlinedTextField(texts.withdrawAccount());
    accountField->setObjectName(QStringLiteral("withdrawAccount"));
    auto *content = inviteDialogColumn({field, accountField});
    connect(accountField->editor(), &QLineEdit::textChanged, content,
        [account](const QString &text) { *account = text; });
    auto asking
        = askInviteDialog(this, texts.commissionWithdraw(), content, QStringLiteral("withdrawDialog"));
    const bool confirmed = co_await asking;
    if (!self || !confirmed || account->isEmpty()) {
        co_return;
    }
    auto running = self->runAction(
        [&user = m_context.user, account = *account, method = *selected]() -> QCoro::Task<void> {
            auto withdrawing = user.withdraw(account, method);
            co_await withdrawing;
        },
        i18n::appLocalizations().withdrawSuccess());
    co_await running;
}

QCoro::Task<void> InvitePage::showTransferDialog()
{
    QPointer<InvitePage> self(this);
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const double available = m_invite ? m_invite->availableCommission() : 0;
    auto typed = std::make_shared<QString>();
    auto *notice = new TransferNotice(texts.transferDescription());
    auto *balance = new InviteText(
        texts.commissionBalance() + QStringLiteral(": ") + amount(available), 13, colour::Role::outline);
    auto *amountField = new kit::OutlinedTextField(texts.transferAmount());
    amountField->setObjectName(QStringLiteral("transferAmount"));
    amountField->setPrefixText(symbol());
    amountField->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *content = inviteDialogColumn({notice, balance, amountField});
    connect(amountField->editor(), &QLineEdit::textChanged, content,
        [typed](const QString &text) { *typed = text; });
    auto asking
        = askInviteDialog(this, texts.commissionTransfer(), content, QStringLiteral("transferDialog"));
    const bool confirmed = co_await asking;
    if (!self || !confirmed || typed->isEmpty()) {
        co_return;
    }
    const std::optional<qint64> cents = transferAmountCents(*typed);
    if (!cents) {
        co_return;
    }
    auto running = self->runAction(
        [&user = m_context.user, cents = *cents]() -> QCoro::Task<void> {
            auto transferring = user.transfer(cents);
            co_await transferring;
        },
        i18n::appLocalizations().transferSuccess());
    co_await running;
}

void InvitePage::copyCode(const QString &code)
{
    const vantrel::panel::SharedAppConfig config = m_context.config.state().currentOrCached();
    const QString link = config ? config->inviteLink : QString();
    QGuiApplication::clipboard()->setText(inviteCopyText(link, code));
    showPanelSnackBar(m_context, i18n::appLocalizations().copyInviteCodeSuccess());
}

} // namespace vantrel::ui::panel
