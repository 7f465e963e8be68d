/*
 * Builds the profiles page and keeps its card grid in step with the profiles view-state. A state
 * change only schedules a rebuild; the queued rebuild reads the latest value, reuses cards by
 * profile id, and refills the grid when the sequence of cards differs. The same pass switches
 * between the empty notice and the list, and adds or removes the sync and sort buttons. Clicks
 * start detached coroutines, which work from references or copies taken before their first wait,
 * so they do not need the page afterwards.
 */
#include "ui/profiles/ProfilesView.h"

#include "async/UncaughtError.h"
#include "i18n/Localization.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/painted/Grid.h"
#include "ui/kit/states/NullStatus.h"
#include "ui/profiles/AddProfileView.h"
#include "ui/profiles/ProfileItem.h"
#include "ui/profiles/ProfileSync.h"
#include "ui/profiles/ReorderableProfilesSheet.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel::ui::profiles {

namespace {

constexpr double kGridSpacing = 14;
// Room under the last row for the floating add button.
constexpr int kBottomPadding = 88;
constexpr int kSortIconSize = 26;

} // namespace

ProfilesView::ProfilesView(ProfilesContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_state(m_context.layout.profilesSelectorStateProvider())
    , m_stack(new QStackedWidget)
    , m_listener(new kit::ThemeListener(this, [this] { applySpacing(); }))
{
    // m_state is built from m_context, not from the parameter, which has been moved from by then;
    // this relies on m_context being declared first.
    setObjectName(QStringLiteral("page-profiles"));
    m_empty = new kit::NullStatus(QString(), kit::EmptyIllustration::profile);
    i18n::bindText(
        m_empty, [](const i18n::AppLocalizations &l) { return l.nullProfileDesc(); },
        [this](const QString &text) { m_empty->setLabel(text); });

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("profiles"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid lays out tiles only; the padding is the outer column's.
    auto *padded = new QWidget;
    auto *column = new QVBoxLayout(padded);
    column->setContentsMargins(16, 16, 16, kBottomPadding);
    m_content = new QWidget;
    // One column and unscaled gaps are only starting values; applySpacing and rebuild at the end
    // of the constructor set the real ones.
    m_grid = new kit::Grid(m_content, 1, kGridSpacing, kGridSpacing);
    column->addWidget(m_content);
    // The stretch takes the spare height, so a few cards stay at the top instead of spreading over
    // the page.
    column->addStretch(1);
    m_scroll->setWidget(padded);
    // Taking the widget turns its fill on, in the platform's light window
    // colour; the scaffold's surface should show through in either theme.
    padded->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(m_scroll);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_scroll);

    m_fab = new kit::Fab(QStringLiteral("add"), i18n::appLocalizations().add());
    i18n::bindText(
        m_fab, [](const i18n::AppLocalizations &l) { return l.add(); },
        [fab = m_fab](const QString &name) { fab->setAccessibleName(name); });
    connect(m_fab, &QAbstractButton::clicked, this, [this] { async::detach(showAddProfile()); });

    kit::ScaffoldProps props;
    props.body = m_stack;
    props.floatingActionButton = m_fab;
    m_scaffold = new kit::CommonScaffold(std::move(props), m_context.clock);
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &l) { return l.profiles(); },
        [this](const QString &title) { m_scaffold->setTitle(title); });
    // The action buttons get their texts once, when created. Clearing m_actionsFor makes the next
    // rebuildActions run in full, so they are made again in the new language.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] {
        m_actionsFor.reset();
        rebuildActions(!m_ordered.isEmpty());
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // The values passed in are ignored, because rebuild reads the state itself when it runs.
    m_subscription = m_state->listen(
        this, [this](const viewstate::ProfilesSelectorState *, const viewstate::ProfilesSelectorState &) {
            scheduleRebuild();
        });
    applySpacing();
    rebuild();
}

ProfilesView::~ProfilesView() = default;

void ProfilesView::applySpacing()
{
    const double spacing = m_listener->theme().ap(kGridSpacing);
    m_grid->setMainAxisSpacing(spacing);
    m_grid->setCrossAxisSpacing(spacing);
}

void ProfilesView::scheduleRebuild()
{
    // Several changes before the event loop runs again share one rebuild: three calls in a row
    // queue a single one. With this as the context object, a queued call is dropped if the page is
    // destroyed first.
    if (m_rebuildPending) {
        return;
    }
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void ProfilesView::rebuild()
{
    // Cleared before the state is read, so a change arriving during the rebuild queues another
    // one.
    m_rebuildPending = false;
    const viewstate::ProfilesSelectorState state = m_state->value();
    const bool hasProfiles = !state.profiles.isEmpty();
    rebuildActions(hasProfiles);
    m_stack->setCurrentWidget(hasProfiles ? static_cast<QWidget *>(m_scroll) : m_empty);

    // Cards are kept by id, so a change of one profile repaints one card
    // and the grid keeps its scroll place.
    QHash<QString, ProfileItem *> kept;
    QList<ProfileItem *> ordered;
    ordered.reserve(state.profiles.size());
    // The cards store this callback; the guarded pointer makes it do nothing once the page is
    // gone.
    QPointer<ProfilesView> self(this);
    auto onChanged = [self](const QString &id) {
        if (!self.isNull()) {
            self->m_context.globalState.root().configStates().currentProfileIdProvider().set(id);
        }
    };
    for (const model::Profile &profile : state.profiles) {
        // Taking a card out of m_items leaves only cards without a profile behind. With cards a
        // and b and a new list of b and c, b is reused, c is created, and a remains for the
        // removal loop.
        ProfileItem *card = m_items.take(profile.id);
        if (card == nullptr) {
            card = new ProfileItem(m_context, profile, state.currentProfileId, onChanged, m_content);
        } else {
            card->setProfile(profile, state.currentProfileId);
        }
        kept.insert(profile.id, card);
        ordered.append(card);
    }
    for (ProfileItem *gone : std::as_const(m_items)) {
        // Hidden at once, but destroyed only when control returns to the event loop, so a card
        // whose own call led here stays valid until that call ends.
        gone->hide();
        gone->deleteLater();
    }
    m_items = std::move(kept);
    // Compares card pointers, and has to come before m_ordered is replaced. A removed card makes
    // the lists differ, so the grid also lets go of it below.
    const bool sameOrder = ordered == m_ordered;
    m_ordered = std::move(ordered);
    // At least one column is kept, even when the state gives 0.
    m_grid->setCrossAxisCount(std::max(1, state.columns));
    if (!sameOrder) {
        // takeAt hands over the layout item, which must be deleted here; the card itself lives on
        // and may be added again.
        while (QLayoutItem *item = m_grid->takeAt(0)) {
            delete item;
        }
        for (ProfileItem *card : std::as_const(m_ordered)) {
            m_grid->addItem(kit::GridItem {card, 1, std::nullopt});
            // A child created after its parent became visible stays hidden until it is shown.
            card->show();
        }
    }
    // Needed even when the order is unchanged, since a card's new content can alter its size.
    m_grid->invalidate();
}

void ProfilesView::rebuildActions(bool hasProfiles)
{
    // An empty optional equals neither true nor false, so the first call and the one after a
    // language change always go on. Otherwise the buttons are kept while the list merely changes
    // length.
    if (m_actionsFor == hasProfiles) {
        return;
    }
    m_actionsFor = hasProfiles;
    // Reset first, so that the getters return null when the list is empty.
    m_sync = nullptr;
    m_sort = nullptr;
    if (!hasProfiles) {
        m_scaffold->setActions({});
        return;
    }
    const auto &l = i18n::appLocalizations();
    m_sync = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("sync"), l.sync());
    connect(m_sync, &QAbstractButton::clicked, this, [this] { async::detach(updateProfiles()); });
    m_sort = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("sort"), l.profilesSort());
    m_sort->setIconSize(QSize(kSortIconSize, kSortIconSize));
    connect(m_sort, &QAbstractButton::clicked, this, [this] { async::detach(showSort()); });
    m_scaffold->setActions({m_sync, m_sort});
}

QCoro::Task<void> ProfilesView::updateProfiles()
{
    // Only graph objects are touched after the first wait: the run outlives
    // the page when the user leaves it.
    app::AppController &controller = m_context.controller;
    app::GlobalState &state = m_context.globalState;
    auto running = syncAllProfiles(controller);
    const QStringList lines = co_await std::move(running);
    if (!lines.isEmpty()) {
        // Each line already ends in a line break, so joining with nothing still gives one failure
        // per line.
        state.showMessage(i18n::appLocalizations().tip(), lines.join(QString()));
    }
}

QCoro::Task<void> ProfilesView::showSort()
{
    app::AppController *controller = &m_context.controller;
    // The sheet works on a copy of the list as shown now, and the builder captures no pointer to
    // the page.
    const QList<model::Profile> shown = m_state->value().profiles;
    auto sheet = kit::showSheet(this, [controller, shown](kit::SheetType type) -> QWidget * {
        return new ReorderableProfilesSheet(*controller, shown, type);
    });
    co_await std::move(sheet);
}

QCoro::Task<void> ProfilesView::showAddProfile()
{
    kit::Navigator *root = kit::Navigator::rootOf(this);
    // Copied so that the builder holds its own context and does not reach through this.
    ProfilesContext context = m_context;
    auto shown = kit::showExtend(root, [context](kit::SheetType type) -> QWidget * {
        auto *frame = new kit::AdaptiveSheetScaffold(type, new AddProfileView(context), QString());
        i18n::bindText(frame->titleLabel(),
            [](const i18n::AppLocalizations &l) -> QString { return l.add() + l.profile(); });
        return frame;
    });
    co_await std::move(shown);
}

} // namespace vantrel::ui::profiles
