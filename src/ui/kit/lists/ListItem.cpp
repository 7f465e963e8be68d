#include "ui/kit/lists/ListItem.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Radio.h"
#include "ui/kit/controls/StateLayer.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/navigation/OpenContainer.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/overlay/Sheets.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::kit {

bool isMobileView(const QWidget *widget)
{
    return widget->window()->width() <= kMobileViewMaxWidth;
}

ListItemTile::ListItemTile(const ListItemProps &props, QWidget *parent)
    : QAbstractButton(parent)
    , m_subtitle(props.subtitle)
    , m_leadingIcon(props.leadingIcon)
    , m_leadingIconWeight(props.leadingIconWeight)
    , m_padding(props.padding)
    , m_alignment(props.titleAlignment)
    , m_dense(props.dense)
    , m_titleGap(props.horizontalTitleGap)
    , m_subtitleRole(props.subtitleRole)
    , m_subtitleColour(props.subtitleColour)
    , m_layer(new StateLayer(this))
{
    setText(props.title);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_listener = new ThemeListener(this, [this] {
        updateGeometry();
        placeParts();
        update();
    });
    setLeading(props.leading);
    setTrailing(props.trailing);
}

void ListItemTile::setSubtitle(const QString &subtitle)
{
    m_subtitle = subtitle;
    updateGeometry();
    update();
}

void ListItemTile::setLeading(QWidget *leading)
{
    if (m_leading != nullptr && m_leading != leading) {
        delete m_leading;
    }
    m_leading = leading;
    if (m_leading != nullptr) {
        m_leading->setParent(this);
        m_leading->show();
    }
    placeParts();
}

void ListItemTile::setTrailing(QWidget *trailing)
{
    if (m_trailing != nullptr && m_trailing != trailing) {
        delete m_trailing;
    }
    m_trailing = trailing;
    if (m_trailing != nullptr) {
        m_trailing->setParent(this);
        m_trailing->show();
    }
    placeParts();
}

void ListItemTile::setPadding(std::optional<QMarginsF> padding)
{
    m_padding = padding;
    placeParts();
    update();
}

ListItemStyle ListItemTile::style() const
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    ListItemStyle style = listItemStyle(theme);
    if (m_subtitleRole) {
        style.tile.subtitleText = theme.text[*m_subtitleRole];
    }
    if (m_subtitleColour) {
        style.tile.subtitle = theme.color(*m_subtitleColour);
    }
    return style;
}

QMarginsF ListItemTile::padding() const
{
    return m_padding ? *m_padding : style().padding;
}

QSize ListItemTile::sizeHint() const
{
    const ListItemStyle s = style();
    const bool twoLines = !m_subtitle.isEmpty();
    double height = twoLines ? (m_dense ? s.denseTwoLineHeight : s.tile.twoLineHeight)
                             : (m_dense ? s.denseOneLineHeight : s.tile.oneLineHeight);
    double content = s.tile.titleText.lineHeight + (twoLines ? s.tile.subtitleText.lineHeight : 0);
    if (m_leading != nullptr) {
        content = std::max(content, static_cast<double>(m_leading->sizeHint().height()));
    }
    if (m_trailing != nullptr) {
        content = std::max(content, static_cast<double>(m_trailing->sizeHint().height()));
    }
    const QMarginsF pad = padding();
    height = std::max(height, content + 2 * s.minVerticalPadding) + pad.top() + pad.bottom();
    return {200, static_cast<int>(std::ceil(height))};
}

QSize ListItemTile::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

QRectF ListItemTile::textRect() const
{
    const ListItemStyle s = style();
    const QMarginsF pad = padding();
    double left = pad.left();
    const double gap = m_titleGap.value_or(s.tile.gap);
    if (m_leading != nullptr) {
        left += m_leading->sizeHint().width() + gap;
    } else if (!m_leadingIcon.isEmpty()) {
        left += s.tile.iconSize + gap;
    }
    double right = width() - pad.right();
    if (m_trailing != nullptr) {
        right -= m_trailing->sizeHint().width() + s.trailingGap;
    }
    return {left, pad.top(), std::max(0.0, right - left), height() - pad.top() - pad.bottom()};
}

void ListItemTile::placeParts()
{
    if (m_listener == nullptr) {
        return;
    }
    const QMarginsF pad = padding();
    const QRectF text = textRect();
    auto place = [&](QWidget *part, double x) {
        const QSize hint = part->sizeHint();
        double y = text.top() + (text.height() - hint.height()) / 2;
        if (m_alignment == TileTitleAlignment::top) {
            y = text.top() + style().minVerticalPadding;
        }
        part->setGeometry(
            static_cast<int>(std::round(x)), static_cast<int>(std::round(y)), hint.width(), hint.height());
    };
    if (m_leading != nullptr) {
        place(m_leading, pad.left());
    }
    if (m_trailing != nullptr) {
        place(m_trailing, width() - pad.right() - m_trailing->sizeHint().width());
    }
}

void ListItemTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeParts();
}

void ListItemTile::paintEvent(QPaintEvent *)
{
    const ListItemStyle s = style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    if (isEnabled()) {
        m_layer->paint(painter, shape, s.tile.stateLayer);
    }
    const QColor title = isEnabled() ? s.tile.title : s.tile.disabled;
    const QColor subtitle = isEnabled() ? s.tile.subtitle : s.tile.disabled;
    const QMarginsF pad = padding();
    const QRectF text = textRect();
    if (m_leading == nullptr && !m_leadingIcon.isEmpty()) {
        const double icon = s.tile.iconSize;
        paintIcon(painter, QRectF(pad.left(), text.center().y() - icon / 2, icon, icon), m_leadingIcon,
            isEnabled() ? s.tile.icon : s.tile.disabled, IconVariant::filled, m_leadingIconWeight);
    }
    const double titleHeight = s.tile.titleText.lineHeight;
    if (m_subtitle.isEmpty()) {
        paintTextLine(painter,
            QRectF(text.left(), text.center().y() - titleHeight / 2, text.width(), titleHeight),
            s.tile.titleText, this->text(), title);
    } else {
        const double subtitleHeight = s.tile.subtitleText.lineHeight;
        const double top = text.center().y() - (titleHeight + subtitleHeight) / 2;
        paintTextLine(painter, QRectF(text.left(), top, text.width(), titleHeight), s.tile.titleText,
            this->text(), title);
        paintTextLine(painter, QRectF(text.left(), top + titleHeight, text.width(), subtitleHeight),
            s.tile.subtitleText, m_subtitle, subtitle);
    }
    if (m_layer->focusVisible()) {
        paintFocusRing(painter, QRectF(rect()), 0, s.tile.focusRing);
    }
}

void ListItemTile::keyPressEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        setDown(true);
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ListItemTile::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && isDown()) {
        setDown(false);
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

ListItem::ListItem(ListItemProps props, QWidget *parent)
    : QWidget(parent)
    , m_delegate(std::move(props.delegate))
    , m_onTap(std::move(props.onTap))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    if (const auto *toggle = std::get_if<SwitchDelegate>(&m_delegate)) {
        if (!props.padding) {
            props.padding = listItemStyle(fallbackTheme()).switchPadding;
        }
        m_switch = new Switch(props.title);
        m_switch->setChecked(toggle->value);
        // The switch reports; the owner decides. It shows the owner's value
        // until a new delegate brings another.
        connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
            const auto *current = std::get_if<SwitchDelegate>(&m_delegate);
            if (current == nullptr) {
                return;
            }
            m_switch->setChecked(current->value);
            if (current->onChanged) {
                current->onChanged(checked);
            }
        });
        props.trailing = m_switch;
    } else if (const auto *radio = std::get_if<RadioDelegate>(&m_delegate)) {
        m_radio = new Radio(radio->value, props.title);
        if (radio->group != nullptr) {
            radio->group->addRadio(m_radio);
        }
        props.leading = m_radio;
    }

    m_tile = new ListItemTile(props);
    connect(m_tile, &QAbstractButton::clicked, this, [this] { tap(); });
    if (std::holds_alternative<OpenDelegate>(m_delegate)) {
        QPointer<ListItemTile> tile = m_tile;
        m_container = new OpenContainer([tile](const OpenContainer::Open &) -> QWidget * { return tile; },
            [this](const OpenContainer::Close &) -> QWidget * {
                const auto &open = std::get<OpenDelegate>(m_delegate);
                return open.page ? open.page() : new QWidget;
            },
            [this](std::optional<std::any> value) {
                const auto &open = std::get<OpenDelegate>(m_delegate);
                if (open.onChanged) {
                    open.onChanged(std::move(value));
                }
            });
        // The tile is the row's one Tab stop: Enter on it is a tap, which
        // chooses between the morph and the side sheet by the window's width.
        m_container->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(m_container);
    } else {
        layout->addWidget(m_tile);
    }
}

void ListItem::setText(const QString &title)
{
    m_tile->setText(title);
    m_tile->update();
    if (m_switch != nullptr) {
        m_switch->setAccessibleName(title);
    }
    if (m_radio != nullptr) {
        m_radio->setAccessibleName(title);
    }
}

QString ListItem::title() const
{
    return m_tile->text();
}

void ListItem::setSubtitle(const QString &subtitle)
{
    m_tile->setSubtitle(subtitle);
}

void ListItem::setDelegate(ListItemDelegate delegate)
{
    Q_ASSERT(delegate.index() == m_delegate.index());
    if (delegate.index() != m_delegate.index()) {
        return;
    }
    m_delegate = std::move(delegate);
    if (const auto *toggle = std::get_if<SwitchDelegate>(&m_delegate)) {
        m_switch->setChecked(toggle->value);
    }
}

void ListItem::tap()
{
    std::visit(
        [this](const auto &delegate) {
            using Kind = std::decay_t<decltype(delegate)>;
            if constexpr (std::is_same_v<Kind, Delegate>) {
                if (m_onTap) {
                    m_onTap();
                }
            } else if constexpr (std::is_same_v<Kind, SwitchDelegate>) {
                if (delegate.onChanged) {
                    delegate.onChanged(!delegate.value);
                }
            } else if constexpr (std::is_same_v<Kind, RadioDelegate>) {
                if (delegate.onTap) {
                    delegate.onTap();
                }
            } else if constexpr (std::is_same_v<Kind, OpenDelegate>) {
                openPage(delegate);
            } else if constexpr (std::is_same_v<Kind, OptionsDelegate>) {
                showOptions(delegate);
            } else if constexpr (std::is_same_v<Kind, InputDelegate>) {
                showInput(delegate);
            }
        },
        m_delegate);
}

QCoro::Task<void> ListItem::openPage(OpenDelegate delegate)
{
    // The width class is read at the moment of the tap.
    if (isMobileView(this)) {
        m_container->open();
        co_return;
    }
    QPointer<ListItem> self(this);
    ExtendProps props;
    props.maxWidth = delegate.maxWidth.value_or(kDefaultSheetWidth);
    props.blur = delegate.blur;
    props.forceFull = delegate.forceFull;
    auto page = delegate.page;
    auto shown = showExtend(
        this, [page](SheetType) { return page ? page() : new QWidget; }, props);
    std::optional<std::any> value = co_await shown;
    if (self && delegate.onChanged) {
        delegate.onChanged(std::move(value));
    }
}

QCoro::Task<void> ListItem::showOptions(OptionsDelegate delegate)
{
    QPointer<ListItem> self(this);
    auto shown = showCommonDialog(this, delegate.dialog ? delegate.dialog() : new QWidget);
    std::optional<std::any> value = co_await shown;
    if (self && delegate.onChanged) {
        delegate.onChanged(std::move(value));
    }
}

QCoro::Task<void> ListItem::showInput(InputDelegate delegate)
{
    QPointer<ListItem> self(this);
    InputDialogProps props;
    props.title = delegate.title;
    props.value = delegate.value;
    props.suffixText = delegate.suffixText;
    props.resetValue = delegate.resetValue;
    props.validator = delegate.validator;
    props.autovalidateMode = ValidationMode::onInteraction;
    auto shown = showCommonInputDialogAs<QString>(this, new InputDialog(props));
    std::optional<QString> value = co_await shown;
    if (self && delegate.onChanged) {
        delegate.onChanged(std::move(value));
    }
}

} // namespace vantrel::ui::kit
