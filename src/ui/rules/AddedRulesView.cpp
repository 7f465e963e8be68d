#include "ui/rules/AddedRulesView.h"

#include "app/GlobalState.h"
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
#include "ui/rules/AddOrEditRuleDialog.h"
#include "ui/rules/RuleItem.h"
#include "util/Utils.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace vantrel::ui::rules {

namespace {

// The drawer opens the page this wide beside the current one.
constexpr double kSheetWidth = 480;

state::Rules &rulesOf(app::GlobalState &state)
{
    return state.root().configStates().rulesProvider();
}

} // namespace

AddedRulesView::AddedRulesView(app::GlobalState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_selectionKey(util::Utils::id())
    , m_selected(state.root().runTimeStates().selectedItemsProvider(m_selectionKey))
    , m_originRules(rulesOf(state).value())
    , m_exitEdit([this] { setSelection({}); })
    , m_stack(new QStackedWidget)
{
    m_list = new kit::ReorderableList(
        [this](int index, bool isDecorator) { return buildRow(index, isDecorator); },
        [this](int from, int to) { reorder(from, to); }, state.clock());
    m_list->setInsets(QMargins(0, 8, 0, 16));
    kit::applyBaseScrollBehavior(m_list, kit::ScrollBehaviorOptions {false, false});
    m_empty = new kit::NullStatus(QString(), kit::EmptyIllustration::rule);
    i18n::bindText(
        m_empty, [](const i18n::AppLocalizations &l) { return l.nullTip(l.rule()); },
        [this](const QString &text) { m_empty->setLabel(text); });
    m_stack->addWidget(m_list);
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
    auto *scope = new kit::CommonPopScope(m_scaffold, [this](QWidget *) -> QCoro::Task<bool> {
        back();
        co_return false;
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);
    kit::CommonMinIconButtonTheme::apply(this);
    kit::CommonMinFilledButtonTheme::apply(this);

    m_rulesSubscription = rulesOf(state).listen(
        this, [this](const QList<model::Rule> *, const QList<model::Rule> &) { scheduleRebuild(); });
    m_selectionSubscription = m_selected->listen(
        this, [this](const QSet<QString> *, const QSet<QString> &) { scheduleRebuild(); });
    rebuild();
}

AddedRulesView::~AddedRulesView()
{
    // The key is this page's alone: nobody reads a selection left under it.
    m_selectionSubscription = {};
    m_selected->set({});
}

QList<model::Rule> AddedRulesView::rules() const
{
    return rulesOf(m_state).value();
}

QSet<QString> AddedRulesView::selection() const
{
    return m_selected->value();
}

void AddedRulesView::setSelection(QSet<QString> selection)
{
    m_selected->set(std::move(selection));
}

void AddedRulesView::scheduleRebuild()
{
    if (m_rebuildPending) {
        return;
    }
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void AddedRulesView::rebuild()
{
    m_rebuildPending = false;
    m_shown = rules();
    m_list->setCount(static_cast<int>(m_shown.size()));
    m_stack->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    rebuildActions();
}

void AddedRulesView::rebuildActions()
{
    const auto &l = i18n::appLocalizations();
    const QSet<QString> selected = selection();
    m_scaffold->setEditState(viewstate::AppBarEditState {static_cast<int>(selected.size()), m_exitEdit});
    m_delete = nullptr;
    m_reset = nullptr;
    m_add = nullptr;
    m_selectAll = nullptr;
    QList<QWidget *> actions;
    if (!selected.isEmpty()) {
        auto *button = new kit::IconButton(kit::IconButtonKind::tonal, QStringLiteral("delete"), l.delete_());
        connect(button, &QAbstractButton::clicked, this, [this] { deleteSelected(); });
        m_delete = button;
        actions.append(button);
    } else if (rules() != m_originRules) {
        auto *button = new kit::IconButton(kit::IconButtonKind::tonal, QStringLiteral("replay"), l.reset());
        connect(button, &QAbstractButton::clicked, this, [this] { reset(); });
        m_reset = button;
        actions.append(button);
    }
    if (!selected.isEmpty()) {
        const QList<model::Rule> all = rules();
        const bool allSelected = !all.isEmpty()
            && std::all_of(all.cbegin(), all.cend(),
                [&selected](const model::Rule &rule) { return selected.contains(rule.id); });
        auto *button
            = new kit::Button(kit::ButtonKind::filled, allSelected ? l.cancelSelectAll() : l.selectAll());
        connect(button, &QAbstractButton::clicked, this, [this] { selectAll(); });
        m_selectAll = button;
        actions.append(button);
    } else {
        auto *button = new kit::Button(kit::ButtonKind::tonal, l.add());
        connect(button, &QAbstractButton::clicked, this, [this] { addOrUpdate(std::nullopt); });
        m_add = button;
        actions.append(button);
    }
    m_scaffold->setActions(actions);
}

QWidget *AddedRulesView::buildRow(int index, bool isDecorator)
{
    if (index < 0 || index >= static_cast<int>(m_shown.size())) {
        return new QWidget;
    }
    const model::Rule &rule = m_shown.at(index);
    const bool isSelected = selection().contains(rule.id);
    if (isDecorator) {
        // The copy under the pointer only shows the row.
        return new RuleItem(isSelected, rule, {}, {});
    }
    return new RuleItem(
        isSelected, rule, [this](const QString &id) { toggleSelected(id); },
        [this](const model::Rule &edited) { addOrUpdate(edited); });
}

void AddedRulesView::toggleSelected(const QString &id)
{
    QSet<QString> next = selection();
    if (next.contains(id)) {
        next.remove(id);
    } else {
        next.insert(id);
    }
    setSelection(std::move(next));
}

void AddedRulesView::selectAll()
{
    QSet<QString> ids;
    for (const model::Rule &rule : rules()) {
        ids.insert(rule.id);
    }
    if (ids.isEmpty()) {
        return;
    }
    QSet<QString> next = selection();
    if (next.contains(ids)) {
        next.subtract(ids);
    } else {
        next.unite(ids);
    }
    setSelection(std::move(next));
}

void AddedRulesView::reorder(int from, int to)
{
    QList<model::Rule> next = rules();
    const int count = static_cast<int>(next.size());
    if (from < 0 || from >= count) {
        return;
    }
    if (from < to) {
        to -= 1;
    }
    const model::Rule moved = next.takeAt(from);
    next.insert(std::clamp(to, 0, count - 1), moved);
    rulesOf(m_state).set(std::move(next));
}

QCoro::Task<void> AddedRulesView::addOrUpdate(std::optional<model::Rule> rule)
{
    // One dialog at a time, even from a quick second press.
    if (m_asking) {
        co_return;
    }
    m_asking = true;
    QPointer<AddedRulesView> self(this);
    auto shown = kit::showCommonInputDialogAs<model::Rule>(this, new AddOrEditRuleDialog(std::move(rule)));
    const std::optional<model::Rule> result = co_await shown;
    if (!self) {
        co_return;
    }
    m_asking = false;
    if (result) {
        const QList<model::Rule> current = rules();
        const std::vector<model::Rule> updated
            = model::updateWith(std::vector<model::Rule>(current.cbegin(), current.cend()), *result);
        rulesOf(m_state).set(QList<model::Rule>(updated.cbegin(), updated.cend()));
    }
}

QCoro::Task<void> AddedRulesView::deleteSelected()
{
    if (m_asking) {
        co_return;
    }
    m_asking = true;
    QPointer<AddedRulesView> self(this);
    const auto &l = i18n::appLocalizations();
    kit::MessageOptions options;
    options.title = l.tip();
    options.message = l.deleteMultipTip(l.rule());
    auto asked = kit::showMessage(this, options);
    const std::optional<bool> confirmed = co_await asked;
    if (!self) {
        co_return;
    }
    m_asking = false;
    if (!confirmed.value_or(false)) {
        co_return;
    }
    const QSet<QString> selected = selection();
    QList<model::Rule> kept;
    for (const model::Rule &rule : rules()) {
        if (!selected.contains(rule.id)) {
            kept.append(rule);
        }
    }
    rulesOf(m_state).set(std::move(kept));
    setSelection({});
}

QCoro::Task<void> AddedRulesView::reset()
{
    if (m_asking) {
        co_return;
    }
    m_asking = true;
    QPointer<AddedRulesView> self(this);
    kit::MessageOptions options;
    options.message = i18n::appLocalizations().resetPageChangesTip();
    auto asked = kit::showMessage(this, options);
    const std::optional<bool> confirmed = co_await asked;
    if (!self) {
        co_return;
    }
    m_asking = false;
    if (confirmed.value_or(false)) {
        rulesOf(m_state).set(m_originRules);
    }
}

void AddedRulesView::back()
{
    if (!selection().isEmpty()) {
        setSelection({});
        return;
    }
    kit::Navigator::closeRouteOf(this);
}

QCoro::Task<void> openAddedRules(QWidget *context, app::GlobalState &state)
{
    kit::ExtendProps props;
    props.maxWidth = kSheetWidth;
    app::GlobalState *shared = &state;
    auto shown = kit::showExtend(
        context, [shared](kit::SheetType) -> QWidget * { return new AddedRulesView(*shared); }, props);
    co_await shown;
}

} // namespace vantrel::ui::rules
