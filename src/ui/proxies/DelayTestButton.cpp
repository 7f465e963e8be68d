#include "ui/proxies/DelayTestButton.h"

#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/Motion.h"
#include "ui/kit/controls/Fab.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <exception>

namespace vantrel::ui::proxies {

DelayTestButton::DelayTestButton(std::function<QCoro::Task<void>()> action, QWidget *parent)
    : QWidget(parent)
    , m_action(std::move(action))
    , m_fab(new kit::Fab(
          QStringLiteral("network_ping"), i18n::appLocalizations().delayTest(), kit::FabSize::regular, this))
{
    setObjectName(QStringLiteral("delayTestButton"));
    i18n::bindText(
        m_fab, [](const i18n::AppLocalizations &l) { return l.delayTest(); },
        [fab = m_fab](const QString &name) { fab->setAccessibleName(name); });
    setFixedSize(kSide, kSide);
    m_fab->setGeometry(0, 0, kSide, kSide);
    connect(m_fab, &QAbstractButton::clicked, this, [this] { async::detach(healthcheck()); });
}

QSize DelayTestButton::sizeHint() const
{
    return {kSide, kSide};
}

void DelayTestButton::animateTo(double target)
{
    if (m_animation) {
        m_animation->stop();
    }
    if (m_picture.isNull() || m_fab->isVisible()) {
        m_picture = m_fab->grab();
    }
    m_fab->hide();
    const double from = m_shown;
    QEasingCurve curve(QEasingCurve::InOutBack);
    m_animation = kit::motion::animate(
        this, kDuration, kit::motion::linear(), [this, from, target, curve](double t) {
            // The curve runs on the controller's progress, so going back retraces it.
            const double eased = from < target ? curve.valueForProgress(t) : 1.0 - curve.valueForProgress(t);
            m_shown = from < target ? from + (target - from) * eased : target + (from - target) * eased;
            if (t >= 1.0) {
                m_shown = target;
                m_fab->setVisible(target >= 1.0);
            }
            update();
        });
}

QCoro::Task<void> DelayTestButton::healthcheck()
{
    if (m_busy) {
        co_return;
    }
    m_busy = true;
    animateTo(0);
    const QPointer<DelayTestButton> self(this);
    std::exception_ptr failure;
    try {
        auto running = m_action();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_busy = false;
        animateTo(1);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void DelayTestButton::paintEvent(QPaintEvent *)
{
    if (m_fab->isVisible() || m_picture.isNull() || m_shown <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(std::clamp(m_shown, 0.0, 1.0));
    const QPointF centre(width() / 2.0, height() / 2.0);
    painter.translate(centre);
    painter.scale(std::max(0.0, m_shown), std::max(0.0, m_shown));
    painter.translate(-centre);
    painter.drawPixmap(QRectF(rect()), m_picture, QRectF(m_picture.rect()));
}

} // namespace vantrel::ui::proxies
