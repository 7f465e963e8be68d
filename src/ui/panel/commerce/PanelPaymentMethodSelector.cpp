/*
 * Lists payment methods as cards and reports the one the user picks, leaving the decision to the
 * host. setMethods() replaces the cards and then applies the selection. A click on a card or a new
 * value in the radio group only emits changed(); the frame moves when the host answers with
 * setSelected(). In scrollable mode the height depends on the window's, so fitScroll() runs after
 * new methods, on show and on each resize of the window.
 */
#include "ui/panel/commerce/PanelPaymentMethodSelector.h"

#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/Radio.h"
#include "ui/panel/commerce/CommerceParts.h"
#include "ui/panel/common/PanelCachedImage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace vantrel::ui::panel {

using vantrel::panel::PaymentMethod;

namespace {

constexpr int kMethodIconSide = 32;
// Three times the shown side of 32, so a picture cached at this size has enough pixels up to a
// display scale of 3.
constexpr int kMethodIconDecode = 96;
constexpr double kTileRadius = 12;
const auto kGenericPaymentIcon = QStringLiteral("payment");

// Serves a method without an icon, one whose icon is loading and one whose icon failed; the same
// side in each case keeps the row from shifting.
QWidget *genericPaymentIcon(QWidget *parent)
{
    return new CommerceIcon(kGenericPaymentIcon, colour::Role::onSurfaceVariant, kMethodIconSide, parent);
}

} // namespace

PaymentMethodTile::PaymentMethodTile(vantrel::panel::PanelImageCache &images, const PaymentMethod &method,
    kit::RadioGroup &group, QMargins contentPadding, QWidget *parent)
    : QWidget(parent)
    , m_method(method)
    , m_radio(new kit::Radio(QVariant::fromValue(method.id), method.name, this))
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    group.addRadio(m_radio);
    auto *row = new QHBoxLayout(this);
    // The 8 px come on top of the caller's padding: the default 16, 4, 16, 4 becomes 16, 12, 16,
    // 12.
    row->setContentsMargins(contentPadding + QMargins(0, 8, 0, 8));
    row->setSpacing(12);
    row->addWidget(m_radio);
    auto *name = new PanelLabel(kit::TextRole::bodyLarge, colour::Role::onSurface, this);
    name->setBold(true);
    name->setText(method.name);
    row->addWidget(name, 1);
    const QString icon = method.icon.value_or(QString()).trimmed();
    if (icon.isEmpty()) {
        row->addWidget(genericPaymentIcon(this));
    } else {
        PanelCachedImage::Options options;
        options.fit = PanelImageFit::contain;
        options.cacheWidth = kMethodIconDecode;
        options.cacheHeight = kMethodIconDecode;
        options.placeholder = genericPaymentIcon;
        options.error = [](QWidget *host, const QString &) { return genericPaymentIcon(host); };
        auto *image = new PanelCachedImage(images, options, this);
        image->setFixedSize(kMethodIconSide, kMethodIconSide);
        image->setUrl(icon);
        m_requestsIcon = true;
        row->addWidget(image);
    }
    setAccessibleName(method.name);
}

void PaymentMethodTile::setChosen(bool chosen, bool showUnselectedBorder)
{
    m_chosen = chosen;
    m_showUnselectedBorder = showUnselectedBorder;
    update();
}

void PaymentMethodTile::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 2 px pen reaches 1 px to each side of its path, so the box is inset by 1 to keep the
    // chosen frame from being cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, kTileRadius, kTileRadius);
    painter.fillPath(shape, theme.color(colour::Role::surfaceContainerLow));
    if (m_chosen) {
        painter.setPen(QPen(theme.color(colour::Role::primary), 2));
        painter.drawPath(shape);
    } else if (m_showUnselectedBorder) {
        QColor outline = theme.color(colour::Role::outlineVariant);
        outline.setAlphaF(0.5);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(shape);
    }
}

void PaymentMethodTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        emit picked();
    }
}

PanelPaymentMethodSelector::PanelPaymentMethodSelector(
    vantrel::panel::PanelImageCache &images, Options options, QWidget *parent)
    : QWidget(parent)
    , m_images(images)
    , m_options(options)
    , m_group(new kit::RadioGroup(this))
    , m_column(new QWidget)
    , m_columnLayout(new QVBoxLayout(m_column))
{
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(m_options.margin);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_options.scrollable) {
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidget(m_column);
        m_scroll->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget() turns the background fill on for its widget, so this has to
        // come after it for the surface behind to show through.
        m_column->setAutoFillBackground(false);
        layout->addWidget(m_scroll);
    } else {
        m_column->setParent(this);
        layout->addWidget(m_column);
    }
    connect(m_group, &kit::RadioGroup::valueChanged, this, [this](const QVariant &value) {
        for (PaymentMethodTile *tile : std::as_const(m_tiles)) {
            // An invalid value converts to 0, so it is ruled out before the ids are compared. An
            // id that no card has reports nothing.
            if (value.isValid() && tile->method().id == value.toLongLong()) {
                emit changed(tile->method());
                return;
            }
        }
    });
}

void PanelPaymentMethodSelector::setMethods(
    const QList<PaymentMethod> &methods, const std::optional<PaymentMethod> &selected)
{
    // Deleting a card also takes it out of the layout, and pointers got earlier from tiles() are
    // dead from here on.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (const PaymentMethod &method : methods) {
        auto *tile = new PaymentMethodTile(m_images, method, *m_group, m_options.contentPadding, m_column);
        // The radio takes the focus, so the keyboard continues from the clicked card; the group's
        // value is left for the host to set.
        connect(tile, &PaymentMethodTile::picked, this, [this, tile] {
            tile->radio()->setFocus(Qt::MouseFocusReason);
            emit changed(tile->method());
        });
        m_columnLayout->addWidget(tile);
        m_tiles.append(tile);
    }
    setSelected(selected);
    fitScroll();
}

void PanelPaymentMethodSelector::setSelected(const std::optional<PaymentMethod> &selected)
{
    m_selectedId = selected ? std::optional(selected->id) : std::nullopt;
    m_group->setValue(m_selectedId ? QVariant::fromValue(*m_selectedId) : QVariant());
    for (PaymentMethodTile *tile : std::as_const(m_tiles)) {
        // An empty optional equals no id, so without a selection each card is unchosen. With id 3
        // selected among 1, 3 and 5, only the second gets the frame.
        tile->setChosen(m_selectedId == tile->method().id, m_options.showUnselectedBorder);
    }
}

int PanelPaymentMethodSelector::maxScrollHeight() const
{
    const QWidget *top = window();
    return static_cast<int>((top != nullptr ? top->height() : 0) * kMaxHeightFactor);
}

void PanelPaymentMethodSelector::fitScroll()
{
    if (m_scroll == nullptr) {
        return;
    }
    // Only as tall as the methods need, and never more than the share of the window.
    const int content = m_column->sizeHint().height();
    // In a window 1000 px high the limit is 480: a column of 300 gets 300, one of 600 gets 480 and
    // scrolls.
    m_scroll->setFixedHeight(std::min(content, maxScrollHeight()));
    updateGeometry();
}

QSize PanelPaymentMethodSelector::sizeHint() const
{
    const QSize column = m_column->sizeHint();
    if (m_scroll == nullptr) {
        return column;
    }
    // Must stay the same minimum as in fitScroll(), or the layout would plan for a height the
    // scroll area does not have.
    return {column.width(), std::min(column.height(), maxScrollHeight())};
}

QSize PanelPaymentMethodSelector::minimumSizeHint() const
{
    return m_scroll == nullptr ? m_column->minimumSizeHint() : QSize(0, m_scroll->height());
}

void PanelPaymentMethodSelector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget may have moved to another window since it was last shown; the filter moves along
    // and is installed just once per window.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    fitScroll();
}

bool PanelPaymentMethodSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        fitScroll();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel::ui::panel
