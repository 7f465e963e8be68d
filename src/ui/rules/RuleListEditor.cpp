/*
 * Shows the rules read from a RuleStore as reorderable rows and turns the user's actions into
 * whole new lists for that store. An edit reads the current rules, changes a copy and writes it
 * back; it does not touch the rows, which follow when the owner calls scheduleRebuild. Selection
 * changes take the same route through a subscription made in the constructor. Rebuilds are queued
 * and merged, and each ends with the rebuilt signal. The add, edit and delete dialogs share
 * m_asking, so one blocks the others, and each coroutine checks that the list still exists once
 * its dialog has closed.
 */
#include "ui/rules/RuleListEditor.h"

#include "app/GlobalState.h"
#include "async/UncaughtError.h"
#include "i18n/AppLocalizations.h"
#include "ui/kit/lists/ReorderableList.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/rules/AddOrEditRuleDialog.h"
#include "ui/rules/RuleItem.h"
#include "util/Utils.h"

#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace vantrel::ui::rules {

RuleListEditor::RuleListEditor(
    app::GlobalState &state, RuleStore store, RuleListOptions options, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_store(std::move(store))
    , m_options(options)
    , m_selectionKey(util::Utils::id())
    , m_selected(state.root().runTimeStates().selectedItemsProvider(m_selectionKey))
{
    // The list asks for rows by index, and buildRow answers from m_shown, so m_shown has to be
    // filled before setCount is called.
    m_list = new kit::ReorderableList(
        [this](int index, bool isDecorator) { return buildRow(index, isDecorator); },
        [this](int from, int to) { reorder(from, to); }, state.clock());
    m_list->setInsets(m_options.insets);
    if (m_options.fitRows) {
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list);
    m_selectionSubscription = m_selected->listen(
        this, [this](const QSet<QString> *, const QSet<QString> &) { scheduleRebuild(); });
    rebuild();
}

RuleListEditor::~RuleListEditor()
{
    // The key is this list's alone: nobody reads a selection left under it.
    m_selectionSubscription = {};
    // The subscription was dropped first, so this change does not schedule a rebuild on a widget
    // that is being destroyed.
    m_selected->set({});
}

QSet<QString> RuleListEditor::selection() const
{
    return m_selected->value();
}

void RuleListEditor::setSelection(QSet<QString> selection)
{
    m_selected->set(std::move(selection));
}

// An empty list counts as not all selected. The selection may hold further ids that are no longer
// in the list; they make no difference here.
bool RuleListEditor::allSelected() const
{
    const QSet<QString> selected = selection();
    const QList<model::Rule> all = rules();
    return !all.isEmpty() && std::all_of(all.cbegin(), all.cend(), [&selected](const model::Rule &rule) {
        return selected.contains(rule.id);
    });
}

void RuleListEditor::scheduleRebuild()
{
    // Several changes within one event, such as a write followed by a cleared selection, end in a
    // single rebuild.
    if (m_rebuildPending) {
        return;
    }
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void RuleListEditor::rebuild()
{
    // Cleared before the rows are built, so a change made during the rebuild or by a receiver of
    // rebuilt can queue another one.
    m_rebuildPending = false;
    m_shown = rules();
    m_list->setCount(static_cast<int>(m_shown.size()));
    if (m_options.fitRows) {
        fitRows();
    }
    emit rebuilt();
}

void RuleListEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Wrapped rule lines take another height at another width.
    if (m_options.fitRows && event->size().width() != event->oldSize().width()) {
        // A change of height alone, such as the one setFixedHeight causes in fitRows, does not get
        // here, so the two cannot keep triggering each other.
        fitRows();
    }
}

// Adds up the frame, the margins, the rows and the gaps between them, and fixes the list at that
// height. With no margins, three rows of 60 and a spacing of 8 give 3 * 60 + 2 * 8 = 196.
void RuleListEditor::fitRows()
{
    if (m_shown.isEmpty()) {
        m_list->setFixedHeight(0);
        return;
    }
    // The rows' own heights at the list's width: a size hint taken before
    // the rows are laid out counts each at its minimum and leaves a gap.
    const QMargins frame = m_list->contentsMargins();
    int height = frame.top() + frame.bottom();
    if (QWidget *content = m_list->widget()) {
        // Content that cannot shrink to the list's width is measured at its own minimum, the width
        // its rows really get.
        const int listWidth = std::max(width(), content->minimumSizeHint().width());
        const QMargins inner = content->contentsMargins();
        height += inner.top() + inner.bottom();
        if (content->layout() != nullptr) {
            const QMargins insets = content->layout()->contentsMargins();
            height += insets.top() + insets.bottom();
            const int rowWidth = listWidth - inner.left() - inner.right() - insets.left() - insets.right();
            const int spacing = std::max(0, content->layout()->spacing());
            for (int i = 0; i < m_list->count(); ++i) {
                QWidget *row = m_list->row(i);
                height += row->hasHeightForWidth() ? row->heightForWidth(rowWidth) : row->sizeHint().height();
                if (i > 0) {
                    height += spacing;
                }
            }
        } else {
            height += content->sizeHint().height();
        }
    }
    m_list->setFixedHeight(height);
}

QWidget *RuleListEditor::buildRow(int index, bool isDecorator)
{
    // An index outside the rows last read gets an empty widget, so the list still receives one to
    // show.
    if (index < 0 || index >= static_cast<int>(m_shown.size())) {
        return new QWidget;
    }
    const model::Rule &rule = m_shown.at(index);
    const bool isSelected = selection().contains(rule.id);
    if (isDecorator) {
        // The copy under the pointer only shows the row.
        return new RuleItem(isSelected, rule, {}, {});
    }
    // The callbacks hold a guarded pointer, so a row that outlives the editor does nothing when
    // pressed.
    QPointer<RuleListEditor> self(this);
    return new RuleItem(
        isSelected, rule,
        [self](const QString &id) {
            if (!self.isNull()) {
                self->toggleSelected(id);
            }
        },
        [self](const model::Rule &edited) {
            if (!self.isNull()) {
                async::detach(self->addOrUpdate(edited));
            }
        });
}

void RuleListEditor::toggleSelected(const QString &id)
{
    QSet<QString> next = selection();
    if (next.contains(id)) {
        next.remove(id);
    } else {
        next.insert(id);
    }
    setSelection(std::move(next));
}

// Works as a toggle: when every rule of the list is selected already, it takes them out again.
// With rules a and b and a selection of a and x, the result is a and b if selectAllReplaces is
// set, else a, b and x. With a, b and x selected, only x is left.
void RuleListEditor::selectAll()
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
    } else if (m_options.selectAllReplaces) {
        next = ids;
    } else {
        next.unite(ids);
    }
    setSelection(std::move(next));
}

void RuleListEditor::reorder(int from, int to)
{
    QList<model::Rule> next = rules();
    const int count = static_cast<int>(next.size());
    if (from < 0 || from >= count) {
        return;
    }
    // Taking the rule out moves everything behind it up by one. In A B C D, moving 0 to 3 becomes
    // 2 and gives B C A D.
    if (from < to) {
        to -= 1;
    }
    const model::Rule moved = next.takeAt(from);
    // The list is one shorter now, so count - 1 is its end: moving 0 to 4 in A B C D gives B C D
    // A.
    next.insert(std::clamp(to, 0, count - 1), moved);
    m_store.write(std::move(next));
}

bool RuleListEditor::clearSelection()
{
    if (selection().isEmpty()) {
        return false;
    }
    setSelection({});
    return true;
}

QCoro::Task<std::optional<bool>> RuleListEditor::ask(kit::MessageOptions options)
{
    // One dialog at a time, even from a quick second press.
    if (m_asking) {
        co_return std::nullopt;
    }
    m_asking = true;
    QPointer<RuleListEditor> self(this);
    auto asked = kit::showMessage(this, std::move(options));
    const std::optional<bool> answer = co_await std::move(asked);
    // The members, m_asking included, are gone if the list was destroyed while the dialog was
    // open, so nothing of them may be used before this check.
    if (self.isNull()) {
        co_return std::nullopt;
    }
    m_asking = false;
    // A dialog closed without an answer counts as no, which keeps an absent result for the cases
    // where nothing could be asked or answered.
    co_return answer.value_or(false);
}

QCoro::Task<void> RuleListEditor::addOrUpdate(std::optional<model::Rule> rule)
{
    // Sets and clears the flag itself instead of going through ask, because the input dialog
    // returns a rule and not a yes or no.
    if (m_asking) {
        co_return;
    }
    m_asking = true;
    QPointer<RuleListEditor> self(this);
    auto shown = kit::showCommonInputDialogAs<model::Rule>(this, new AddOrEditRuleDialog(std::move(rule)));
    const std::optional<model::Rule> result = co_await std::move(shown);
    if (self.isNull()) {
        co_return;
    }
    m_asking = false;
    if (result) {
        // Read after the dialog has closed, so changes stored while it was open are kept.
        const QList<model::Rule> current = rules();
        const std::vector<model::Rule> updated
            = model::updateWith(std::vector<model::Rule>(current.cbegin(), current.cend()), *result);
        m_store.write(QList<model::Rule>(updated.cbegin(), updated.cend()));
    }
}

QCoro::Task<void> RuleListEditor::deleteSelected()
{
    const QPointer<RuleListEditor> self(this);
    const auto &l = i18n::appLocalizations();
    kit::MessageOptions options;
    options.title = l.tip();
    options.message = l.deleteMultipTip(l.rule());
    auto asking = ask(std::move(options));
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (self.isNull() || !confirmed.value_or(false)) {
        co_return;
    }
    // Selection and rules are both read after the answer, so what is deleted is what is selected
    // at that moment.
    const QSet<QString> selected = selection();
    QList<model::Rule> kept;
    for (const model::Rule &rule : rules()) {
        if (!selected.contains(rule.id)) {
            kept.append(rule);
        }
    }
    m_store.write(std::move(kept));
    setSelection({});
}

} // namespace vantrel::ui::rules
