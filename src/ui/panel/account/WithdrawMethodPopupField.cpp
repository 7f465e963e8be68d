/*
 * Shows a captioned box with the chosen method and, on a press, pushes a menu onto the navigator
 * as a pop-up route. A picked entry calls back through the menu into the field's callback, then
 * closes the route. The field does not change its own selection on a pick: the text in the box
 * moves only through setSelected, so whoever holds the callback decides whether the choice stands.
 * Colours and fonts are read from the theme at each paint, so a theme change needs only a repaint.
 */
#include "ui/panel/account/WithdrawMethodPopupField.h"

#include "async/UncaughtError.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonPopup.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vantrel::ui::panel {

namespace {

QFont methodFont(const QWidget *widget, double size, int weight)
{
    // Starting from the theme's body font keeps its family; only size and weight are replaced.
    // Weights are the usual 100 to 900 numbers.
    QFont font = kit::themeOf(widget).text.bodyMedium().font();
    font.setPixelSize(qRound(size));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// The box showing the chosen method. No splash, highlight or hover: only the focus ring, so the
// keyboard still shows where it is.
class WithdrawMethodBox final : public QAbstractButton {
public:
    explicit WithdrawMethodBox(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(WithdrawMethodPopupField::kBoxHeight);
        new kit::ThemeListener(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = kit::themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(
            theme.color(hasFocus() ? colour::Role::primary : colour::Role::outline), hasFocus() ? 2 : 1));
        painter.setBrush(theme.color(colour::Role::surfaceContainerLow));
        // The 2-wide focus pen reaches 1 pixel outside its path, so the inset of 1 keeps the ring
        // within the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        const QRectF arrow(width() - 36, (height() - 24) / 2.0, 24, 24);
        kit::paintIcon(
            painter, arrow, QStringLiteral("arrow_drop_down"), theme.color(colour::Role::onSurfaceVariant));
        painter.setFont(methodFont(this, 14, 400));
        painter.setPen(theme.color(colour::Role::onSurface));
        // Text starts at 16 and stops 8 before the arrow. A box 300 wide has its arrow at 264,
        // leaving 240 for the text; a very narrow box gives 0 instead of a negative width.
        const double room = std::max(0.0, arrow.left() - 8 - 16);
        painter.drawText(QRectF(16, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, room));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // QAbstractButton presses itself on Space but not on Return or Enter, so those two are
        // turned into clicks here.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// One row of the menu. What it paints follows m_current, fixed when the row is built, and not the
// checked state, which a click would toggle. The current row's stronger shade wins over the hover
// and focus shade.
class WithdrawMethodEntry final : public QAbstractButton {
public:
    WithdrawMethodEntry(const QString &method, bool current, QWidget *parent)
        : QAbstractButton(parent)
        , m_current(current)
    {
        setText(method);
        setAccessibleName(method);
        setCheckable(true);
        setChecked(current);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(WithdrawMethodPopupField::kMenuItemHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = kit::themeOf(this);
        QPainter painter(this);
        if (m_current || underMouse() || hasFocus()) {
            QColor shade = theme.color(colour::Role::primary);
            shade.setAlphaF(m_current ? 0.12F : 0.08F);
            painter.fillRect(rect(), shade);
        }
        painter.setFont(methodFont(this, 14, m_current ? 600 : 400));
        painter.setPen(theme.color(m_current ? colour::Role::primary : colour::Role::onSurface));
        painter.drawText(QRectF(16, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, width() - 32));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    bool m_current;
};

} // namespace

WithdrawMethodPopupField::WithdrawMethodPopupField(QString label, QString selected, QStringList methods,
    std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_selected(std::move(selected))
    , m_methods(std::move(methods))
    , m_onChanged(std::move(onChanged))
    , m_box(new WithdrawMethodBox(this))
{
    setObjectName(QStringLiteral("withdrawMethodField"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *caption = new QWidget;
    caption->setFixedHeight(18);
    column->addWidget(caption);
    column->addWidget(m_box);
    // The label is painted by a small child that follows the theme.
    class Caption final : public QWidget {
    public:
        Caption(QString text, QWidget *parent)
            : QWidget(parent)
            , m_text(std::move(text))
        {
            new kit::ThemeListener(this, [this] { update(); });
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setFont(methodFont(this, 12, 500));
            painter.setPen(kit::themeOf(this).color(colour::Role::onSurfaceVariant));
            painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
        }

    private:
        QString m_text;
    };
    auto *captionText = new Caption(m_label, caption);
    auto *captionLayout = new QVBoxLayout(caption);
    captionLayout->setContentsMargins(0, 0, 0, 0);
    captionLayout->addWidget(captionText);
    m_box->setText(m_selected);
    // Assistive tools get the caption as the name, since the box's own text is just the chosen
    // value.
    m_box->setAccessibleName(m_label);
    connect(m_box, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

// Does not call m_onChanged, so the callback may call this without starting a loop. A menu that is
// already open keeps the mark it was built with.
void WithdrawMethodPopupField::setSelected(const QString &method)
{
    m_selected = method;
    m_box->setText(method);
    m_box->update();
}

void WithdrawMethodPopupField::openMenu()
{
    kit::Navigator *navigator = kit::Navigator::forPresenter(this, "WithdrawMethodPopupField");
    // Without a navigator or any method there is nothing to show, and the press has no effect.
    if (navigator == nullptr || m_methods.isEmpty()) {
        return;
    }
    // The menu follows the box's width within limits: a box of 180 gives 220, one of 500 gives
    // 360.
    const int width = std::clamp(m_box->width(), kMenuMinWidth, kMenuMaxWidth);
    QPointer<WithdrawMethodPopupField> self(this);
    auto *menu = new WithdrawMethodMenu(m_methods, m_selected, width, [self](const QString &method) {
        // The field may be gone by the time an entry is pressed, and calling an empty
        // std::function would throw, so both are checked.
        if (self && self->m_onChanged) {
            self->m_onChanged(method);
        }
    });
    // The pop-up route places its content's top-right corner by the anchor, shifted; the menu's
    // top-left is wanted at the box's left edge, 52 below its top.
    auto anchor = std::make_shared<kit::PopupAnchor>();
    // The anchor is in the navigator's coordinates. With the box at (40, 100) and a width of 300,
    // the wanted top-right corner is (340, 152), from which the route's own shift is taken off.
    const QPointF boxTopLeft = m_box->mapTo(navigator, QPoint(0, 0));
    anchor->setPoint(boxTopLeft + QPointF(width, kMenuOffset) - kit::CommonPopupRoute::kAnchorShift);
    auto shown = navigator->pushRoute(std::make_unique<kit::CommonPopupRoute>(menu, anchor.get()));
    // The route gets only a bare pointer to the anchor. The coroutine's frame holds a shared copy
    // until the route's task ends, so the anchor outlives this function. Both values are passed as
    // parameters, not captured, because captures would die with the temporary lambda.
    async::detach([](QCoro::Task<std::optional<std::any>> task,
                      std::shared_ptr<kit::PopupAnchor> held) -> QCoro::Task<void> {
        co_await task;
        Q_UNUSED(held)
    }(std::move(shown), anchor));
}

WithdrawMethodMenu::WithdrawMethodMenu(QStringList methods, QString selected, int width,
    std::function<void(const QString &)> onPicked, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
{
    setObjectName(QStringLiteral("withdrawMethodMenu"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    for (const QString &method : methods) {
        // The mark goes by equal text: a selection missing from the list marks no row.
        auto *entry = new WithdrawMethodEntry(method, method == selected, this);
        column->addWidget(entry);
        m_entries.append(entry);
        connect(entry, &QAbstractButton::clicked, this, [this, method, onPicked] {
            // The pick is reported before closing, while the menu is still open. onPicked is
            // called unchecked, so it must not be empty.
            onPicked(method);
            kit::Navigator::closeRouteOf(this);
        });
    }
    new kit::ThemeListener(this, [this] { update(); });
}

QSize WithdrawMethodMenu::sizeHint() const
{
    // The 16 is the column's top and bottom margins of 8; three methods give 3 * 48 + 16 = 160.
    return {m_width, static_cast<int>(m_entries.size()) * WithdrawMethodPopupField::kMenuItemHeight + 16};
}

void WithdrawMethodMenu::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = kit::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.color(colour::Role::outlineVariant), 1));
    painter.setBrush(theme.color(colour::Role::surfaceContainer));
    // Half a pixel of inset puts the 1-wide outline on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace vantrel::ui::panel
