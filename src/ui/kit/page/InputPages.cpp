/*
 * Builds the editor pages for a list of texts and for ordered key and value pairs. Both kinds of
 * input become one entry type, and a shared base holds the working entries, the starting entries
 * and the selection. Changes to the entries or the selection go through setters that rebuild the
 * rows and the bar buttons from that state. The derived page supplies the row texts and the
 * closing result, so it must start the base itself once its own fields are set. Dialogs run as
 * coroutines, which check that the page still exists before they touch it again.
 */
#include "ui/kit/page/InputPages.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/ReorderableList.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/lists/SelectableRows.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/AddDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/page/LeaveQuestion.h"
#include "ui/kit/states/NullStatus.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui::kit {

namespace {

// A button followed by a fixed gap, as one action of the top bar.
QWidget *withGapAfter(QWidget *button, int gap)
{
    // The gap is the right margin of a holder widget, and the layout makes the button a child of
    // that holder, so deleting the action also deletes the button.
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, gap, 0);
    row->setSpacing(0);
    row->addWidget(button);
    return holder;
}

// Each text is stored as the key with an empty value, so selection, lookup and the uniqueness
// check work the same for lists and maps.
QList<EditorEntry> entriesOfList(const QStringList &items)
{
    QList<EditorEntry> entries;
    entries.reserve(items.size());
    for (const QString &item : items) {
        entries.append({item, QString()});
    }
    return entries;
}

QList<EditorEntry> entriesOfPairs(const MapInputPage::Pairs &pairs)
{
    QList<EditorEntry> entries;
    entries.reserve(pairs.size());
    for (const auto &[key, value] : pairs) {
        entries.append({key, value});
    }
    return entries;
}

} // namespace

// The entries are copied into the working list before the argument is moved into the origin,
// because members are initialised in declaration order and m_entries comes first. No row may be
// built in here: buildRow calls titleOf and subtitleOf, which are pure virtual until the derived
// page exists.
InputPageBase::InputPageBase(
    const QString &title, QList<EditorEntry> entries, bool keyed, async::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_keyed(keyed)
    , m_entries(entries)
    , m_origin(std::move(entries))
    , m_stack(new QStackedWidget)
{
    m_list = new ReorderableList([this](int index, bool isDecorator) { return buildRow(index, isDecorator); },
        [this](int from, int to) { reorder(from, to); }, clock);
    m_list->setInsets(QMargins(16, 16, 16, 80));
    applyBaseScrollBehavior(m_list);
    m_empty = new NullStatus(QString(), EmptyIllustration::data);
    i18n::bindText(
        m_empty, [](const i18n::AppLocalizations &l) { return l.noData(); },
        [this](const QString &text) { m_empty->setLabel(text); });
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);

    ScaffoldProps props;
    props.title = title;
    props.body = m_stack;
    m_scaffold = new CommonScaffold(std::move(props), clock);
    auto *scope = new CommonPopScope(m_scaffold, [this](QWidget *guard) -> QCoro::Task<bool> {
        // On an ordinary back request the page decides for itself: back() either clears the
        // selection or closes the route with the result. Every path of this guard answers false,
        // including those that have already closed the route.
        if (!CommonPopScope::isLeaving(guard)) {
            back();
            co_return false;
        }
        // A road that takes the page away takes the selection with it (it is none of the user's
        // work), and hands the list back as back would once nothing is selected.
        if (!m_selection.isEmpty()) {
            setSelection({});
        }
        // Without edits there is nothing to ask, and a road that is not ending takes the list
        // along as it stands. Only an ending road with changed entries goes on to the question.
        if (!CommonPopScope::isEnding(guard) || !isChanged()) {
            Navigator::closeRouteOf(this, result());
            co_return false;
        }
        // The session has ended: the edits are kept or let go only with the user's word, since
        // the list is written only as the page closes.
        QPointer<InputPageBase> self(this);
        auto asking = askSaveOrLetGo(this, i18n::appLocalizations().saveChanges());
        const bool save = co_await asking;
        // The page may be destroyed while the question is open, so nothing of it is read before
        // this check.
        if (self.isNull()) {
            co_return false;
        }
        if (save) {
            Navigator::closeRouteOf(this, result());
        } else {
            // Closing without a result lets the edits go.
            Navigator::closeRouteOf(this);
        }
        co_return false;
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);
    CommonMinIconButtonTheme::apply(this);
    CommonMinFilledButtonTheme::apply(this);
}

void InputPageBase::start()
{
    rebuild();
}

InputPageBase::~InputPageBase() = default;

// The selection is left as it is, so a caller that removes entries must drop their keys first.
void InputPageBase::setEntries(QList<EditorEntry> entries)
{
    m_entries = std::move(entries);
    rebuild();
}

void InputPageBase::setSelection(QSet<QString> selection)
{
    m_selection = std::move(selection);
    rebuild();
}

void InputPageBase::rebuild()
{
    // A selection change passes the same count as before; this call is also what brings the rows'
    // new marks and edge flags to the list.
    m_list->setCount(static_cast<int>(m_entries.size()));
    m_stack->setCurrentWidget(m_entries.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    rebuildActions();
}

// Selection and changes decide the buttons: with a selection, delete and select all; without one,
// add, preceded by reset if the entries differ from the origin. The pointers are cleared first
// because setActions deletes the old buttons.
void InputPageBase::rebuildActions()
{
    const auto &l = i18n::appLocalizations();
    QList<QWidget *> actions;
    m_delete = nullptr;
    m_reset = nullptr;
    m_add = nullptr;
    m_selectAll = nullptr;
    if (!m_selection.isEmpty()) {
        auto *button = new IconButton(IconButtonKind::outlined, QStringLiteral("delete"), l.delete_());
        connect(button, &QAbstractButton::clicked, this, [this] { deleteSelected(); });
        m_delete = button;
        actions.append(withGapAfter(button, 2));
    } else if (isChanged()) {
        auto *button = new IconButton(IconButtonKind::outlined, QStringLiteral("replay"), l.reset());
        // The returned task is dropped on purpose of the signal connection; the coroutine keeps
        // running by itself until its dialog is answered.
        connect(button, &QAbstractButton::clicked, this, [this] { reset(); });
        m_reset = button;
        actions.append(withGapAfter(button, 2));
    }
    if (!m_selection.isEmpty()) {
        auto *button = new Button(ButtonKind::filled, l.selectAll());
        connect(button, &QAbstractButton::clicked, this, [this] { selectAll(); });
        m_selectAll = button;
        actions.append(withGapAfter(button, 8));
    } else {
        auto *button = new Button(ButtonKind::outlined, l.add());
        connect(button, &QAbstractButton::clicked, this, [this] { addOrEdit(std::nullopt); });
        m_add = button;
        actions.append(withGapAfter(button, 8));
    }
    m_scaffold->setActions(actions);
}

QWidget *InputPageBase::buildRow(int index, bool isDecorator)
{
    const EditorEntry entry = m_entries.value(index);
    SelectedInputListItemProps props;
    props.isSelected = m_selection.contains(entry.key);
    props.isEditing = !m_selection.isEmpty();
    props.title = titleOf(entry);
    props.subtitle = subtitleOf(entry);
    props.isFirst = index == 0;
    props.isLast = index == m_entries.size() - 1;
    props.isDecorator = isDecorator;
    // The callbacks hold copies of the key and the entry, not the index, so a row still means the
    // same entry after the order changes.
    const QString key = entry.key;
    props.onSelected = [this, key] { toggle(key); };
    props.onPressed = [this, entry] { addOrEdit(entry); };
    return makeSelectedInputListItem(std::move(props));
}

void InputPageBase::toggle(const QString &key)
{
    QSet<QString> next = m_selection;
    if (next.contains(key)) {
        next.remove(key);
    } else {
        next.insert(key);
    }
    // The row's own check box is being pressed; it goes after this event.
    QMetaObject::invokeMethod(
        this, [this, next] { setSelection(next); }, Qt::QueuedConnection);
}

// Pressing again when everything is selected clears the selection. With entries a and b, {a}
// becomes {a, b}, and {a, b} becomes empty.
void InputPageBase::selectAll()
{
    QSet<QString> all;
    for (const EditorEntry &entry : std::as_const(m_entries)) {
        all.insert(entry.key);
    }
    setSelection(m_selection == all ? QSet<QString>() : all);
}

void InputPageBase::deleteSelected()
{
    QList<EditorEntry> kept;
    for (const EditorEntry &entry : std::as_const(m_entries)) {
        if (!m_selection.contains(entry.key)) {
            kept.append(entry);
        }
    }
    // Cleared before setEntries, so that its single rebuild already shows the bar without a
    // selection. Entries sharing a selected key are removed together.
    m_selection.clear();
    setEntries(std::move(kept));
}

void InputPageBase::reorder(int from, int to)
{
    if (from < 0 || from >= m_entries.size()) {
        return;
    }
    // Taking the entry out shifts later places down by one. In A, B, C, moving from 0 to 2 makes
    // the target 1: A is taken out and put back between B and C, giving B, A, C.
    if (from < to) {
        to -= 1;
    }
    QList<EditorEntry> next = m_entries;
    const EditorEntry moved = next.takeAt(from);
    next.insert(std::clamp(to, 0, static_cast<int>(next.size())), moved);
    // The list is still inside the release of the drag.
    QMetaObject::invokeMethod(
        this, [this, next] { setEntries(next); }, Qt::QueuedConnection);
}

QCoro::Task<void> InputPageBase::reset()
{
    QPointer<InputPageBase> self(this);
    MessageOptions options;
    options.message = i18n::appLocalizations().resetPageChangesTip();
    auto asked = showMessage(this, options);
    const std::optional<bool> confirmed = co_await asked;
    // A dismissed question counts as no.
    if (self && confirmed.value_or(false)) {
        setEntries(m_origin);
    }
}

// The entry being edited may keep its own key. With keys a and b, editing a accepts a or c and
// refuses b; adding refuses both a and b. The comparison is exact, including case.
bool InputPageBase::keyTaken(const QString &key, const std::optional<EditorEntry> &editing) const
{
    if (editing && editing->key == key) {
        return false;
    }
    return std::any_of(
        m_entries.cbegin(), m_entries.cend(), [&key](const EditorEntry &entry) { return entry.key == key; });
}

QCoro::Task<void> InputPageBase::addOrEdit(std::optional<EditorEntry> editing)
{
    // One dialog at a time: a press while one is open does nothing.
    if (m_busy) {
        co_return;
    }
    QPointer<InputPageBase> self(this);
    const auto &l = i18n::appLocalizations();
    const QString title = editing ? l.edit() : l.add();
    // The check runs against the entries as they are when the dialog validates, not as they were
    // when it opened.
    auto unique = [this, editing](const QString &label) -> Validator {
        return [this, editing, label](const QString &text) -> std::optional<QString> {
            if (keyTaken(text, editing)) {
                return i18n::appLocalizations().existsTip(label);
            }
            return std::nullopt;
        };
    };
    std::optional<EditorEntry> answer;
    m_busy = true;
    if (m_keyed) {
        Field key {l.key(), editing ? editing->key : QString(), unique(l.key())};
        Field value {l.value(), editing ? editing->value : QString(), {}};
        auto shown = showCommonInputDialogAs<AddDialog::KeyValue>(this, new AddDialog(title, key, value));
        const std::optional<AddDialog::KeyValue> pair = co_await shown;
        if (pair) {
            answer = EditorEntry {pair->first, pair->second};
        }
    } else {
        // A list page shows one field, filled from the key, because that is where its text is
        // kept.
        Field value {l.value(), editing ? editing->key : QString(), unique(l.value())};
        auto shown = showCommonInputDialogAs<QString>(this, new AddDialog(title, std::nullopt, value));
        const std::optional<QString> text = co_await shown;
        if (text) {
            answer = EditorEntry {*text, QString()};
        }
    }
    if (!self) {
        co_return;
    }
    // Reset before the answer is looked at, so a cancelled dialog also lets the next one open.
    m_busy = false;
    if (!answer) {
        co_return;
    }
    QList<EditorEntry> next = m_entries;
    if (!editing) {
        next.append(*answer);
    } else {
        // Looked up by the old key, since the answer may carry a new one. The entry keeps its
        // place, and if it has gone meanwhile, the answer is dropped.
        const auto found = std::find_if(next.begin(), next.end(),
            [&editing](const EditorEntry &entry) { return entry.key == editing->key; });
        if (found != next.end()) {
            *found = *answer;
        }
    }
    setEntries(std::move(next));
}

void InputPageBase::back()
{
    if (!m_selection.isEmpty()) {
        setSelection({});
        return;
    }
    // An unchanged list is handed back as well, so the opener receives a result either way.
    Navigator::closeRouteOf(this, result());
}

ListInputPage::ListInputPage(const QString &title, const QStringList &items, TitleBuilder titleBuilder,
    async::Clock &clock, QWidget *parent)
    : InputPageBase(title, entriesOfList(items), false, clock, parent)
    , m_titleBuilder(std::move(titleBuilder))
{
    // Rows ask the page for their texts, which needs the page complete.
    start();
}

QStringList ListInputPage::items() const
{
    QStringList out;
    for (const EditorEntry &entry : entries()) {
        out.append(entry.key);
    }
    return out;
}

QString ListInputPage::titleOf(const EditorEntry &entry) const
{
    // Without a builder the row shows the text itself.
    return m_titleBuilder ? m_titleBuilder(entry.key) : entry.key;
}

MapInputPage::MapInputPage(const QString &title, const Pairs &items, PairText titleBuilder,
    PairText subtitleBuilder, async::Clock &clock, QWidget *parent)
    : InputPageBase(title, entriesOfPairs(items), true, clock, parent)
    , m_titleBuilder(std::move(titleBuilder))
    , m_subtitleBuilder(std::move(subtitleBuilder))
{
    // Both builders must be set by now, because building the rows calls them.
    start();
}

MapInputPage::Pairs MapInputPage::items() const
{
    Pairs out;
    for (const EditorEntry &entry : entries()) {
        out.append({entry.key, entry.value});
    }
    return out;
}

QString MapInputPage::titleOf(const EditorEntry &entry) const
{
    return m_titleBuilder ? m_titleBuilder({entry.key, entry.value}) : entry.key;
}

QString MapInputPage::subtitleOf(const EditorEntry &entry) const
{
    // Without a builder the value is the subtitle.
    return m_subtitleBuilder ? m_subtitleBuilder({entry.key, entry.value}) : entry.value;
}

} // namespace vantrel::ui::kit
