/*
 * Shows the plans on offer in a grid that adapts to the width, filtered by category, and opens the
 * purchase sheet for a plan the user picks or for a pending renew or reset request. The shop state
 * drives the page: a change runs render(), which picks one of four stacked views and gives the
 * grid cards reused by plan id, and then handlePending() looks at both requests again. A request
 * can come before the plans do, so it waits until a list or an error settles it and is then
 * carried out from a zero timer.
 */
#include "ui/panel/commerce/ShopPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/PurchaseAmounts.h"
#include "panel/state/ShopNotifier.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/painted/CommonTabBar.h"
#include "ui/panel/commerce/CommerceParts.h"
#include "ui/panel/commerce/PlanCard.h"
#include "ui/panel/commerce/PurchaseSheet.h"
#include "ui/panel/common/PanelLayout.h"
#include "ui/panel/common/PanelSnackBar.h"

#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel::ui::panel {

using vantrel::panel::Plan;
using vantrel::panel::ShopState;

namespace {

// Keeps a sideways-scrolling row exactly as tall as its content, in the live theme and text size.
class HeightFollower final : public QObject {
public:
    // The content must already sit in the area, whose child this object becomes, so that both
    // pointers stay valid while the filter is installed. The first fit() sets the height at once
    // instead of waiting for a layout event.
    HeightFollower(QScrollArea *area, QWidget *content)
        : QObject(area)
        , m_area(area)
        , m_content(content)
    {
        content->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt posts LayoutRequest to a widget when its layout has been invalidated, for instance by
        // longer labels. The filter only observes: returning false lets the content handle the
        // event as usual.
        if (watched == m_content && event->type() == QEvent::LayoutRequest) {
            fit();
        }
        return false;
    }

private:
    void fit() { m_area->setFixedHeight(m_content->sizeHint().height()); }

    QScrollArea *m_area;
    QWidget *m_content;
};

// The shop keeps its failure as plain text, while the formatter takes an exception, so the text is
// wrapped in one without being thrown. Gives an empty string when there is no error, because the
// language binding may ask at any time.
QString shopErrorText(const i18n::AppLocalizations &texts, const ShopState &shop)
{
    return shop.error ? vantrel::panel::formatPanelError(
               texts, std::make_exception_ptr(std::runtime_error(shop.error->toStdString())))
                      : QString();
}

} // namespace

// Decides by which prices the plan carries. The categories overlap: a plan with both a month price
// and a one-time price appears under both, and one with neither a recurring nor a one-time price
// appears under `all` alone.
bool planInCategory(const Plan &plan, PlanCategory category)
{
    switch (category) {
    case PlanCategory::all:
        return true;
    case PlanCategory::cyclical:
        return plan.monthPrice || plan.quarterPrice || plan.halfYearPrice || plan.yearPrice
            || plan.twoYearPrice || plan.threeYearPrice;
    case PlanCategory::oneTime:
        return plan.onetimePrice.has_value();
    }
    // Reached only by a value outside the enumerators; such a category filters nothing out.
    return true;
}

PlanGrid::PlanGrid(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QGridLayout(this))
{
    m_layout->setSpacing(kGap);
    m_layout->setAlignment(Qt::AlignTop);
}

// Must agree with the side margins set in relayout(). For a grid 200 wider than kMaxWidth, each
// side there is 100 + kGap, which leaves kMaxWidth - 2 * kGap, the same as here.
double PlanGrid::availableWidthFor(int gridWidth)
{
    return std::min(gridWidth, kMaxWidth) - 2.0 * kGap;
}

int PlanGrid::rowCount() const
{
    // Rounds up so that a part-filled last row counts: 7 cards in 3 columns give (7 + 2) / 3 = 3
    // rows. Zero columns are answered first, as they would divide by zero.
    return m_columns == 0 ? 0 : static_cast<int>((m_cards.size() + m_columns - 1) / m_columns);
}

// Takes the full new list in display order. Cards also present in the old list are kept as they
// are; the others are destroyed, so callers must not hold on to a card they leave out.
void PlanGrid::setCards(QList<PlanCard *> cards)
{
    for (PlanCard *card : std::as_const(m_cards)) {
        m_layout->removeWidget(card);
        if (!cards.contains(card)) {
            // Deletion waits for the event loop, so the card is hidden as well; otherwise it could
            // still be painted outside the layout until then.
            card->deleteLater();
            card->hide();
        }
    }
    m_cards = std::move(cards);
    for (PlanCard *card : std::as_const(m_cards)) {
        card->setParent(this);
        card->show();
    }
    // Forced, because the cards may have changed while the column count stayed the same, and the
    // unforced call would then place nothing.
    relayout(true);
}

void PlanGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout(false);
}

void PlanGrid::relayout(bool force)
{
    // Beyond kMaxWidth the surplus is split between both sides, which keeps the grid centred. This
    // runs before the early return below, since the margins change with the width even when the
    // column count does not.
    const int side = std::max(0, (width() - kMaxWidth) / 2) + kGap;
    m_layout->setContentsMargins(side, kGap, side, kGap);
    const int columns = planGridColumnCount(availableWidthFor(width()));
    if (!force && columns == m_columns) {
        return;
    }
    // Runs to the larger of the old and new counts so that dropped columns lose their stretch.
    // Going from 3 to 2, column 2 is set back to 0; left at 1 it would go on claiming a share of
    // the width while empty.
    for (int column = 0; column < std::max(columns, m_columns); ++column) {
        m_layout->setColumnStretch(column, column < columns ? 1 : 0);
        m_layout->setColumnMinimumWidth(column, 0);
    }
    m_columns = columns;
    for (PlanCard *card : std::as_const(m_cards)) {
        m_layout->removeWidget(card);
    }
    for (int index = 0; index < m_cards.size(); ++index) {
        // Fills row by row: with 3 columns, index 4 lands in row 1, column 1. Placing a card needs
        // a column count of at least 1.
        m_layout->addWidget(m_cards[index], index / columns, index % columns, Qt::AlignTop);
    }
}

// An empty opener means the regular purchase sheet is used. The widgets are all built before the
// subscriptions, because the listeners reach render() and handlePending(), which use them.
ShopPage::ShopPage(PanelScreenContext context, QWidget *parent, PurchaseOpener opener)
    : QWidget(parent)
    , m_context(context)
    , m_opener(std::move(opener))
    , m_barStrip(new QScrollArea)
    , m_stack(new QStackedWidget)
    , m_errorText(new PanelLabel(kit::TextRole::bodyMedium, colour::Role::error))
    , m_scroll(new QScrollArea)
    , m_grid(new PlanGrid)
{
    setObjectName(QStringLiteral("page-shop"));
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The categories keep their natural width, centred in a row at least as wide as the page
    // less its margins; a narrower page (or longer labels) scrolls the row sideways rather than
    // cutting a label.
    auto *stripRow = new QWidget;
    stripRow->setAutoFillBackground(false);
    auto *strip = new QHBoxLayout(stripRow);
    strip->setContentsMargins(16, 8, 16, 0);
    kit::TabBarLook look;
    look.barRadius = 20;
    look.thumbRadius = 18;
    look.insets = QMargins(3, 3, 3, 3);
    // One icon per category, in the same order as the values handed to the bar below.
    look.segmentIcons
        = {QStringLiteral("all_inclusive"), QStringLiteral("sync"), QStringLiteral("calendar_today")};
    look.selectedIconSize = 18;
    look.selectedWeight = 700;
    const auto paintLook = [](kit::TabBarLook &target, const kit::Theme &theme) {
        // The chosen category sits on the primary fill, its label and icon on-primary.
        target.thumbColor = theme.color(colour::Role::primary);
        target.selectedLabelColor = theme.color(colour::Role::onPrimary);
    };
    // The bar's row has no parent yet, so the theme is read from the page's parent, or from the
    // page itself when it has none.
    paintLook(look, kit::themeOf(parent != nullptr ? parent : this));
    m_bar = new kit::CommonTabBar<PlanCategory>(
        {{PlanCategory::all, texts.labelAll()}, {PlanCategory::cyclical, texts.labelCyclical()},
            {PlanCategory::oneTime, texts.labelOneTime()}},
        PlanCategory::all, [this](const PlanCategory &chosen) { setCategory(chosen); }, look, stripRow);
    // The colours are values in the look, so a theme switch has to hand the bar a new one.
    new kit::ThemeListener(m_bar, [bar = categoryBar(), look, paintLook]() mutable {
        // The lambda owns a copy of the look and overwrites just its two colours, so radii,
        // insets, icons and weight carry over to the new theme.
        paintLook(look, kit::themeOf(bar));
        bar->setLook(look);
    });
    m_bar->setObjectName(QStringLiteral("shop-categories"));
    // The page lives all session: its categories read, and are spoken, in the language of now.
    i18n::bindText(
        m_bar,
        [](const i18n::AppLocalizations &l) -> QString {
            // A binding yields a single string, so the three labels are joined for it. The
            // receiver ignores that string and reads the labels anew, in the order of the bar's
            // segments.
            return l.labelAll() + l.labelCyclical() + l.labelOneTime();
        },
        [bar = categoryBar()](const QString &) {
            const i18n::AppLocalizations &l = i18n::appLocalizations();
            bar->setLabels({l.labelAll(), l.labelCyclical(), l.labelOneTime()});
        });
    m_bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    strip->addStretch();
    strip->addWidget(m_bar);
    strip->addStretch();
    m_barStrip->setObjectName(QStringLiteral("shop-category-strip"));
    m_barStrip->setFrameShape(QFrame::NoFrame);
    // Lets the row grow to the viewport's width, which gives the stretches on both sides of the
    // bar room to centre it; the row does not shrink below its minimum, and then it scrolls.
    m_barStrip->setWidgetResizable(true);
    m_barStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_barStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_barStrip->viewport()->setAutoFillBackground(false);
    m_barStrip->setWidget(stripRow);
    m_barStrip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::applyBaseScrollBehavior(m_barStrip);
    // The row's height follows its content as the text size and the theme change.
    new HeightFollower(m_barStrip, stripRow);
    column->addWidget(m_barStrip);

    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new kit::CircularProgress(loading), 0, Qt::AlignCenter);
    // The order of insertion is a contract: 0 loading, 1 error, 2 grid, 3 empty. render() selects
    // by these numbers and shownState() names them, so a view added in between means changing
    // both.
    m_stack->addWidget(loading);

    auto *error = new QWidget;
    auto *errorLayout = new QVBoxLayout(error);
    errorLayout->addStretch();
    errorLayout->addWidget(new CommerceIcon(QStringLiteral("error_outline"), colour::Role::error, 48, error),
        0, Qt::AlignHCenter);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setObjectName(QStringLiteral("shop-error"));
    // The panel's failure is put in words of the language in force, now and after a switch.
    i18n::bindText(m_errorText,
        [this](const i18n::AppLocalizations &all) { return shopErrorText(all, m_context.shop.state()); });
    errorLayout->addWidget(m_errorText);
    auto *retry = new kit::Button(kit::ButtonKind::filled, texts.retry(), error);
    retry->setObjectName(QStringLiteral("shop-retry"));
    i18n::bindText(retry, [](const i18n::AppLocalizations &all) { return all.retry(); });
    // Nothing waits for the fetch here; its outcome comes back through the shop listener, which
    // redraws the page.
    connect(retry, &QAbstractButton::clicked, this, [this] { async::detach(m_context.shop.fetchPlans()); });
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    m_stack->addWidget(error);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new kit::CommonScrollBar(Qt::Vertical));
    m_scroll->setWidget(m_grid);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns background filling on for the widget it takes.
    m_grid->setAutoFillBackground(false);
    // The grid keeps the bar it was given and is dragged once it outgrows the page.
    kit::applyBaseScrollBehavior(m_scroll, {.ownBar = true});
    m_stack->addWidget(m_scroll);

    auto *empty = new PanelLabel(kit::TextRole::bodyLarge, colour::Role::onSurfaceVariant);
    empty->setAlignment(Qt::AlignCenter);
    i18n::bindText(empty, [](const i18n::AppLocalizations &all) { return all.noAvailablePlans(); });
    m_stack->addWidget(empty);
    column->addWidget(m_stack, 1);

    auto *refresh = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("refresh"), QString());
    refresh->setObjectName(QStringLiteral("shop-refresh"));
    i18n::bindText(
        refresh, [](const i18n::AppLocalizations &all) { return all.reload(); },
        [refresh](const QString &name) {
            refresh->setAccessibleName(name);
            refresh->setToolTip(name);
        });
    connect(refresh, &QAbstractButton::clicked, this, [this] { async::detach(m_context.shop.fetchPlans()); });
    kit::ScaffoldProps props;
    props.body = body;
    props.title = texts.shop();
    props.actions = {refresh};
    m_scaffold = new kit::CommonScaffold(std::move(props), m_context.clock, this);
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &all) { return all.shop(); },
        [scaffold = m_scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);

    m_subscriptions.append(m_context.shop.listen(
        this,
        [this](const ShopState *, const ShopState &shop) {
            render();
            handlePending(PendingAction::renew, m_context.pendingRenewPlanId.state(), shop);
            handlePending(PendingAction::reset, m_context.pendingResetPlanId.state(), shop);
        },
        state::Delivery::OnChange));
    m_subscriptions.append(m_context.pendingRenewPlanId.listen(
        this,
        [this](const std::optional<qint64> *, const std::optional<qint64> &id) {
            handlePending(PendingAction::renew, id, m_context.shop.state());
        },
        state::Delivery::Immediate));
    m_subscriptions.append(m_context.pendingResetPlanId.listen(
        this,
        [this](const std::optional<qint64> *, const std::optional<qint64> &id) {
            handlePending(PendingAction::reset, id, m_context.shop.state());
        },
        state::Delivery::Immediate));
    // The shop listener asks for changes only, so the state already at hand is drawn here.
    render();
    // Every opening of the page loads the plans again, after its first frame.
    QTimer::singleShot(0, this, [this] { async::detach(m_context.shop.fetchPlans()); });
}

ShopPage::~ShopPage() = default;

// The cast is unchecked and relies on the constructor having stored a tab bar in m_bar, so this
// must not be called before that assignment.
kit::SegmentedBar *ShopPage::categoryBar() const
{
    return static_cast<kit::SegmentedBar *>(m_bar);
}

// Called by the bar's own callback, and usable from code too, which is why the bar is told the
// value as well. Only the filter changes; no plans are fetched.
void ShopPage::setCategory(PlanCategory category)
{
    m_category = category;
    static_cast<kit::CommonTabBar<PlanCategory> *>(m_bar)->setSelectedValue(category);
    render();
}

QString ShopPage::shownState() const
{
    static const char *const kStates[] = {"loading", "error", "grid", "empty"};
    return QString::fromLatin1(kStates[m_stack->currentIndex()]);
}

// Checks in order of precedence: loading hides an earlier error, and an error hides plans still in
// the list. The early returns leave the grid's cards alone, so a reload that brings equal plans
// shows the same cards again without rebuilding.
void ShopPage::render()
{
    const ShopState &shop = m_context.shop.state();
    // Judged on the unfiltered list: when only the chosen category is empty, the bar stays visible
    // so the user can switch to another.
    m_barStrip->setVisible(!shop.isLoading && !shop.error && !shop.plans.isEmpty());
    if (shop.isLoading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (shop.error) {
        m_errorText->setText(shopErrorText(i18n::appLocalizations(), shop));
        m_stack->setCurrentIndex(1);
        return;
    }
    QList<Plan> plans;
    std::copy_if(shop.plans.begin(), shop.plans.end(), std::back_inserter(plans),
        [this](const Plan &plan) { return planInCategory(plan, m_category); });
    if (plans.isEmpty()) {
        m_stack->setCurrentIndex(3);
        return;
    }
    if (plans != m_shownPlans || m_shownCategory != m_category) {
        // Cards are kept by plan id, so an unchanged plan keeps its laid-out card.
        QList<PlanCard *> cards;
        const QList<PlanCard *> old = m_grid->cards();
        for (const Plan &plan : std::as_const(plans)) {
            const auto found = std::find_if(
                old.begin(), old.end(), [&plan](const PlanCard *card) { return card->plan().id == plan.id; });
            PlanCard *card = nullptr;
            if (found != old.end()) {
                card = *found;
                if (card->plan() != plan) {
                    card->setPlan(plan);
                }
            } else {
                const qint64 id = plan.id;
                // Made inside the grid, so it is built once in the window's theme rather than
                // in the fallback one and again when the grid takes it.
                card = new PlanCard(
                    m_context.urlOpener, plan,
                    [this, id] {
                        // Looks the plan up by id at the click, so the purchase starts from the
                        // current data and not from what the card was built with. If the plan has
                        // since gone, the click does nothing.
                        for (const Plan &known : m_context.shop.state().plans) {
                            if (known.id == id) {
                                showPurchaseDialog(known);
                                return;
                            }
                        }
                    },
                    m_grid);
            }
            cards.append(card);
        }
        m_grid->setCards(cards);
        m_shownPlans = plans;
        m_shownCategory = m_category;
    }
    m_stack->setCurrentIndex(2);
}

void ShopPage::showPurchaseDialog(const Plan &plan, std::optional<QString> preferredPeriod)
{
    if (m_opener) {
        m_opener(this, plan, std::move(preferredPeriod));
        return;
    }
    PurchaseSheet::open(m_context, this, plan, std::move(preferredPeriod));
}

vantrel::panel::PendingPlanIdNotifier &ShopPage::pendingOf(PendingAction action)
{
    return action == PendingAction::renew ? m_context.pendingRenewPlanId : m_context.pendingResetPlanId;
}

std::optional<qint64> &ShopPage::queuedOf(PendingAction action)
{
    return action == PendingAction::renew ? m_queuedRenew : m_queuedReset;
}

// Called from both sides, when the request changes and when the shop does, so whichever comes last
// completes the pair. The queued id marks a request whose timer is already set and keeps repeated
// shop changes from opening a second sheet.
void ShopPage::handlePending(PendingAction action, std::optional<qint64> pendingId, const ShopState &shop)
{
    if (!pendingId) {
        queuedOf(action).reset();
        return;
    }
    if (shop.isLoading || queuedOf(action) == pendingId) {
        return;
    }
    std::optional<Plan> plan;
    for (const Plan &known : shop.plans) {
        if (known.id == *pendingId) {
            plan = known;
            break;
        }
    }
    const bool missingFromKnownList = !plan && !shop.plans.isEmpty();
    // An empty list without an error settles nothing, so the request is left pending for a later
    // shop change. With an error it goes on, and the timer then clears the request without a sheet
    // or message.
    if (!plan && shop.plans.isEmpty() && !shop.error) {
        return;
    }
    // The plan found is copied into the timer's lambda, since the shop may replace its list before
    // the timer fires.
    queuedOf(action) = pendingId;
    const qint64 id = *pendingId;
    // After the current frame, so that both listeners that react to one change see the queue.
    QTimer::singleShot(0, this, [this, action, id, plan, missingFromKnownList] {
        std::optional<qint64> &queued = queuedOf(action);
        // The request may have changed in the meantime. If 7 is followed by 9 before the first
        // timer fires, that timer sees 9, leaves the queued 9 alone and returns; the second timer
        // then handles 9.
        if (pendingOf(action).state() != id) {
            if (queued == id) {
                queued.reset();
            }
            return;
        }
        // Cleared before anything is shown, so a shop change while the sheet is open does not find
        // the request again.
        pendingOf(action).set(std::nullopt);
        if (queued == id) {
            queued.reset();
        }
        if (plan) {
            // A reset opens with the reset period preselected; a renewal leaves the choice of
            // period to the sheet.
            showPurchaseDialog(*plan,
                action == PendingAction::reset ? std::optional(vantrel::panel::kResetPricePeriod)
                                               : std::nullopt);
        } else if (missingFromKnownList) {
            PanelSnackBarOptions options;
            options.tone = PanelSnackBarTone::error;
            const kit::Theme &theme = kit::themeOf(this);
            options.backgroundColor = theme.color(colour::Role::error);
            options.foregroundColor = theme.color(colour::Role::onError);
            showPanelSnackBar(m_context.snackBars, i18n::appLocalizations().planCannotBeRenewed(), options);
        }
    });
}

} // namespace vantrel::ui::panel
