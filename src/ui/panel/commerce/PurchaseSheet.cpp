#include "ui/panel/commerce/PurchaseSheet.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/records/PanelValues.h"
#include "panel/state/CommerceRepository.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Measure.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Divider.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/LeaveQuestion.h"
#include "ui/kit/page/WrapLayout.h"
#include "ui/panel/commerce/CommerceParts.h"
#include "ui/panel/commerce/PanelPaymentMethodSelector.h"
#include "ui/panel/commerce/PanelQrPaymentSection.h"
#include "ui/panel/common/PanelBottomSheetRoute.h"
#include "ui/panel/common/PanelModalSheetSurface.h"
#include "ui/panel/common/V2bInputField.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel::ui::panel {

using vantrel::panel::OrderAmountSummary;
using vantrel::panel::OrderStatusPollResult;
using vantrel::panel::PaymentMethod;
using vantrel::panel::Plan;

namespace {

constexpr int kQrSectionAttempts = 150;

// Asks for the sheet's whole height (a plain scroll area asks for at most 24 lines of text) and
// asks again whenever the sheet's own wish changes: the bottom sheet caps it at its share of the
// window, past which the steps scroll.
class PurchaseScrollArea final : public QScrollArea {
public:
    QSize sizeHint() const override
    {
        const QSize base = QScrollArea::sizeHint();
        const QWidget *sheet = widget();
        if (sheet == nullptr) {
            return base;
        }
        // The width without a scroll bar: one is only shown once the height is capped.
        const int width = contentsRect().width() > 0 ? contentsRect().width() : sheet->sizeHint().width();
        const int height
            = sheet->hasHeightForWidth() ? sheet->heightForWidth(width) : sheet->sizeHint().height();
        return {base.width(), height + 2 * frameWidth()};
    }

protected:
    // Whatever lays the sheet out again (a new step, a message, the QR code taking its size)
    // may change the height it wants.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            askAgain();
        }
        return QScrollArea::eventFilter(watched, event);
    }

    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            askAgain();
        }
        return QScrollArea::viewportEvent(event);
    }

private:
    // The bottom sheet places its surface again on a layout request of the surface, which the
    // layouts in between do not always pass on once they are settled.
    void askAgain()
    {
        updateGeometry();
        for (QWidget *up = parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (qobject_cast<PanelModalSheetSurface *>(up) != nullptr) {
                QCoreApplication::postEvent(up, new QEvent(QEvent::LayoutRequest));
                break;
            }
        }
    }
};

PanelLabel *sheetText(
    QWidget *parent, kit::TextRole role, colour::Role colour, const QString &text, bool bold = false)
{
    auto *label = new PanelLabel(role, colour, parent);
    label->setText(text);
    label->setBold(bold);
    label->setWordWrap(true);
    return label;
}

// The step's title in bold: it wraps to two lines at most, the second cut with an ellipsis.
class SheetTitle final : public QWidget {
public:
    static constexpr int kMaxLines = 2;

    SheetTitle(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_listener(new kit::ThemeListener(this, [this] {
            updateGeometry();
            update();
        }))
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(text);
    }

    // The lines as they are shown at this width.
    QStringList shownLines(int width) const { return kit::wrapText(m_text, titleFont(), width, kMaxLines); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return static_cast<int>(std::max<qsizetype>(1, shownLines(width).size()))
            * QFontMetrics(titleFont()).lineSpacing();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(titleFont());
        return {metrics.horizontalAdvance(m_text), metrics.lineSpacing()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(titleFont()).lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(titleFont());
        painter.setPen(m_listener->theme().color(colour::Role::onSurface));
        const int step = QFontMetrics(titleFont()).lineSpacing();
        int top = 0;
        for (const QString &line : shownLines(width())) {
            painter.drawText(
                QRect(0, top, width(), step), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            top += step;
        }
    }

private:
    QFont titleFont() const
    {
        QFont font = m_listener->theme().text[kit::TextRole::titleLarge].font();
        font.setWeight(QFont::Bold);
        return font;
    }

    QString m_text;
    kit::ThemeListener *m_listener;
};

QString errorMessageOf(const std::exception_ptr &failure)
{
    return vantrel::panel::formatPanelError(i18n::appLocalizations(), failure);
}

} // namespace

PurchaseSheet::PurchaseSheet(
    PanelScreenContext context, Plan plan, std::optional<QString> preferredPeriod, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_stepLayout(new QVBoxLayout(this))
    , m_fade(new StepCrossFade(this, context.clock, kStepFade))
{
    setObjectName(QStringLiteral("purchase-sheet"));
    m_stepLayout->setContentsMargins(0, 0, 0, 0);
    m_purchase.plan = std::move(plan);
    m_purchase.preferredPeriod = std::move(preferredPeriod);
    const vantrel::panel::PricingOptions options
        = vantrel::panel::pricingOptions(m_purchase.plan, m_purchase.preferredPeriod);
    if (!options.empty()) {
        m_purchase.selectedPeriod = options.front().first;
        for (const auto &[key, price] : options) {
            if (key == m_purchase.preferredPeriod) {
                m_purchase.selectedPeriod = key;
            }
        }
    }
    // A new text size re-stacks the order bar of an open sheet.
    new kit::ThemeListener(this, [this] { arrangeOrderBar(); });
    fetchUserBalance();
    render();
}

PurchaseSheet::~PurchaseSheet()
{
    stopPoller();
}

PurchaseSheet *PurchaseSheet::open(
    PanelScreenContext context, QWidget *page, const Plan &plan, std::optional<QString> preferredPeriod)
{
    kit::Navigator *navigator = kit::Navigator::rootOf(page);
    if (navigator == nullptr) {
        return nullptr;
    }
    auto *sheet = new PurchaseSheet(context, plan, std::move(preferredPeriod));
    auto *scroll = new PurchaseScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new kit::CommonScrollBar(Qt::Vertical));
    scroll->setWidget(sheet);
    // The scroll area turns its widget's background filling on; the sheet shows the surface.
    sheet->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    const QPointer<PurchaseSheet> guarded(sheet);
    auto *scope = new kit::CommonPopScope(scroll, [guarded](QWidget *) -> QCoro::Task<bool> {
        if (!guarded) {
            co_return true;
        }
        auto asking = guarded->requestClose();
        co_return co_await asking;
    });
    PanelModalSheetSurface::Options options;
    options.maxHeightFactor = 0.9;
    options.liftWithKeyboard = true;
    options.padding = QMargins(24, 24, 24, 24);
    auto *surface = new PanelModalSheetSurface(scope, options);
    async::detach(navigator->pushRoute(std::make_unique<PanelBottomSheetRoute>(surface)));
    return sheet;
}

bool PurchaseSheet::isCrossFading() const
{
    return m_fade->isRunning();
}

double PurchaseSheet::crossFadeProgress() const
{
    return m_fade->progress();
}

void PurchaseSheet::fetchUserBalance()
{
    const auto &subscribe = m_context.user.state().subscribe;
    if (subscribe && subscribe->balance) {
        m_purchase.balance = *subscribe->balance;
        return;
    }
    const QPointer<PurchaseSheet> self(this);
    vantrel::panel::UserNotifier &user = m_context.user;
    async::detach(
        [](QPointer<PurchaseSheet> sheet, vantrel::panel::UserNotifier &account) -> QCoro::Task<void> {
            try {
                auto getting = account.getReadyApi();
                const auto api = co_await getting;
                auto info = api->getUserInfo();
                const vantrel::panel::Json answer = co_await info;
                if (sheet && answer.is_object()) {
                    sheet->m_purchase.balance
                        = vantrel::panel::panelToInt(answer.value("balance", vantrel::panel::Json()), true);
                    sheet->render();
                }
            } catch (...) {
                // The balance stays 0: the panel deducts it anyway when the order is made.
            }
        }(self, user));
}

void PurchaseSheet::selectPeriod(const QString &period)
{
    m_purchase.selectedPeriod = period;
    render();
}

bool PurchaseSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->objectName().startsWith(u"period-")) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            movePeriodChoice(-1);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            movePeriodChoice(1);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PurchaseSheet::movePeriodChoice(int by)
{
    const vantrel::panel::PricingOptions options
        = vantrel::panel::pricingOptions(m_purchase.plan, m_purchase.preferredPeriod);
    if (options.empty()) {
        return;
    }
    int index = 0;
    for (int i = 0; i < int(options.size()); ++i) {
        if (options[i].first == m_purchase.selectedPeriod) {
            index = i;
        }
    }
    const QString chosen = options[std::clamp(index + by, 0, int(options.size()) - 1)].first;
    selectPeriod(chosen);
    // The row was built again: the keyboard stays on the chosen period.
    if (auto *option = m_stepWidget
            ? m_stepWidget->findChild<PeriodOption *>(QStringLiteral("period-") + chosen)
            : nullptr) {
        option->setFocus(Qt::TabFocusReason);
    }
}

void PurchaseSheet::selectMethod(const PaymentMethod &method)
{
    m_selectedMethod = method;
    render();
}

QCoro::Task<void> PurchaseSheet::verifyCoupon()
{
    const QString code = m_couponInput.trimmed();
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    if (code.isEmpty()) {
        m_couponError = texts.emptyTip(texts.couponCode());
        render();
        co_return;
    }
    m_couponChecking = true;
    m_couponError.reset();
    m_error.reset();
    render();
    const QPointer<PurchaseSheet> self(this);
    vantrel::panel::Json answer;
    std::exception_ptr failure;
    try {
        auto checking = m_context.commerce.verifyCoupon(code, m_purchase.plan.id);
        answer = co_await checking;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure && (answer.is_null() || answer.empty())) {
        failure = std::make_exception_ptr(std::runtime_error(texts.couponInvalid().toStdString()));
    }
    if (failure) {
        m_appliedCoupon.reset();
        m_purchase.coupon.reset();
        m_couponError = errorMessageOf(failure);
    } else {
        m_appliedCoupon = code;
        m_purchase.coupon = answer;
        m_couponError.reset();
    }
    m_couponChecking = false;
    render();
}

void PurchaseSheet::removeCoupon()
{
    m_appliedCoupon.reset();
    m_purchase.coupon.reset();
    m_couponError.reset();
    m_couponInput.clear();
    m_error.reset();
    render();
}

QCoro::Task<void> PurchaseSheet::submitOrder()
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    if (!m_purchase.selectedPeriod) {
        m_error = texts.emptyTip(texts.selectPeriod());
        render();
        co_return;
    }
    m_processing = true;
    m_error.reset();
    render();
    const QPointer<PurchaseSheet> self(this);
    vantrel::panel::CommerceRepository &commerce = m_context.commerce;
    try {
        auto saving = commerce.saveOrder(m_appliedCoupon, *m_purchase.selectedPeriod, m_purchase.plan.id);
        const QString tradeNo = co_await saving;
        if (!self) {
            co_return;
        }
        m_tradeNo = tradeNo;
        auto detail = commerce.getOrderDetail(tradeNo);
        const vantrel::panel::Order order = co_await detail;
        if (!self) {
            co_return;
        }
        m_purchase.order = order;
        if (order.status != 0) {
            // A cancelled order must not read as completed.
            if (vantrel::panel::panelOrderCheckStatusOf(order.status)
                == vantrel::panel::PanelOrderCheckStatus::cancelled) {
                finishPaymentFailure(texts.orderCancelled());
            } else {
                auto finishing = finishPaymentSuccess(texts.orderCompleted());
                co_await finishing;
            }
            co_return;
        }
        auto listing = commerce.getPaymentMethods();
        const QList<PaymentMethod> methods = co_await listing;
        if (!self) {
            co_return;
        }
        m_methods = vantrel::panel::filterPaymentMethodsForOrder(m_purchase, methods);
        m_selectedMethod = m_methods.isEmpty() ? std::nullopt : std::optional(m_methods.front());
        m_step = PaymentStep::selectMethod;
        m_processing = false;
        render();
    } catch (...) {
        if (self) {
            m_error = texts.orderFailed() + QStringLiteral(": ") + errorMessageOf(std::current_exception());
            m_processing = false;
            render();
        }
    }
}

QCoro::Task<void> PurchaseSheet::processCheckout()
{
    if (!m_tradeNo || !m_selectedMethod) {
        co_return;
    }
    stopPoller();
    m_processing = true;
    m_qrPayload.reset();
    render();
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const QPointer<PurchaseSheet> self(this);
    vantrel::panel::PanelCheckoutFlowCallbacks callbacks;
    callbacks.onExternalPaymentStarted = [self]() -> QCoro::Task<void> {
        if (self) {
            self->m_qrPayload.reset();
            self->m_step = PaymentStep::paying;
            self->m_processing = false;
            self->m_error.reset();
            self->render();
            self->startPaymentCheck();
        }
        co_return;
    };
    callbacks.onQrPayment = [self](vantrel::panel::CheckoutQrPayload payload) -> QCoro::Task<void> {
        if (self) {
            self->m_qrPayload = payload;
            self->m_step = PaymentStep::paying;
            self->m_processing = false;
            self->m_error.reset();
            self->render();
        }
        co_return;
    };
    callbacks.onSuccess = [self]() -> QCoro::Task<void> {
        if (self) {
            auto finishing = self->finishPaymentSuccess(i18n::appLocalizations().orderCompleted());
            co_await finishing;
        }
    };
    callbacks.onFailure = [self](QString message) -> QCoro::Task<void> {
        if (self) {
            self->m_error = message;
            self->m_processing = false;
            self->render();
        }
        co_return;
    };
    try {
        auto flow = vantrel::panel::runPanelCheckoutFlow(m_context.commerce, m_context.urlOpener, *m_tradeNo,
            *m_selectedMethod, texts.cannotOpenPaymentLink(), texts.paymentRequestFailed(),
            std::move(callbacks));
        co_await flow;
    } catch (...) {
        if (self) {
            m_error = texts.paymentRequestFailed() + QStringLiteral(": ")
                + errorMessageOf(std::current_exception());
            m_processing = false;
            render();
        }
    }
}

void PurchaseSheet::startPaymentCheck()
{
    stopPoller();
    const QPointer<PurchaseSheet> self(this);
    m_poller = vantrel::panel::buildPanelOrderStatusPoller(
        [self](OrderStatusPollResult result) {
            if (!self) {
                return;
            }
            const i18n::AppLocalizations &texts = i18n::appLocalizations();
            switch (result) {
            case OrderStatusPollResult::success:
                async::detach(self->finishPaymentSuccess(texts.paymentSuccess()));
                break;
            case OrderStatusPollResult::cancelled:
                self->finishPaymentFailure(texts.orderCancelled());
                break;
            case OrderStatusPollResult::failed:
            case OrderStatusPollResult::timeout:
                self->finishPaymentFailure(texts.paymentRequestFailed());
                break;
            }
        },
        m_context.commerce, m_context.clock, *m_tradeNo);
    m_poller->start();
}

void PurchaseSheet::stopPoller()
{
    if (m_poller) {
        m_poller->stop();
    }
}

QCoro::Task<void> PurchaseSheet::handleQrPaymentResult(PanelQrPaymentResult result)
{
    if (result == PanelQrPaymentResult::success) {
        auto finishing = finishPaymentSuccess(i18n::appLocalizations().paymentSuccess());
        co_await finishing;
    } else {
        finishPaymentFailure(i18n::appLocalizations().orderCancelled());
    }
}

void PurchaseSheet::cancelPaymentCheck()
{
    stopPoller();
    if (m_step == PaymentStep::paying) {
        m_qrPayload.reset();
        m_step = PaymentStep::selectMethod;
        render();
    }
}

QCoro::Task<void> PurchaseSheet::finishPaymentSuccess(QString message)
{
    const QPointer<PurchaseSheet> self(this);
    auto refreshing = vantrel::panel::refreshPanelUserAfterPaymentSafely(m_context.user, m_context.clock);
    co_await refreshing;
    if (!self) {
        co_return;
    }
    m_qrPayload.reset();
    m_step = PaymentStep::success;
    m_resultMessage = message;
    m_processing = false;
    m_error.reset();
    render();
}

void PurchaseSheet::finishPaymentFailure(const QString &message)
{
    m_qrPayload.reset();
    m_step = PaymentStep::failed;
    m_resultMessage = message;
    m_processing = false;
    m_error.reset();
    render();
}

bool PurchaseSheet::mayCloseNow() const
{
    return m_leaveConfirmed
        || (!m_processing && (!m_tradeNo || m_step == PaymentStep::success || m_step == PaymentStep::failed));
}

QCoro::Task<bool> PurchaseSheet::requestClose()
{
    if (m_leaveDialogOpen) {
        co_return false;
    }
    const QPointer<PurchaseSheet> self(this);
    const bool ending = kit::CommonPopScope::isEnding(this);
    if (mayCloseNow()) {
        // Before the order is placed, what the sheet holds that the user made is the coupon typed.
        const QString coupon = m_couponInput.trimmed();
        if (m_leaveConfirmed || m_tradeNo || coupon.isEmpty()) {
            co_return true;
        }
        m_leaveDialogOpen = true;
        auto asking = kit::askToLetTypedGo(this, ending, coupon);
        const bool letGo = co_await asking;
        if (!self) {
            co_return letGo;
        }
        m_leaveDialogOpen = false;
        m_leaveConfirmed = letGo;
        co_return letGo;
    }
    m_leaveDialogOpen = true;
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    kit::MessageOptions options;
    options.title = texts.leavePaymentTitle();
    options.message = texts.leavePaymentMessage();
    options.confirmText = texts.confirm();
    options.cancelText = texts.cancel();
    // A road that cannot stop takes the sheet whatever is answered: there is nothing to cancel.
    options.cancelable = !ending;
    auto asking = kit::showMessage(this, options);
    const std::optional<bool> answer = co_await asking;
    if (!self) {
        co_return false;
    }
    m_leaveDialogOpen = false;
    if (answer != true) {
        co_return false;
    }
    stopPoller();
    m_leaveConfirmed = true;
    co_return true;
}

QStringList PurchaseSheet::summaryTexts() const
{
    QStringList texts;
    if (m_stepWidget) {
        for (const QLabel *label : m_stepWidget->findChildren<QLabel *>(QStringLiteral("summary-row"))) {
            texts.append(label->text());
        }
    }
    return texts;
}

QWidget *PurchaseSheet::buildHeader(const QString &title)
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 8);
    auto *texts = new QVBoxLayout;
    auto *heading = new SheetTitle(title, header);
    heading->setObjectName(QStringLiteral("sheet-title"));
    texts->addWidget(heading);
    auto *planName
        = sheetText(header, kit::TextRole::bodyMedium, colour::Role::onSurfaceVariant, m_purchase.plan.name);
    planName->setObjectName(QStringLiteral("sheet-plan-name"));
    planName->setWordWrap(false);
    planName->setElided(true);
    planName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(planName);
    row->addLayout(texts, 1);
    auto *close = new kit::IconButton(
        kit::IconButtonKind::standard, QStringLiteral("close"), i18n::appLocalizations().cancel(), header);
    close->setObjectName(QStringLiteral("sheet-close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        const QPointer<PurchaseSheet> self(this);
        async::detach([](QPointer<PurchaseSheet> sheet) -> QCoro::Task<void> {
            auto asking = sheet->requestClose();
            const bool mayClose = co_await asking;
            if (mayClose && sheet) {
                kit::Navigator::closeRouteOf(sheet);
            }
        }(self));
    });
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget *PurchaseSheet::buildSummaryCard(const OrderAmountSummary &summary)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("order-summary"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    const auto addRow = [&](const QString &label, const QString &value, bool primary, bool bold) {
        auto *row = new QHBoxLayout;
        auto *name = sheetText(card, bold ? kit::TextRole::titleMedium : kit::TextRole::bodyMedium,
            colour::Role::onSurface, label, bold);
        auto *amount = sheetText(card, bold ? kit::TextRole::titleMedium : kit::TextRole::bodyMedium,
            primary ? colour::Role::primary : colour::Role::onSurface, value, bold);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        name->setObjectName(QStringLiteral("summary-row"));
        amount->setObjectName(QStringLiteral("summary-row"));
        row->addWidget(name, 1);
        row->addWidget(amount);
        column->addLayout(row);
    };
    addRow(texts.productPrice(), vantrel::panel::formatPanelCents(summary.productPrice), false, false);
    if (summary.discount > 0) {
        addRow(texts.orderDiscount(),
            QStringLiteral("-") + vantrel::panel::formatPanelCents(summary.discount), true, false);
    }
    if (summary.balanceDeduction > 0) {
        addRow(texts.balancePayment(),
            QStringLiteral("-") + vantrel::panel::formatPanelCents(summary.balanceDeduction), true, false);
    }
    column->addWidget(new kit::Divider(Qt::Horizontal, card));
    addRow(texts.orderTotal(),
        QStringLiteral("￥") + vantrel::panel::formatPanelCentsValue(summary.amountToPay), true, true);
    return card;
}

void PurchaseSheet::buildConfirm(QVBoxLayout *column)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    column->addWidget(buildHeader(texts.orderTitle()));
    column->addWidget(
        sheetText(nullptr, kit::TextRole::titleSmall, colour::Role::onSurface, texts.selectPeriod(), true));
    const vantrel::panel::PricingOptions options
        = vantrel::panel::pricingOptions(m_purchase.plan, m_purchase.preferredPeriod);
    if (options.empty()) {
        auto *empty = sheetText(
            nullptr, kit::TextRole::bodyMedium, colour::Role::error, texts.emptyTip(texts.selectPeriod()));
        empty->setObjectName(QStringLiteral("period-empty"));
        column->addWidget(empty);
    }
    auto *periods = new QWidget;
    // Six periods do not fit a narrow sheet on one line: they wrap rather than widen the sheet.
    auto *wrap = new kit::WrapLayout(periods, 12);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const auto &[key, price] : options) {
        const bool chosen = m_purchase.selectedPeriod == key;
        // The row is made again for every choice: the options that change hands fade their tint.
        auto *option = new PeriodOption(vantrel::panel::panelOrderPeriodText(texts, key, key)
                + QStringLiteral("  ") + vantrel::panel::formatPanelCents(price),
            chosen, m_shownPeriod ? *m_shownPeriod == key : chosen, m_context.clock, periods);
        option->setObjectName(QStringLiteral("period-") + key);
        const QString period = key;
        connect(option, &QAbstractButton::clicked, this, [this, period] { selectPeriod(period); });
        option->installEventFilter(this);
        wrap->addWidget(option);
    }
    column->addWidget(periods);
    m_shownPeriod = m_purchase.selectedPeriod;

    // The field's label stays above it whatever is typed; the field itself hints at nothing.
    auto *couponLabel
        = sheetText(nullptr, kit::TextRole::bodySmall, colour::Role::onSurfaceVariant, texts.couponCode());
    couponLabel->setObjectName(QStringLiteral("coupon-label"));
    column->addWidget(couponLabel);
    m_couponField = new V2bInputField;
    m_couponField->setObjectName(QStringLiteral("coupon-field"));
    m_couponField->setSemanticLabel(texts.couponCode());
    couponLabel->setBuddy(m_couponField->editor());
    m_couponField->setPrefixIcon(QStringLiteral("discount"));
    m_couponField->setText(m_appliedCoupon.value_or(m_couponInput));
    m_couponField->setErrorText(m_couponError);
    m_couponField->editor()->setReadOnly(m_appliedCoupon.has_value());
    m_couponField->setEnabled(!m_couponChecking);
    connect(m_couponField, &V2bInputField::textChanged, this, [this](const QString &text) {
        m_couponInput = text;
        if (m_couponError) {
            m_couponError.reset();
            if (m_couponField) {
                m_couponField->setErrorText(std::nullopt);
            }
        }
    });
    QWidget *suffix = nullptr;
    if (m_appliedCoupon) {
        auto *clear
            = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("clear"), texts.cancel());
        clear->setObjectName(QStringLiteral("coupon-clear"));
        connect(clear, &QAbstractButton::clicked, this, [this] { removeCoupon(); });
        suffix = clear;
    } else if (m_couponChecking) {
        auto *progress = new kit::CircularProgress;
        progress->setFixedSize(18, 18);
        suffix = progress;
    } else {
        auto *verify = new kit::Button(kit::ButtonKind::text, texts.verify());
        verify->setObjectName(QStringLiteral("coupon-verify"));
        connect(verify, &QAbstractButton::clicked, this, [this] { async::detach(verifyCoupon()); });
        suffix = verify;
    }
    m_couponField->setSuffixWidget(suffix);
    column->addWidget(m_couponField);
    column->addWidget(new kit::Divider(Qt::Horizontal));
    column->addWidget(buildSummaryCard(vantrel::panel::buildConfirmAmountSummary(m_purchase)));
    if (m_error) {
        auto *error = sheetText(nullptr, kit::TextRole::bodyMedium, colour::Role::error, *m_error);
        error->setObjectName(QStringLiteral("sheet-error"));
        column->addWidget(error);
    }

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("order-bar"));
    auto *barLayout = new QBoxLayout(QBoxLayout::LeftToRight, bar);
    barLayout->setContentsMargins(0, 8, 0, 0);
    const OrderAmountSummary summary = vantrel::panel::buildConfirmAmountSummary(m_purchase);
    auto *amount = sheetText(bar, kit::TextRole::headlineSmall, colour::Role::primary,
        QStringLiteral("￥") + vantrel::panel::formatPanelCentsValue(summary.amountToPay), true);
    amount->setObjectName(QStringLiteral("bar-amount"));
    barLayout->addWidget(amount, 1);
    m_primary = new kit::Button(kit::ButtonKind::filled, texts.placeOrder(), bar);
    m_primary->setObjectName(QStringLiteral("place-order"));
    m_primary->setEnabled(
        !m_processing && !options.empty() && vantrel::panel::selectedPrice(m_purchase).has_value());
    if (m_processing) {
        // The ring takes the label's place, in a button as wide as the label made it.
        m_primary->setMinimumWidth(m_primary->sizeHint().width());
        m_primary->setText(QString());
        addButtonProgress(m_primary);
    }
    connect(m_primary, &QAbstractButton::clicked, this, [this] { async::detach(submitOrder()); });
    barLayout->addWidget(m_primary);
    column->addWidget(bar);
    m_orderBar = bar;
    arrangeOrderBar();
}

bool PurchaseSheet::orderBarStacked() const
{
    const auto *layout = m_orderBar ? qobject_cast<QBoxLayout *>(m_orderBar->layout()) : nullptr;
    return layout != nullptr && layout->direction() == QBoxLayout::TopToBottom;
}

void PurchaseSheet::arrangeOrderBar()
{
    auto *layout = m_orderBar ? qobject_cast<QBoxLayout *>(m_orderBar->layout()) : nullptr;
    if (layout == nullptr || !m_primary) {
        return;
    }
    // Decided from the width the sheet really has, again at every resize: a sheet is made
    // before it is placed, at a width nobody sees.
    const bool stacked = width() < kStackBelowWidth || kit::themeOf(this).textScale > 1.3;
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (layout->direction() == direction
        && m_primary->sizePolicy().horizontalPolicy()
            == (stacked ? QSizePolicy::Expanding : QSizePolicy::Preferred)) {
        return;
    }
    layout->setDirection(direction);
    m_primary->setSizePolicy(
        stacked ? QSizePolicy::Expanding : QSizePolicy::Preferred, m_primary->sizePolicy().verticalPolicy());
    if (QWidget *amount = m_orderBar->findChild<QWidget *>(QStringLiteral("bar-amount"))) {
        layout->setStretchFactor(amount, stacked ? 0 : 1);
    }
}

void PurchaseSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeOrderBar();
}

void PurchaseSheet::buildSelectMethod(QVBoxLayout *column)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    column->addWidget(buildHeader(texts.selectPaymentMethod()));
    const OrderAmountSummary summary = vantrel::panel::buildCheckoutAmountSummary(m_purchase);
    column->addWidget(buildSummaryCard(summary));
    if (m_methods.isEmpty()) {
        auto *none = sheetText(
            nullptr, kit::TextRole::bodyMedium, colour::Role::onSurfaceVariant, texts.noPaymentMethods());
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    } else {
        PanelPaymentMethodSelector::Options options;
        options.scrollable = false;
        options.showUnselectedBorder = false;
        options.contentPadding = QMargins(16, 4, 16, 4);
        auto *selector = new PanelPaymentMethodSelector(m_context.imageCache, options);
        selector->setObjectName(QStringLiteral("method-selector"));
        selector->setMethods(m_methods, m_selectedMethod);
        connect(selector, &PanelPaymentMethodSelector::changed, this,
            [this](const PaymentMethod &method) { selectMethod(method); });
        column->addWidget(selector);
    }
    if (m_error) {
        auto *error = sheetText(nullptr, kit::TextRole::bodyMedium, colour::Role::error, *m_error);
        error->setObjectName(QStringLiteral("sheet-error"));
        column->addWidget(error);
    }
    m_primary = new kit::Button(kit::ButtonKind::filled,
        m_processing ? QString() : (summary.amountToPay > 0 ? texts.pay() : texts.activate()));
    m_primary->setObjectName(QStringLiteral("pay"));
    m_primary->setEnabled(!m_processing && m_selectedMethod.has_value());
    if (m_processing) {
        addButtonProgress(m_primary);
    }
    connect(m_primary, &QAbstractButton::clicked, this, [this] { async::detach(processCheckout()); });
    column->addWidget(m_primary);
}

void PurchaseSheet::buildPaying(QVBoxLayout *column)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    if (m_qrPayload) {
        column->addWidget(buildHeader(texts.qrcode()));
        if (m_tradeNo) {
            const QPointer<PurchaseSheet> self(this);
            m_qrSection = new PanelQrPaymentSection(
                m_context, *m_tradeNo, m_qrPayload->value, kQrSectionAttempts,
                [self](PanelQrPaymentResult result) -> QCoro::Task<void> {
                    if (self) {
                        auto handling = self->handleQrPaymentResult(result);
                        co_await handling;
                    }
                },
                [self] {
                    if (self) {
                        // Not from inside the section's own click: the section goes with the step.
                        QTimer::singleShot(0, self, [self] { self->cancelPaymentCheck(); });
                    }
                });
            column->addWidget(m_qrSection);
        }
        return;
    }
    column->addWidget(buildHeader(texts.waitingForPayment()));
    column->addWidget(new kit::CircularProgress, 0, Qt::AlignHCenter);
    auto *checking = sheetText(
        nullptr, kit::TextRole::bodyMedium, colour::Role::onSurfaceVariant, texts.checkPaymentStatus());
    checking->setAlignment(Qt::AlignCenter);
    column->addWidget(checking);
    auto *cancel = new kit::Button(kit::ButtonKind::outlined, texts.cancel());
    cancel->setObjectName(QStringLiteral("cancel-wait"));
    connect(cancel, &QAbstractButton::clicked, this,
        [this] { QTimer::singleShot(0, this, [this] { cancelPaymentCheck(); }); });
    column->addWidget(cancel);
}

void PurchaseSheet::buildResult(QVBoxLayout *column)
{
    const bool success = m_step == PaymentStep::success;
    column->addWidget(new CommerceIcon(success ? QStringLiteral("check_circle") : QStringLiteral("error"),
                          success ? colour::Role::primary : colour::Role::error, 64),
        0, Qt::AlignHCenter);
    auto *message = sheetText(
        nullptr, kit::TextRole::titleLarge, colour::Role::onSurface, m_resultMessage.value_or(QString()));
    message->setAlignment(Qt::AlignCenter);
    message->setObjectName(QStringLiteral("result-message"));
    column->addWidget(message);
    m_primary = new kit::Button(kit::ButtonKind::filled, i18n::appLocalizations().confirm());
    m_primary->setObjectName(QStringLiteral("result-confirm"));
    connect(m_primary, &QAbstractButton::clicked, this, [this] {
        const QPointer<PurchaseSheet> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) {
                kit::Navigator::closeRouteOf(self);
            }
        });
    });
    column->addWidget(m_primary);
}

void PurchaseSheet::render()
{
    // The QR section survives a render that keeps the step, so its poller keeps its count.
    if (m_step == PaymentStep::paying && m_qrPayload && m_qrSection && m_stepWidget) {
        return;
    }
    QWidget *focusWasIn
        = m_couponField && m_couponField->editor()->hasFocus() ? m_couponField.data() : nullptr;
    // Only a new step fades in; a render within the same step replaces it at once.
    QPixmap outgoing;
    if (m_stepWidget && m_renderedStep && *m_renderedStep != m_step && m_stepWidget->isVisible()
        && kit::motion::motionDuration(this, kStepFade).count() > 0) {
        outgoing = m_stepWidget->grab();
    }
    if (m_stepWidget) {
        m_stepWidget->hide();
        m_stepWidget->deleteLater();
    }
    m_qrSection = nullptr;
    m_stepWidget = new QWidget(this);
    auto *column = new QVBoxLayout(m_stepWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    switch (m_step) {
    case PaymentStep::confirm:
        buildConfirm(column);
        break;
    case PaymentStep::selectMethod:
        buildSelectMethod(column);
        break;
    case PaymentStep::paying:
        buildPaying(column);
        break;
    case PaymentStep::success:
    case PaymentStep::failed:
        buildResult(column);
        break;
    }
    m_stepLayout->addWidget(m_stepWidget);
    m_stepWidget->show();
    m_renderedStep = m_step;
    if (!outgoing.isNull()) {
        m_fade->start(outgoing, m_stepWidget);
    } else {
        m_fade->replaceIncoming(m_stepWidget);
    }
    if (focusWasIn != nullptr && m_couponField) {
        m_couponField->editor()->setFocus();
    }
}

} // namespace vantrel::ui::panel
