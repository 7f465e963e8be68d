/*
 * Shows the landing proxies as cards and sends edits to the store. The toggle, delete and editor
 * handlers wrap a store call in a Change and hand it to applyStoreMutation(), which takes the
 * returned store as the new m_store and asks for the current profile to be applied. rebuild()
 * replaces the whole content widget from m_loading, m_loadError, m_store and m_busy, so a new
 * value in one of these shows only after a rebuild. Loads wait for the next event loop turn;
 * changes run at once, and m_busy keeps a second one out.
 */
#include "ui/landing/LandingProxyView.h"

#include "app/AppController.h"
#include "app/GlobalState.h"
#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/BaseScaffold.h"
#include "ui/landing/LandingProxyEditorView.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel::ui::landing {

namespace {

constexpr double kManagerWidth = 440;
constexpr double kEditorWidth = 420;

} // namespace

void applyLandingRuntimeConfig(app::GlobalState &globalState)
{
    // Forgotten also when nothing is applied now, so the next start of the
    // proxy sets the core up with the store as it is.
    globalState.setLastSetupState(std::nullopt);
    const std::optional<QString> &current = globalState.config().currentProfileId;
    if (current && !current->isEmpty() && globalState.appController() != nullptr) {
        globalState.appController()->applyProfileDebounce(true);
    }
}

LandingProxyView::LandingProxyView(LandingContext context, QWidget *parent)
    : QWidget(parent)
    , m_globalState(context.globalState)
    , m_access(context.store ? std::move(context.store)
                             : std::make_shared<ServiceStoreAccess>(context.globalState.landingProxies()))
{
    setObjectName(QStringLiteral("landingProxyView"));
    const auto texts = i18n::appLocalizations();
    m_add = new kit::Button(kit::ButtonKind::tonal, texts.add());
    m_add->setObjectName(QStringLiteral("landingAdd"));
    connect(
        m_add, &QAbstractButton::clicked, this, [this] { async::detach(handleOpenEditor(std::nullopt)); });

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_progress = new kit::LinearProgress;
    m_progress->setObjectName(QStringLiteral("landingBusy"));
    m_progress->setVisible(false);
    column->addWidget(m_progress);
    m_contentHost = new QWidget;
    auto *hostLayout = new QVBoxLayout(m_contentHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_contentHost, 1);

    auto *scaffold = new kit::BaseScaffold(texts.landingProxy(), body, QList<QWidget *> {m_add});
    // Only the bar's button is compact; the cards' buttons keep their size.
    kit::CommonMinFilledButtonTheme::apply(m_add);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // rebuild() uses the add button, the progress bar and the content host without null checks, so
    // it comes after all three are made.
    rebuild();
    // The first frame shows the spinner; the store comes on the next turn.
    QTimer::singleShot(0, this, [this] { load(false); });
}

LandingProxyView::~LandingProxyView() = default;

QList<LandingItemCard *> LandingProxyView::cards() const
{
    if (m_content == nullptr) {
        return {};
    }
    // Searched from m_content, not from the view: replaced content lives on until its deferred
    // deletion, and its cards must not be found.
    return m_content->findChildren<LandingItemCard *>();
}

LandingItemCard *LandingProxyView::card(const QString &id) const
{
    for (LandingItemCard *found : cards()) {
        if (found->itemId() == id) {
            return found;
        }
    }
    return nullptr;
}

// Puts the spinner up at once and reads the store a turn later. With the view as the timer's
// context, a load still waiting is dropped when the view is destroyed.
void LandingProxyView::refresh(bool force)
{
    m_loading = true;
    m_loadError.reset();
    rebuild();
    QTimer::singleShot(0, this, [this, force] { load(force); });
}

void LandingProxyView::load(bool force)
{
    try {
        m_store = m_access->loadStore(force);
        m_loadError.reset();
    } catch (...) {
        // The store on screen stays what it was.
        m_loadError = app::errorText(std::current_exception());
    }
    // Cleared on success and failure alike, or the spinner would stay.
    m_loading = false;
    rebuild();
}

void LandingProxyView::handleToggle(const runtime::LandingProxyItem &item)
{
    // The store names one active id at most, so enabling a card also disables the other: with "a"
    // active, a toggle of "a" passes nullopt and a toggle of "b" passes "b".
    const bool active = m_store.activeId == item.id;
    const std::optional<QString> next = active ? std::nullopt : std::optional<QString>(item.id);
    applyStoreMutation([next](LandingProxyStoreAccess &access) { return access.setActiveId(next); });
}

// The item is copied into the timer's lambda, which runs after this call has returned, when the
// caller's reference may be gone. Any action but remove opens the editor.
void LandingProxyView::handleMenuAction(
    LandingItemCard::MenuAction action, const runtime::LandingProxyItem &item)
{
    // After this frame: the menu's route has closed by then, so a dialog or
    // sheet opened here is not stacked on a menu on its way out.
    QTimer::singleShot(0, this, [this, action, item] {
        if (action == LandingItemCard::MenuAction::remove) {
            async::detach(handleDelete(item));
        } else {
            async::detach(handleOpenEditor(item));
        }
    });
}

// Takes the item by value: the coroutine can outlive the call that starts it, and a reference
// could dangle once it suspends.
QCoro::Task<void> LandingProxyView::handleDelete(runtime::LandingProxyItem item)
{
    if (m_busy) {
        co_return;
    }
    const auto texts = i18n::appLocalizations();
    QPointer<LandingProxyView> self(this);
    auto asking = kit::showMessage(
        this, kit::MessageOptions {texts.deleteTip(texts.landingProxy()), texts.tip(), {}, {}, true});
    const std::optional<bool> answer = co_await asking;
    // The view may be destroyed while the dialog is open, so self is tested before any member is
    // used. An empty answer differs from true just as false does.
    if (self == nullptr || answer != true) {
        co_return;
    }
    applyStoreMutation([id = item.id](LandingProxyStoreAccess &access) { return access.deleteItem(id); });
}

// Adding passes nullopt and editing passes the item; both end in upsertItem(), so nothing here
// tells them apart. m_busy is tested before the sheet opens and again in applyStoreMutation() once
// it has closed.
QCoro::Task<void> LandingProxyView::handleOpenEditor(std::optional<runtime::LandingProxyItem> item)
{
    if (m_busy) {
        co_return;
    }
    QPointer<LandingProxyView> self(this);
    auto editing = kit::showExtendAs<runtime::LandingProxyItem>(
        this, [item](kit::SheetType type) { return new LandingProxyEditorView(type, item); },
        kit::ExtendProps {kEditorWidth, false, false});
    const std::optional<runtime::LandingProxyItem> saved = co_await editing;
    if (self == nullptr || !saved) {
        co_return;
    }
    applyStoreMutation(
        [saved = *saved](LandingProxyStoreAccess &access) { return access.upsertItem(saved); });
}

// Runs the change synchronously between two rebuilds. A call made while m_busy is set is dropped,
// not queued, so a re-entrant change cannot overlap the first.
void LandingProxyView::applyStoreMutation(const Change &change)
{
    if (m_busy) {
        return;
    }
    setBusy(true);
    std::exception_ptr failure;
    try {
        // If the change throws, m_store keeps its old value and nothing is applied. If applying
        // throws, m_store already holds the change and the failure is still reported.
        runtime::LandingProxyStore next = change(*m_access);
        m_store = std::move(next);
        m_loadError.reset();
        m_loading = false;
        applyLandingRuntimeConfig(m_globalState);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        kit::showNotifier(this, i18n::Localization::instance().failureText(app::errorText(failure)));
    }
    setBusy(false);
}

// Cards take m_busy when they are built, so a new value needs new cards.
void LandingProxyView::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

void LandingProxyView::rebuild()
{
    m_add->setEnabled(!m_busy);
    m_progress->setVisible(m_busy);
    QWidget *next = nullptr;
    // Tested in order of rank: a load under way hides an old error, and an error hides the items
    // even if m_store still has some.
    if (m_loading) {
        next = new QWidget;
        auto *centre = new QVBoxLayout(next);
        centre->addWidget(new kit::CircularProgress, 0, Qt::AlignCenter);
        next->setObjectName(QStringLiteral("landingLoading"));
    } else if (m_loadError) {
        next = buildLandingErrorState(*m_loadError, [this] { refresh(true); });
    } else if (m_store.items.empty()) {
        next = buildLandingEmptyState();
    } else {
        next = buildList();
    }
    // The old content may hold the button whose press led here: it goes
    // once that press has finished.
    if (m_content != nullptr) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = next;
    m_contentHost->layout()->addWidget(m_content);
    // Shown now rather than on the layout's next turn, so no frame is blank.
    m_content->show();
}

QWidget *LandingProxyView::buildList()
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(0);
    column->addWidget(new LandingTipsCard);
    column->addSpacing(16);
    for (const runtime::LandingProxyItem &item : m_store.items) {
        const bool active = m_store.activeId == item.id;
        // The callbacks hold their own copy of the item, because a change replaces m_store while
        // this card is still alive and handling the press.
        column->addWidget(new LandingItemCard(
            item, active, m_busy, [this, item] { handleToggle(item); },
            [this, item](LandingItemCard::MenuAction action) { handleMenuAction(action, item); }));
        column->addSpacing(12);
    }
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("landingList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    // setWidget() switches autoFillBackground on, so it has to be cleared after that call.
    scroll->widget()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(scroll);
    return scroll;
}

QCoro::Task<void> openLandingProxies(QWidget *context, LandingContext landing)
{
    auto showing = kit::showExtend(
        context, [landing](kit::SheetType) { return new LandingProxyView(landing); },
        kit::ExtendProps {kManagerWidth, false, false});
    co_await showing;
}

} // namespace vantrel::ui::landing
