/*
 * A button that shows the current email suffix as "@suffix" and opens a list to choose another
 * one: a drop-down menu under the button, or a sheet along the bottom edge when the selector is
 * compact. setSuffixes stores the list and the selection and rebuilds the items; a click runs
 * openMenu, which turns them into rows, wraps them in a surface and pushes a route through
 * pickFrom. A clicked row closes its route with its suffix as the result, and pickFrom resumes
 * with it and emits suffixSelected. Choosing a row does not change the selection here; a further
 * call of setSuffixes does that.
 */
#include "ui/panel/auth/AuthEmailSuffixSelector.h"

#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/TransitionLayer.h"
#include "ui/panel/common/PanelBottomSheetRoute.h"
#include "ui/panel/common/PanelModalSheetSurface.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <cmath>
#include <utility>

namespace vantrel::ui::panel {

namespace {

// The row's width hint and its painting both use these distances, so the two have to change
// together or texts get cut.
constexpr int kRowPadding = 16;
constexpr int kCheckGap = 12;
constexpr int kMenuCheck = 18;
constexpr int kSheetCheck = 24;
constexpr int kMenuPadding = 8;

kit::OverlayOptions suffixMenuOptions()
{
    kit::OverlayOptions options;
    // Fully transparent, so the page is not dimmed while the barrier still covers it and lets the
    // menu be dismissed.
    options.barrier = QColor(0, 0, 0, 0);
    options.dismissible = true;
    options.barrierLabel = [](const i18n::AppLocalizations &l) { return l.dismiss(); };
    return options;
}

// The rounded surface the desktop menu's rows sit on.
class SuffixMenuSurface final : public QWidget {
public:
    explicit SuffixMenuSurface(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset keeps the 1 px outline whole: a pen is centred on its path, so on a
        // 200 px wide menu the path runs from 0.5 to 199.5 and the stroke covers 0 to 200. Without
        // it the outer half would be clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
            AuthEmailSuffixSelector::kMenuRadius, AuthEmailSuffixSelector::kMenuRadius);
        const kit::Theme &theme = m_listener->theme();
        painter.fillPath(shape, theme.color(colour::Role::surfaceContainer));
        painter.setPen(QPen(theme.color(colour::Role::outlineVariant), 1));
        painter.drawPath(shape);
    }

private:
    kit::ThemeListener *m_listener;
};

// The small bar at the top of the compact sheet that says it can be pulled down.
class SheetDragHandle final : public QWidget {
public:
    static constexpr QSize kBar {32, 4};

    explicit SheetDragHandle(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
        setObjectName(QStringLiteral("authEmailSuffixSheetHandle"));
        // 16 px above and below the bar make the strip 36 px high, with the bar painted from 16 to
        // 20.
        setFixedHeight(kBar.height() + 2 * 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::withOpacity(m_listener->theme().color(colour::Role::onSurfaceVariant), 0.4));
        const QRectF bar(
            (width() - kBar.width()) / 2.0, (height() - kBar.height()) / 2.0, kBar.width(), kBar.height());
        painter.drawRoundedRect(bar, 2, 2);
    }

private:
    kit::ThemeListener *m_listener;
};

// Opens the route and hands a chosen suffix to the picker, if it is still there.
QCoro::Task<void> pickFrom(
    QPointer<AuthEmailSuffixSelector> self, kit::Navigator *navigator, std::unique_ptr<kit::Route> route)
{
    auto shown = navigator->pushRoute(std::move(route));
    const std::optional<std::any> chosen = co_await shown;
    // The selector can be destroyed while the list is open, so its guarded pointer is tested after
    // the wait, not before. An empty result means the route ended without a choice, and nothing is
    // emitted.
    if (!self || !chosen) {
        co_return;
    }
    // The pointer form of any_cast gives null for another type instead of throwing, so the row has
    // to close its route with exactly a QString for the choice to arrive.
    if (const auto *suffix = std::any_cast<QString>(&*chosen)) {
        emit self->suffixSelected(*suffix);
    }
}

} // namespace

AuthEmailSuffixRow::AuthEmailSuffixRow(SuffixMenuItem item, bool compact, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
    , m_compact(compact)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setObjectName(QStringLiteral("authEmailSuffixRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The "@" belongs to the shown and accessible text; the route's result is the bare suffix.
    setText(QStringLiteral("@") + m_item.suffix);
    setAccessibleName(text());
    // The checked state is for assistive tools. A click toggles it, but painting reads
    // m_item.selected, so the tick stays where it was while the route closes.
    setCheckable(true);
    setChecked(m_item.selected);
    setFixedHeight(kHeight);
    // Chosen: the row's route closes with its domain.
    connect(this, &QAbstractButton::clicked, this,
        [this] { kit::Navigator::closeRouteOf(this, std::any(m_item.suffix)); });
}

// An empty rectangle for an unselected row is what tells paintEvent to draw no tick and to give
// the text the full width. In a 300 px wide menu the tick starts at 300 - 16 - 18 = 266, and the
// text ends 12 before it, at 254.
QRectF AuthEmailSuffixRow::checkBox() const
{
    if (!m_item.selected) {
        return {};
    }
    const int side = m_compact ? kSheetCheck : kMenuCheck;
    return {static_cast<double>(width() - kRowPadding - side), (height() - side) / 2.0,
        static_cast<double>(side), static_cast<double>(side)};
}

QSize AuthEmailSuffixRow::sizeHint() const
{
    const kit::TextStyle style = m_listener->theme().text[kit::TextRole::bodyLarge];
    // Rounded up so that the last glyph fits. A text of 120.3 px counts as 121, which makes a
    // selected menu row 32 + 121 + 12 + 18 = 183 px wide and an unselected one 153.
    const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(text())));
    const int check = m_item.selected ? kCheckGap + (m_compact ? kSheetCheck : kMenuCheck) : 0;
    return {2 * kRowPadding + textWidth + check, kHeight};
}

void AuthEmailSuffixRow::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tint and the primary colour mark the selected row in the sheet; in the menu the tick
    // alone marks it.
    const bool highlighted = m_compact && m_item.selected;
    if (highlighted) {
        painter.fillRect(rect(), kit::withOpacity(theme.color(colour::Role::primary), 0.12));
    }
    // A press outranks hovering: the layer is 0.1 strong while the row is down and 0.08 when the
    // pointer merely rests on it.
    if (m_hovered || isDown()) {
        QPainterPath shape;
        shape.addRect(QRectF(rect()));
        kit::paintStateLayer(painter, shape, theme.color(colour::Role::onSurface), isDown() ? 0.1 : 0.08);
    }
    const QColor ink
        = highlighted ? theme.color(colour::Role::primary) : theme.color(colour::Role::onSurface);
    const QRectF check = checkBox();
    const double textRight = check.isEmpty() ? width() - kRowPadding : check.left() - kCheckGap;
    // The lower bound of 0 keeps the text box from getting a negative width in a very narrow row.
    kit::paintTextLine(painter, QRectF(kRowPadding, 0, std::max(0.0, textRight - kRowPadding), height()),
        theme.text[kit::TextRole::bodyLarge], text(), ink);
    if (!check.isEmpty()) {
        kit::paintIcon(painter, check, QStringLiteral("check"), ink);
    }
    if (hasFocus()) {
        kit::paintFocusRing(painter, rect(), 4, theme.color(colour::Role::primary));
    }
}

void AuthEmailSuffixRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AuthEmailSuffixRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

AuthEmailSuffixMenuRoute::AuthEmailSuffixMenuRoute(QWidget *content, QWidget *label)
    : OverlayRoute(kit::RouteKind::popup, content, suffixMenuOptions(), kOpen, kClose)
    , m_label(label)
{
}

QRect AuthEmailSuffixMenuRoute::placeContent(const QRect &area) const
{
    // The menu keeps the size openMenu gave it unless the area is smaller. The label's position is
    // mapped into the navigator, so the area has to be in the navigator's coordinates too.
    const QSize size = content()->size().boundedTo(area.size());
    QPoint at(area.left(), area.top());
    if (m_label && navigator() != nullptr) {
        // Below the label, 8 lower, its left edge with the label's, kept inside the area.
        at = m_label->mapTo(navigator(), QPoint(0, m_label->height() + AuthEmailSuffixSelector::kMenuGap));
    }
    // QRect::right() is left + width - 1, hence the + 1. In an area 400 wide starting at 0, a 200
    // px menu whose label begins at 250 moves left to 200. The inner max keeps the bounds in the
    // order std::clamp requires.
    const int x = std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    // With too little room below, the menu moves up and may cover the label.
    const int y = std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

double AuthEmailSuffixMenuRoute::shownAt(double t) const
{
    // The same t gives different values by direction: at 0.5 an opening menu is at 0.875 and a
    // closing one at 0.125.
    const bool closing = status() == kit::RouteStatus::reverse;
    return QEasingCurve(closing ? QEasingCurve::InCubic : QEasingCurve::OutCubic).valueForProgress(t);
}

void AuthEmailSuffixMenuRoute::paintContent(
    QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const
{
    const double shown = shownAt(t);
    // The menu fades in as it unrolls from its top edge.
    painter.save();
    // One value drives both height and opacity: a 200 px menu opening at t = 0.5 shows its top 175
    // px at 0.875 opacity. The clip is set between save and restore so it does not reach what is
    // painted afterwards.
    painter.setClipRect(QRectF(box.topLeft(), QSizeF(box.width(), box.height() * std::max(shown, 0.0))));
    kit::paintSnapshot(painter, picture, box.topLeft(), std::clamp(shown, 0.0, 1.0));
    painter.restore();
}

AuthEmailSuffixSelector::AuthEmailSuffixSelector(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("authEmailSuffixSelector"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_listener = new kit::ThemeListener(this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
    // Stays disabled until setSuffixes brings a list that is not empty.
    setEnabled(false);
    rebuildItems();
}

void AuthEmailSuffixSelector::setSuffixes(const QStringList &suffixes, const std::optional<QString> &selected)
{
    // Equal input leaves the items as they are, so repeated calls cost no rebuild. A selection
    // that is missing from the list is accepted: the button shows it and no row is ticked.
    if (suffixes == m_suffixes && selected == m_selected) {
        return;
    }
    m_suffixes = suffixes;
    m_selected = selected;
    setEnabled(!m_suffixes.isEmpty());
    setAccessibleName(QStringLiteral("@") + m_selected.value_or(QString()));
    rebuildItems();
    updateGeometry();
    update();
}

void AuthEmailSuffixSelector::setMaxWidth(int width)
{
    // The stored limit caps sizeHint, while the widget's maximum stops a layout from stretching
    // the button past it.
    m_maxWidth = width;
    setMaximumWidth(width);
    updateGeometry();
}

void AuthEmailSuffixSelector::followRowWidth(QWidget *row, double share)
{
    // The previous row is released first, or its resizes would keep arriving here. Passing null
    // ends the following and leaves the last maximum width in force.
    if (m_row) {
        m_row->removeEventFilter(this);
    }
    m_row = row;
    m_rowShare = share;
    if (row != nullptr) {
        row->installEventFilter(this);
        // A row not laid out yet has no width and would squeeze the button to 0; its first resize
        // sets the limit instead. A 400 px row with a share of 0.4 gives 160.
        if (row->width() > 0) {
            setMaxWidth(static_cast<int>(row->width() * share));
        }
    }
}

bool AuthEmailSuffixSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_row && event->type() == QEvent::Resize) {
        setMaxWidth(static_cast<int>(m_row->width() * m_rowShare));
    }
    // The event is observed, not consumed, so the row still handles its own resize.
    return QAbstractButton::eventFilter(watched, event);
}

void AuthEmailSuffixSelector::rebuildItems()
{
    // Counts each rebuild, including the one from the constructor.
    ++m_builds;
    m_items.clear();
    for (const QString &suffix : std::as_const(m_suffixes)) {
        // An empty selection equals no suffix, so no item is then selected.
        m_items.append(SuffixMenuItem {suffix, m_selected == suffix});
    }
}

// The result has no parent, so the caller must put it into a surface. It must remain a
// QScrollArea, because openMenu casts it back to reach the rows. The column's margins are part of
// the rows' size hint, from which openMenu sizes the menu and the sheet.
QWidget *AuthEmailSuffixSelector::buildList(bool compact)
{
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("authEmailSuffixRows"));
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, compact ? 0 : kMenuPadding, 0, compact ? 12 : kMenuPadding);
    column->setSpacing(0);
    for (const SuffixMenuItem &item : std::as_const(m_items)) {
        column->addWidget(new AuthEmailSuffixRow(item, compact, rows));
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new kit::CommonScrollBar(Qt::Vertical));
    scroll->setWidget(rows);
    // The menu's or sheet's surface shows through; setting the widget turned its fill on.
    rows->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    return scroll;
}

void AuthEmailSuffixSelector::openMenu()
{
    if (m_suffixes.isEmpty()) {
        return;
    }
    // The keyboard leaves the field first, so the list is not hidden under an input panel.
    if (QWidget *focused = QApplication::focusWidget(); focused != nullptr && m_compact) {
        focused->clearFocus();
    }
    kit::Navigator *navigator = kit::Navigator::forPresenter(this, "AuthEmailSuffixSelector");
    // Checked before any widget is built, since parentless widgets would otherwise be left without
    // an owner.
    if (navigator == nullptr) {
        return;
    }
    auto *list = static_cast<QScrollArea *>(buildList(m_compact));
    const QWidget *rows = list->widget();
    if (m_compact) {
        // Narrow windows pick from a sheet along the bottom edge, the list scrolling past 55 %.
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("authEmailSuffixSheetBody"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new SheetDragHandle(body));
        list->setObjectName(QStringLiteral("authEmailSuffixSheetList"));
        list->setMaximumHeight(static_cast<int>(navigator->height() * kSheetListShare));
        // A scroll area's own hint is capped by Qt, so the minimum makes the list open at the
        // height of its rows. Under a maximum of 440, rows of 300 give 300, and rows of 600 give
        // 440 and scroll.
        list->setMinimumHeight(std::min(rows->sizeHint().height(), list->maximumHeight()));
        column->addWidget(list);
        auto *sheet = new PanelModalSheetSurface(
            body, PanelModalSheetSurface::Options {0.9, false, QMargins(0, 0, 0, 0), std::nullopt});
        sheet->setObjectName(QStringLiteral("authEmailSuffixSheet"));
        // The click handler does not wait for the choice; the detached task carries on, holding
        // the selector through a guarded pointer.
        async::detach(pickFrom(this, navigator, std::make_unique<PanelBottomSheetRoute>(sheet)));
        return;
    }
    auto *menu = new SuffixMenuSurface;
    menu->setObjectName(QStringLiteral("authEmailSuffixMenu"));
    auto *frame = new QVBoxLayout(menu);
    frame->setContentsMargins(0, 0, 0, 0);
    list->setObjectName(QStringLiteral("authEmailSuffixMenuList"));
    frame->addWidget(list);
    const QSize hint = rows->sizeHint();
    // A list taller than the menu shows its bar beside the rows, not over their ends.
    const int bar = hint.height() > kMenuMaxHeight ? kit::CommonScrollBar::kThickness : 0;
    // The size has to be set before the route is pushed, because placeContent reads it from the
    // content.
    menu->setFixedSize(std::clamp(hint.width() + bar, kMenuMinWidth, kMenuMaxWidth),
        std::min(hint.height(), kMenuMaxHeight));
    async::detach(pickFrom(this, navigator, std::make_unique<AuthEmailSuffixMenuRoute>(menu, this)));
}

QSize AuthEmailSuffixSelector::sizeHint() const
{
    const kit::Theme &theme = m_listener->theme();
    const kit::TextStyle style = theme.text.bodyMedium().toBold();
    const QString label = QStringLiteral("@") + m_selected.value_or(QString());
    // Beyond the text come 4 px on the left, the 20 px arrow and 12 px of gaps. A label of 90.6 px
    // gives 126; paintEvent then leaves the text 126 - 8 - 24 = 94, which absorbs the fraction
    // dropped here.
    const int width = static_cast<int>(QFontMetricsF(style.font()).horizontalAdvance(label)) + 4 + 20 + 12;
    return {std::min(width, m_maxWidth), 40};
}

void AuthEmailSuffixSelector::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = theme.color(colour::Role::onSurface);
    if (!isEnabled()) {
        colour = kit::withOpacity(colour, 0.38);
    }
    const kit::TextStyle style = theme.text.bodyMedium().toBold();
    const QRectF box = rect().adjusted(4, 0, -4, 0);
    // The 24 px kept free on the right hold the 20 px arrow and a 4 px gap, so a long suffix does
    // not run under the arrow.
    kit::paintTextLine(painter, box.adjusted(0, 0, -24, 0), style,
        QStringLiteral("@") + m_selected.value_or(QString()), colour);
    kit::paintIcon(painter, QRectF(box.right() - 20, box.center().y() - 10, 20, 20),
        QStringLiteral("arrow_drop_down"), colour);
    if (hasFocus()) {
        kit::paintFocusRing(painter, rect(), 8, theme.color(colour::Role::primary));
    }
}

} // namespace vantrel::ui::panel
