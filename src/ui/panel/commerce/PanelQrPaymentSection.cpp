/*
 * Shows a QR payment and follows its order until it is paid or cancelled. PanelQrPaymentSection
 * starts a poller as soon as it is built, while its view draws and hands clicks on check and
 * cancel back through two callbacks. The checking flag is shared by polling and the manual check:
 * while it is set, checkStatusOnce() returns at once, so a manual check is possible only after
 * polling has failed or timed out. A final answer goes to the result handler and leaves the flag
 * set.
 */
#include "ui/panel/commerce/PanelQrPaymentSection.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/CheckoutFlow.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Progress.h"
#include "ui/panel/commerce/CommerceParts.h"
#include "ui/panel/common/PanelSnackBar.h"

#include <QAccessible>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel::ui::panel {

using vantrel::panel::OrderStatusPollResult;
using vantrel::panel::PanelOrderCheckStatus;

namespace {

// Repeated hints replace each other instead of queueing.
PanelSnackBarOptions replacingSnackBar()
{
    PanelSnackBarOptions options;
    options.hideCurrent = true;
    return options;
}

} // namespace

QrCodeCard::QrCodeCard(const QString &value, QWidget *parent)
    : QWidget(parent)
    , m_code(renderQrCodeImage(value))
{
    setAccessibleName(i18n::appLocalizations().qrcode());
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.qrcode(); },
        [this](const QString &name) { setAccessibleName(name); });
    // Starts with no code, as a card of 40 px; the owner sets the real side once it knows its
    // width.
    setCodeSide(0);
}

void QrCodeCard::setCodeSide(int side)
{
    m_side = std::max(side, 0);
    // Padding and shadow add 20 px on each side: a code of 220 gives a widget of 260, with the
    // code at 20, 20.
    const int outer = m_side + 2 * (kPadding + kShadow);
    setFixedSize(outer, outer);
    update();
}

QRect QrCodeCard::codeRect() const
{
    return {kShadow + kPadding, kShadow + kPadding, m_side, m_side};
}

void QrCodeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // A soft shadow: a few widening rings of faint black under the card.
    for (int ring = kShadow; ring > 0; ring -= 2) {
        // The rings are 8, 6, 4 and 2. The first goes 4 px out at the sides, 2 up and 8 down,
        // which just reaches the widget's lower edge; where they overlap near the card the shade
        // grows darker.
        QPainterPath shade;
        shade.addRoundedRect(card.adjusted(-ring / 2.0, -ring / 4.0, ring / 2.0, ring), 16 + ring, 16 + ring);
        painter.fillPath(shade, QColor(0, 0, 0, 6));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    painter.fillPath(shape, Qt::white);
    if (!m_code.isNull() && m_side > 0) {
        // Smoothing would blur the edges between modules when the image is scaled to the side.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(codeRect(), m_code);
    }
}

CheckoutQrPaymentView::CheckoutQrPaymentView(kit::SnackBarHost &snackBars, const QString &qrValue,
    bool isChecking, std::function<void()> onCheck, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_snackBars(snackBars)
    , m_value(qrValue)
    , m_card(new QrCodeCard(qrValue, this))
    , m_copy(new kit::Button(kit::ButtonKind::text, QString(), this))
    , m_checkingText(new PanelLabel(kit::TextRole::bodyMedium, colour::Role::onSurfaceVariant, this))
    , m_check(new kit::Button(kit::ButtonKind::filled, QString(), this))
    , m_checkProgress(new kit::CircularProgress(m_check))
    , m_cancel(new kit::Button(kit::ButtonKind::text, QString(), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_card, 0, Qt::AlignHCenter);
    m_copy->setIconName(QStringLiteral("content_copy"));
    i18n::bindText(m_copy, [](const i18n::AppLocalizations &texts) { return texts.copy(); });
    layout->addWidget(m_copy, 0, Qt::AlignHCenter);
    m_checkingText->setAlignment(Qt::AlignCenter);
    i18n::bindText(
        m_checkingText, [](const i18n::AppLocalizations &texts) { return texts.checkPaymentStatus(); });
    layout->addWidget(m_checkingText);
    i18n::bindText(m_check, [](const i18n::AppLocalizations &texts) { return texts.checkPaymentStatus(); });
    layout->addWidget(m_check);
    i18n::bindText(m_cancel, [](const i18n::AppLocalizations &texts) { return texts.cancel(); });
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // The ring is a child of the button and in no layout, so setChecking() and placeCode() centre
    // it by hand.
    m_checkProgress->setFixedSize(18, 18);
    QPalette white = m_checkProgress->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_checkProgress->setPalette(white);

    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_value);
        showPanelSnackBar(m_snackBars, i18n::appLocalizations().copySuccess());
    });
    // Both callbacks are called without a test for empty, so the caller has to pass real
    // functions.
    connect(m_check, &QAbstractButton::clicked, this, [onCheck = std::move(onCheck)] { onCheck(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] { onCancel(); });
    // Comes after the texts are bound, so a view that starts out checking ends up with no button
    // text under the ring.
    setChecking(isChecking);
}

int CheckoutQrPaymentView::codeSideFor(int availableWidth, int windowHeight)
{
    // The card is 40 px wider than the code, so taking off 72 keeps it at least 32 px narrower
    // than a view of 72 px or more, and it cannot push the view wider. For 250 px in a window 800
    // high the limits are 178, 360 and 220, so 178 wins.
    const int byWidth = std::max(availableWidth - 72, 0);
    const int byHeight = std::max(static_cast<int>(windowHeight * 0.45), 0);
    return std::min({byWidth, byHeight, kMaxCodeSide});
}

void CheckoutQrPaymentView::setChecking(bool checking)
{
    m_checkingText->setVisible(checking);
    m_check->setEnabled(!checking);
    m_checkProgress->setVisible(checking);
    // While checking the button shows only its progress ring.
    m_check->setText(checking ? QString() : i18n::appLocalizations().checkPaymentStatus());
    m_checkProgress->move((m_check->width() - m_checkProgress->width()) / 2,
        (m_check->height() - m_checkProgress->height()) / 2);
}

void CheckoutQrPaymentView::placeCode()
{
    const QWidget *top = window();
    m_card->setCodeSide(codeSideFor(width(), top != nullptr ? top->height() : 0));
    m_checkProgress->move((m_check->width() - m_checkProgress->width()) / 2,
        (m_check->height() - m_checkProgress->height()) / 2);
}

void CheckoutQrPaymentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCode();
}

void CheckoutQrPaymentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A change in the window's height need not resize this widget, yet the code's side depends on
    // it; hence the filter on the window itself.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    placeCode();
}

bool CheckoutQrPaymentView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        placeCode();
    }
    return QWidget::eventFilter(watched, event);
}

PanelQrPaymentSection::PanelQrPaymentSection(const PanelScreenContext &context, QString tradeNo,
    QString qrValue, int maxAttempts, ResultHandler onResult, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_tradeNo(std::move(tradeNo))
    , m_maxAttempts(maxAttempts)
    , m_onResult(std::move(onResult))
    , m_onCancel(std::move(onCancel))
    , m_view(new CheckoutQrPaymentView(
          context.snackBars, qrValue, true, [this] { async::detach(checkStatusOnce()); },
          [this] { handleCancel(); }, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    startAutoCheck();
}

PanelQrPaymentSection::~PanelQrPaymentSection()
{
    if (m_poller) {
        m_poller->stop();
    }
}

void PanelQrPaymentSection::setChecking(bool checking)
{
    m_checking = checking;
    m_view->setChecking(checking);
}

void PanelQrPaymentSection::startAutoCheck()
{
    if (m_poller) {
        m_poller->stop();
    }
    // The guarded pointer turns null when the section is deleted, so a result that comes late is
    // dropped.
    const QPointer<PanelQrPaymentSection> self(this);
    m_poller = vantrel::panel::buildPanelOrderStatusPoller(
        [self](OrderStatusPollResult result) {
            if (self) {
                self->handlePollResult(result);
            }
        },
        m_context.commerce, m_context.clock, m_tradeNo, m_maxAttempts);
    // Set before start(): should the poller report a failure straight away, the other order would
    // switch checking back on after it and keep the button disabled.
    setChecking(true);
    m_poller->start();
}

void PanelQrPaymentSection::handlePollResult(OrderStatusPollResult result)
{
    switch (result) {
    case OrderStatusPollResult::success:
        // Checking stays on after a final result, so the user cannot ask again while the host
        // reacts. The handler is a coroutine, detached because this method does not wait for it,
        // and it must not be empty.
        async::detach(m_onResult(PanelQrPaymentResult::success));
        break;
    case OrderStatusPollResult::cancelled:
        async::detach(m_onResult(PanelQrPaymentResult::cancelled));
        break;
    case OrderStatusPollResult::failed:
    case OrderStatusPollResult::timeout:
        setChecking(false);
        showPanelSnackBar(
            m_context.snackBars, i18n::appLocalizations().paymentRequestFailed(), replacingSnackBar());
        break;
    }
}

QCoro::Task<void> PanelQrPaymentSection::checkStatusOnce()
{
    if (m_checking) {
        co_return;
    }
    setChecking(true);
    const QPointer<PanelQrPaymentSection> self(this);
    // Copies: the section may be gone when the answer comes.
    const ResultHandler onResult = m_onResult;
    kit::SnackBarHost &snackBars = m_context.snackBars;
    std::optional<PanelOrderCheckStatus> status;
    std::exception_ptr failure;
    try {
        auto checking = vantrel::panel::checkPanelOrderStatusOnce(m_context.commerce, m_tradeNo);
        status = co_await checking;
    } catch (...) {
        // The exception is kept rather than handled here, so that an answer and a failure both
        // pass the test for a deleted section first.
        failure = std::current_exception();
    }
    // The section can be deleted during the wait while this coroutine goes on, so members may be
    // used again only after this test.
    if (!self) {
        co_return;
    }
    if (failure) {
        showPanelSnackBar(snackBars, vantrel::panel::formatPanelError(i18n::appLocalizations(), failure),
            replacingSnackBar());
        setChecking(false);
        co_return;
    }
    // Without a failure the status was assigned, so it has a value here.
    switch (*status) {
    case PanelOrderCheckStatus::cancelled: {
        // Calls the local copy, and no member is touched after the wait, since the host may remove
        // the section while it handles the result.
        auto reporting = onResult(PanelQrPaymentResult::cancelled);
        co_await reporting;
        break;
    }
    case PanelOrderCheckStatus::success: {
        auto reporting = onResult(PanelQrPaymentResult::success);
        co_await reporting;
        break;
    }
    case PanelOrderCheckStatus::pending:
        showPanelSnackBar(snackBars, i18n::appLocalizations().waitingForPayment(), replacingSnackBar());
        setChecking(false);
        break;
    }
}

void PanelQrPaymentSection::handleCancel()
{
    // Polling stops before the host is told; without a callback that is all cancelling does.
    if (m_poller) {
        m_poller->stop();
    }
    if (m_onCancel) {
        m_onCancel();
    }
}

} // namespace vantrel::ui::panel
