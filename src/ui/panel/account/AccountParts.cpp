#include "ui/panel/account/AccountParts.h"

#include "panel/records/PanelDisplay.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/lists/ScrollBehavior.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vantrel::ui::panel {

AccountButton::AccountButton(kit::ButtonKind kind, const QString &label, QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
    , m_kind(kind)
    , m_spin(new QVariantAnimation(this))
{
    // Spoken by its text, which its owner keeps in the language of now.
    setText(label);
    setCursor(Qt::PointingHandCursor);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AccountButton::setStyleAdjust(StyleAdjust adjust)
{
    m_adjust = std::move(adjust);
    updateGeometry();
    update();
}

void AccountButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    const bool spinning = busy && kit::motion::motionDuration(this, kit::motion::Duration(900)).count() > 0;
    if (spinning && m_spin->state() != QAbstractAnimation::Running) {
        m_spin->start();
    } else if (!spinning) {
        m_spin->stop();
    }
    update();
}

kit::ButtonStyle AccountButton::style() const
{
    kit::ButtonStyle style = kit::buttonStyle(theme(), m_kind);
    if (m_adjust) {
        m_adjust(style, theme());
    }
    return style;
}

QString AccountButton::shownIcon() const
{
    // A blank name keeps the icon's room for the ring, and draws nothing.
    return m_busy ? QStringLiteral(" ") : iconName();
}

void AccountButton::paintEvent(QPaintEvent *event)
{
    ButtonBase::paintEvent(event);
    if (!m_busy) {
        return;
    }
    const kit::ButtonStyle style = this->style();
    const QFontMetricsF metrics(style.label.font());
    const double contentWidth = metrics.horizontalAdvance(text()) + style.iconSize + style.iconGap;
    const double x = std::max(style.iconPadding, (width() - contentWidth) / 2);
    const QRectF ring
        = QRectF(x, (height() - style.iconSize) / 2, style.iconSize, style.iconSize).adjusted(2, 2, -2, -2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style.disabledContent, 2, Qt::SolidLine, Qt::RoundCap));
    const int start = static_cast<int>(-360.0 * 16 * m_spin->currentValue().toDouble());
    painter.drawArc(ring, start, 270 * 16);
}

namespace {

class DotPasswordStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return 0x2022;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void useDotPasswordCharacter(QWidget *lineEdit)
{
    auto *style = new DotPasswordStyle;
    // The widget does not own a style it is given; its lifetime follows the editor's.
    style->setParent(lineEdit);
    lineEdit->setStyle(style);
}

PanelSnackBarOptions accountHintSnack()
{
    PanelSnackBarOptions options;
    options.hideCurrent = true;
    return options;
}

PanelSnackBarOptions accountErrorSnack()
{
    PanelSnackBarOptions options;
    options.backgroundColor = QColor::fromRgba(0xFFF44336);
    options.foregroundColor = QColor(Qt::white);
    options.hideCurrent = true;
    return options;
}

PanelSnackBarOptions accountSuccessSnack()
{
    PanelSnackBarOptions options;
    options.tone = PanelSnackBarTone::success;
    options.hideCurrent = true;
    return options;
}

QString accountStateErrorText(const i18n::AppLocalizations &texts, const std::optional<QString> &error,
    const std::optional<QString> &fallback)
{
    if ((!error || error->isEmpty()) && fallback) {
        return *fallback;
    }
    return vantrel::panel::formatPanelError(
        texts, std::make_exception_ptr(std::runtime_error(error.value_or(QString()).toStdString())));
}

QScrollArea *accountScrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new kit::CommonScrollBar(Qt::Vertical));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace vantrel::ui::panel
