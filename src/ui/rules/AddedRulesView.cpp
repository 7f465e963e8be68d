/*
 * Shows the stored added rules as a page with a list, an empty state and a bar of actions.
 * RuleListEditor does the editing and writes each change straight to the rules provider. The page
 * listens to that provider and schedules a rebuild of the editor, whose rebuilt signal in turn
 * switches between list and empty state and renews the bar. The rules found on opening are kept,
 * so that reset() can store them again.
 */
#include "ui/rules/AddedRulesView.h"

#include "app/GlobalState.h"
#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/ReorderableList.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/states/NullStatus.h"
#include "ui/rules/RuleListEditor.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel::ui::rules {

namespace {

// The drawer opens the page this wide beside the current one.
constexpr double kSheetWidth = 480;

state::Rules &rulesOf(app::GlobalState &state)
{
    return state.root().configStates().rulesProvider();
}

} // namespace

// m_originRules is taken here, before the editor exists and can store anything. m_exitEdit looks
// at m_rules only when it is called, which must not happen before the body has made the editor.
AddedRulesView::AddedRulesView(app::GlobalState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_originRules(rulesOf(state).value())
    , m_exitEdit([this] { m_rules->setSelection({}); })
    , m_stack(new QStackedWidget)
{
    // The editor's two callbacks and the subscription work on the provider itself, with no copy of
    // the rules held here; the provider must outlive the page.
    state::Rules *stored = &rulesOf(state);
    RuleListOptions options;
    options.insets = QMargins(0, 8, 0, 16);
    m_rules = new RuleListEditor(state,
        RuleStore {[stored] { return stored->value(); },
            [stored](QList<model::Rule> next) { stored->set(std::move(next)); }},
        options);
    kit::applyBaseScrollBehavior(m_rules->list());
    m_empty = new kit::NullStatus(QString(), kit::EmptyIllustration::rule);
    i18n::bindText(
        m_empty, [](const i18n::AppLocalizations &l) { return l.nullTip(l.rule()); },
        [this](const QString &text) { m_empty->setLabel(text); });
    m_stack->addWidget(m_rules);
    m_stack->addWidget(m_empty);

    kit::ScaffoldProps props;
    props.body = m_stack;
    m_scaffold = new kit::CommonScaffold(std::move(props), state.clock());
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &l) { return l.addedRules(); },
        [this](const QString &title) { m_scaffold->setTitle(title); });
    // The bar's buttons carry their texts; a new language builds them anew.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this,
        [this] { rebuildActions(); });
    auto *scope = new kit::CommonPopScope(m_scaffold, [this](QWidget *guard) -> QCoro::Task<bool> {
        // Every change is stored as it is made: a road that takes the page away takes the
        // selection with it.
        if (kit::CommonPopScope::isLeaving(guard)) {
            kit::Navigator::closeRouteOf(this);
        } else {
            back();
        }
        // The answer is false on both roads, as the closing is done from here: directly, or
        // through back(), which may only clear the selection.
        co_return false;
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);
    kit::CommonMinIconButtonTheme::apply(this);
    kit::CommonMinFilledButtonTheme::apply(this);

    // The stack follows the editor's own list, so it switches together with the rows shown and not
    // already when the provider changes.
    connect(m_rules, &RuleListEditor::rebuilt, this, [this] {
        m_stack->setCurrentWidget(
            m_rules->rules().isEmpty() ? static_cast<QWidget *>(m_empty) : static_cast<QWidget *>(m_rules));
        rebuildActions();
    });
    // Changes that do not start in the editor, such as the one reset() makes, reach the list this
    // way.
    m_rulesSubscription = stored->listen(
        this, [this](const QList<model::Rule> *, const QList<model::Rule> &) { m_rules->scheduleRebuild(); });
    // The first state is set by hand, so the page does not depend on a rebuilt signal to look
    // right when it opens.
    m_stack->setCurrentWidget(m_originRules.isEmpty() ? static_cast<QWidget *>(m_empty) : m_rules);
    rebuildActions();
}

AddedRulesView::~AddedRulesView() = default;

const QString &AddedRulesView::selectionKey() const
{
    return m_rules->selectionKey();
}

QList<model::Rule> AddedRulesView::rules() const
{
    return rulesOf(m_state).value();
}

QSet<QString> AddedRulesView::selection() const
{
    return m_rules->selection();
}

kit::ReorderableList *AddedRulesView::list() const
{
    return m_rules->list();
}

// Makes the bar's buttons anew from the selection and the stored rules. With rules selected it
// holds delete and select-all; with none selected it holds add, preceded by reset if the rules
// differ from those on opening.
void AddedRulesView::rebuildActions()
{
    const auto &l = i18n::appLocalizations();
    const QSet<QString> selected = selection();
    m_scaffold->setEditState(viewstate::AppBarEditState {static_cast<int>(selected.size()), m_exitEdit});
    // Cleared first, so that after the call each pointer is set only if its button is in the new
    // bar.
    m_delete = nullptr;
    m_reset = nullptr;
    m_add = nullptr;
    m_selectAll = nullptr;
    QList<QWidget *> actions;
    if (!selected.isEmpty()) {
        auto *button = new kit::IconButton(kit::IconButtonKind::tonal, QStringLiteral("delete"), l.delete_());
        connect(button, &QAbstractButton::clicked, this, [this] { async::detach(deleteSelected()); });
        m_delete = button;
        actions.append(button);
    } else if (rules() != m_originRules) {
        // The lists are compared as a whole, order included, so a mere move brings this button up,
        // and moving the rule back takes it away again.
        auto *button = new kit::IconButton(kit::IconButtonKind::tonal, QStringLiteral("replay"), l.reset());
        connect(button, &QAbstractButton::clicked, this, [this] { async::detach(reset()); });
        m_reset = button;
        actions.append(button);
    }
    if (!selected.isEmpty()) {
        // Only the label depends on whether everything is selected; the click makes the same
        // selectAll() call either way, and the editor decides what it does.
        auto *button = new kit::Button(
            kit::ButtonKind::filled, m_rules->allSelected() ? l.cancelSelectAll() : l.selectAll());
        connect(button, &QAbstractButton::clicked, this, [this] { selectAll(); });
        m_selectAll = button;
        actions.append(button);
    } else {
        auto *button = new kit::Button(kit::ButtonKind::tonal, l.add());
        connect(
            button, &QAbstractButton::clicked, this, [this] { async::detach(addOrUpdate(std::nullopt)); });
        m_add = button;
        actions.append(button);
    }
    m_scaffold->setActions(actions);
}

QCoro::Task<void> AddedRulesView::addOrUpdate(std::optional<model::Rule> rule)
{
    // Passes the editor's task on without being a coroutine itself, so nothing here runs after the
    // editor is done.
    return m_rules->addOrUpdate(std::move(rule));
}

void AddedRulesView::toggleSelected(const QString &id)
{
    m_rules->toggleSelected(id);
}

void AddedRulesView::selectAll()
{
    m_rules->selectAll();
}

QCoro::Task<void> AddedRulesView::deleteSelected()
{
    return m_rules->deleteSelected();
}

void AddedRulesView::reorder(int from, int to)
{
    m_rules->reorder(from, to);
}

QCoro::Task<void> AddedRulesView::reset()
{
    // The page can go away while the question is open; m_state and m_originRules may be read
    // afterwards only if this pointer still holds.
    const QPointer<AddedRulesView> self(this);
    kit::MessageOptions options;
    options.message = i18n::appLocalizations().resetPageChangesTip();
    auto asking = m_rules->ask(std::move(options));
    const std::optional<bool> confirmed = co_await std::move(asking);
    // A question closed without an answer counts as a no.
    if (!self.isNull() && confirmed.value_or(false)) {
        // Storing the old list is enough: the subscription then has the editor rebuild, and the
        // bar follows.
        rulesOf(m_state).set(m_originRules);
    }
}

void AddedRulesView::back()
{
    // With rules selected, the first call only ends the selection and the page stays; the next one
    // closes it.
    if (m_rules->clearSelection()) {
        return;
    }
    kit::Navigator::closeRouteOf(this);
}

QCoro::Task<void> openAddedRules(QWidget *context, app::GlobalState &state)
{
    kit::ExtendProps props;
    props.maxWidth = kSheetWidth;
    // The builder captures this address by value, so it does not lean on the coroutine's frame;
    // the state itself must outlive the sheet.
    app::GlobalState *shared = &state;
    auto shown = kit::showExtend(
        context, [shared](kit::SheetType) -> QWidget * { return new AddedRulesView(*shared); }, props);
    co_await shown;
}

} // namespace vantrel::ui::rules
