#include "ui/shell/WindowHeader.h"

#include "ui/kit/Colors.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantrel::ui::shell {

using colour::Role;

namespace {

constexpr double kButtonRadius = 8;
// Tints of the button's own colour: hover or focus, then press; the close
// button shows more.
constexpr double kHoverShare = 0.06;
constexpr double kPressShare = 0.09;
constexpr double kDangerHoverShare = 0.10;
constexpr double kDangerPressShare = 0.16;
// The bar's tint of the primary colour over the surface.
constexpr double kBarTint = 0.06;

} // namespace

WindowActionButton::WindowActionButton(const QString &name, bool danger, QWidget *parent)
    : QAbstractButton(parent)
    , m_danger(danger)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setObjectName(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void WindowActionButton::setIcon(const QString &icon, bool outlined, double size)
{
    m_icon = icon;
    m_outlined = outlined;
    m_iconSize = size;
    update();
}

void WindowActionButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WindowActionButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void WindowActionButton::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    const QColor ink = theme.color(m_danger ? Role::error : Role::onSurfaceVariant);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double share = 0;
    if (isDown()) {
        share = m_danger ? kDangerPressShare : kPressShare;
    } else if (m_hovered || hasFocus()) {
        share = m_danger ? kDangerHoverShare : kHoverShare;
    }
    if (share > 0) {
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), kButtonRadius, kButtonRadius);
        painter.fillPath(box, kit::withOpacity(ink, share));
    }
    const QRectF iconBox((width() - m_iconSize) / 2, (height() - m_iconSize) / 2, m_iconSize, m_iconSize);
    kit::paintIcon(
        painter, iconBox, m_icon, ink, m_outlined ? kit::IconVariant::outlined : kit::IconVariant::filled);
}

WindowHeader::WindowHeader(MainWindow &window, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
    , m_onClose(std::move(onClose))
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setObjectName(QStringLiteral("windowHeader"));
    setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    row->addStretch(1);
    m_pin = new WindowActionButton(QStringLiteral("pin"), false, this);
    auto *minimize = new WindowActionButton(QStringLiteral("minimize"), false, this);
    minimize->setIcon(QStringLiteral("remove"));
    m_maximize = new WindowActionButton(QStringLiteral("maximize"), false, this);
    auto *close = new WindowActionButton(QStringLiteral("close"), true, this);
    close->setIcon(QStringLiteral("close"));
    for (QWidget *button : {static_cast<QWidget *>(m_pin), static_cast<QWidget *>(minimize),
             static_cast<QWidget *>(m_maximize), static_cast<QWidget *>(close)}) {
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    connect(m_pin, &QAbstractButton::clicked, this, [this] { updatePin(); });
    connect(minimize, &QAbstractButton::clicked, this, [this] { m_window.showMinimized(); });
    connect(m_maximize, &QAbstractButton::clicked, this, [this] { updateMaximized(); });
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose) {
            m_onClose();
        }
    });
    initNotifier();
}

void WindowHeader::initNotifier()
{
    m_isMaximized = m_window.isMaximized();
    m_isPinned = m_window.isPinned();
    showState();
}

void WindowHeader::updateMaximized()
{
    m_window.toggleMaximized();
    m_isMaximized = m_window.isMaximized();
    showState();
}

void WindowHeader::updatePin()
{
    m_window.setPinned(!m_window.isPinned());
    m_isPinned = m_window.isPinned();
    showState();
}

void WindowHeader::showState()
{
    m_pin->setIcon(QStringLiteral("push_pin"), !m_isPinned);
    if (m_isMaximized) {
        m_maximize->setIcon(QStringLiteral("filter_none"), false, 20);
    } else {
        m_maximize->setIcon(QStringLiteral("crop_square"));
    }
}

void WindowHeader::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.fillRect(
        rect(), kit::blendOver(theme.color(Role::primary), theme.color(Role::surface), kBarTint));
    QColor line = theme.color(Role::outlineVariant);
    line.setAlphaF(0.5F);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

void WindowHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressAt = event->position().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WindowHeader::mouseMoveEvent(QMouseEvent *event)
{
    // The move starts once the press has become a drag, so a double click
    // still reaches the bar.
    if (m_pressAt && event->buttons().testFlag(Qt::LeftButton)
        && (event->position().toPoint() - *m_pressAt).manhattanLength()
            >= QApplication::startDragDistance()) {
        m_pressAt.reset();
        m_window.startMove();
    }
    event->accept();
}

void WindowHeader::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressAt.reset();
    QWidget::mouseReleaseEvent(event);
}

void WindowHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        updateMaximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

WindowHeaderContainer::WindowHeaderContainer(WindowHeader *header, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_header(header)
    , m_content(content)
{
    setObjectName(QStringLiteral("windowHeaderContainer"));
    content->setParent(this);
    header->setParent(this);
    header->raise();
}

void WindowHeaderContainer::resizeEvent(QResizeEvent *event)
{
    m_content->setGeometry(0, WindowHeader::kHeaderHeight, width(), height() - WindowHeader::kHeaderHeight);
    m_header->setGeometry(0, 0, width(), WindowHeader::kHeaderHeight);
    QWidget::resizeEvent(event);
}

} // namespace vantrel::ui::shell
