#pragma once

#include "panel/state/OrderStatusPoller.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace vantrel::ui::kit {
class Button;
class CircularProgress;
class SnackBarHost;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

class PanelLabel;

enum class PanelQrPaymentResult { success, cancelled };

// The QR code on a white rounded card with a soft shadow; the code keeps its modules square.
class QrCodeCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QrCodeCard)

public:
    static constexpr int kPadding = 12;
    static constexpr int kShadow = 8;

    QrCodeCard(const QString &value, QWidget *parent = nullptr);

    void setCodeSide(int side);
    int codeSide() const { return m_side; }
    // The code's square inside the widget.
    QRect codeRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_code;
    int m_side = 0;
};

// What a QR payment shows: the code, a copy button, the checking state, the manual check and
// cancel. It holds no state; the section rebuilds it with its checking flag.
class CheckoutQrPaymentView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckoutQrPaymentView)

public:
    static constexpr int kMaxCodeSide = 220;

    CheckoutQrPaymentView(kit::SnackBarHost &snackBars, const QString &qrValue, bool isChecking,
        std::function<void()> onCheck, std::function<void()> onCancel, QWidget *parent = nullptr);

    void setChecking(bool checking);
    // The code's side in a box of this width in a window of this height.
    static int codeSideFor(int availableWidth, int windowHeight);

    QrCodeCard *codeCard() const { return m_card; }
    kit::Button *checkButton() const { return m_check; }
    kit::Button *copyButton() const { return m_copy; }
    kit::Button *cancelButton() const { return m_cancel; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCode();

    kit::SnackBarHost &m_snackBars;
    QString m_value;
    QrCodeCard *m_card;
    kit::Button *m_copy;
    PanelLabel *m_checkingText;
    kit::Button *m_check;
    kit::CircularProgress *m_checkProgress;
    kit::Button *m_cancel;
    QPointer<QWidget> m_watchedWindow;
};

// Shows a QR payment, polls the panel for the order by itself and tells its host once the order
// is paid or cancelled. After the polling gives up, the user may ask again by hand.
class PanelQrPaymentSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelQrPaymentSection)

public:
    using ResultHandler = std::function<QCoro::Task<void>(PanelQrPaymentResult)>;

    PanelQrPaymentSection(const PanelScreenContext &context, QString tradeNo, QString qrValue,
        int maxAttempts, ResultHandler onResult, std::function<void()> onCancel, QWidget *parent = nullptr);
    ~PanelQrPaymentSection() override;

    bool isChecking() const { return m_checking; }
    CheckoutQrPaymentView *view() const { return m_view; }
    vantrel::panel::OrderStatusPoller *poller() const { return m_poller.get(); }

private:
    void startAutoCheck();
    void handlePollResult(vantrel::panel::OrderStatusPollResult result);
    QCoro::Task<void> checkStatusOnce();
    void handleCancel();
    void setChecking(bool checking);

    PanelScreenContext m_context;
    QString m_tradeNo;
    int m_maxAttempts;
    ResultHandler m_onResult;
    std::function<void()> m_onCancel;
    std::unique_ptr<vantrel::panel::OrderStatusPoller> m_poller;
    bool m_checking = true;
    CheckoutQrPaymentView *m_view;
};

} // namespace vantrel::ui::panel
