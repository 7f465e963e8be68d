/*
 * Shows the stored scripts as a page where one can be selected, and adds, edits or deletes them.
 * The script list and the selection are observed state: handlers change that state, and the
 * subscriptions answer with rebuild, which makes the rows and the action buttons anew. Editing
 * runs in a sheet whose save and pop callbacks lead back to handleEditorSave and handleEditorPop.
 * These handlers are coroutines that wait for dialogs, so they hold the page and the editor
 * through QPointer and check them after waiting.
 */
#include "ui/editor/ScriptsView.h"

#include "app/GlobalState.h"
#include "i18n/LocalizedText.h"
#include "state/StateRoot.h"
#include "ui/editor/EditorPage.h"
#include "ui/editor/ScriptWarningCard.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/lists/SelectableRows.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/page/LeaveQuestion.h"
#include "ui/kit/states/NullStatus.h"
#include "util/Utils.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::editor {

namespace {

state::Scripts &scriptsOf(app::GlobalState &globalState)
{
    return globalState.root().configStates().scriptsProvider();
}

// The answer for an editor whose scripts page has gone: nothing left to ask.
QCoro::Task<bool> mayClose()
{
    co_return true;
}

} // namespace

// The initializers read m_context and not the parameter, which has been moved from by then.
// m_selection is looked up under m_key, so m_key has to be set first.
ScriptsView::ScriptsView(ScriptsContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_key(util::Utils::id())
    , m_selection(m_context.globalState.root().runTimeStates().selectedItemProvider(m_key))
    , m_list(new QScrollArea)
{
    setObjectName(QStringLiteral("scriptsView"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->viewport()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(m_list);

    kit::ScaffoldProps props;
    props.body = m_list;
    m_scaffold = new kit::CommonScaffold(std::move(props));
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &l) { return l.script(); },
        [this](const QString &title) { m_scaffold->setTitle(title); });
    // An answer of true lets the page go and false holds it. An ordinary back goes to
    // backRequested, which closes the route itself when nothing is selected.
    auto *scope = new kit::CommonPopScope(m_scaffold, [this](QWidget *guard) -> QCoro::Task<bool> {
        // A selection is no change of the user's: a road that takes the page away takes it too.
        if (kit::CommonPopScope::isLeaving(guard)) {
            return mayClose();
        }
        return backRequested();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);

    m_subscriptions.push_back(
        scriptsOf(m_context.globalState).listen(this, [this](const auto *, const auto &) { rebuild(); }));
    m_subscriptions.push_back(
        m_selection->listen(this, [this](const QString *, const QString &) { rebuild(); }));
    rebuild();
}

ScriptsView::~ScriptsView()
{
    // Cancelled before the selection is cleared below; otherwise that change would call rebuild on
    // a page that is being destroyed.
    for (state::Subscription &subscription : m_subscriptions) {
        subscription.cancel();
    }
    // The selection belongs to this page alone: it goes with it.
    m_selection->set(QString());
}

QString ScriptsView::selectedId() const
{
    return m_selection->value();
}

// Pressing the selected script again clears the selection: with "a" selected, "a" leads to an
// empty id and "b" to "b". The page is not touched here; the selection's listener redraws it.
void ScriptsView::handleSelected(const QString &id)
{
    m_selection->set(selectedId() == id ? QString() : id);
}

// Builds a complete new content widget from the current state and swaps it into the scroll area.
// Only the warning card is carried over, so other widget pointers from before the call must not be
// used afterwards.
void ScriptsView::rebuild()
{
    const auto scripts = scriptsOf(m_context.globalState).value();
    const QString selected = selectedId();
    const bool hasScripts = !scripts.empty();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    // The card keeps whatever the user did with it until the list turns
    // empty or stops being empty.
    if (m_card == nullptr || hasScripts != m_hadScripts) {
        // A new card starts expanded for an empty list and collapsed otherwise. Going from 0
        // scripts to 1 replaces it with a collapsed one, going from 1 to 2 keeps it as the user
        // left it, and going back to 0 brings an expanded one.
        delete m_card;
        m_card = new ScriptWarningCard(!hasScripts);
    }
    m_hadScripts = hasScripts;
    auto *cardBox = new QWidget;
    auto *cardMargins = new QVBoxLayout(cardBox);
    cardMargins->setContentsMargins(16, 0, 16, 8);
    // Moves a kept card out of the old content, which would otherwise take it along when it is
    // deleted.
    cardMargins->addWidget(m_card);
    column->addWidget(cardBox);

    // These pointers refer to the old content, which is about to go.
    m_rows.clear();
    m_empty = nullptr;
    if (!hasScripts) {
        const auto &l = i18n::appLocalizations();
        m_empty = new kit::NullStatus(l.nullTip(l.script()), kit::EmptyIllustration::script);
        column->addWidget(m_empty, 1);
    } else {
        // Any selection puts all rows into editing mode, not just the selected one.
        const bool editing = !selected.isEmpty();
        for (const model::Script &script : scripts) {
            // Copied for the row's callbacks, which outlive the local list of scripts.
            const QString id = script.id;
            auto *row = new kit::CommonSelectedListItem(
                script.label, id == selected, editing, [this, id] { handleSelected(id); },
                [this, id] { handleToEditor(id); });
            row->setObjectName(QStringLiteral("script-") + id);
            column->addWidget(row);
            m_rows.append(row);
        }
        column->addStretch(1);
    }
    // The old rows may be the ones delivering the press that led here.
    if (QWidget *old = m_list->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_list->setWidget(content);
    // The scroll area paints its content's ground by default; the page's
    // own surface shows through instead.
    content->setAutoFillBackground(false);
    rebuildActions();
}

// Makes the buttons for the current selection: add alone when nothing is selected, otherwise
// delete and edit. Each handler holds the id that was selected when its button was made, and a new
// selection comes with new buttons.
void ScriptsView::rebuildActions()
{
    const QString selected = selectedId();
    QList<QWidget *> actions;
    m_deleteButton = nullptr;
    if (!selected.isEmpty()) {
        m_deleteButton = new kit::IconButton(kit::IconButtonKind::tonal, QStringLiteral("delete"), QString());
        m_deleteButton->setObjectName(QStringLiteral("scriptsDelete"));
        // The binding captures this button and not the member, which is reset or replaced on the
        // next rebuild.
        i18n::bindText(
            m_deleteButton, [](const i18n::AppLocalizations &l) { return l.delete_(); },
            [button = m_deleteButton](const QString &name) { button->setAccessibleName(name); });
        kit::CommonMinIconButtonTheme::apply(m_deleteButton);
        connect(
            m_deleteButton, &QAbstractButton::clicked, this, [this, selected] { handleDelScript(selected); });
        actions.append(m_deleteButton);
    }
    m_mainButton
        = new kit::Button(selected.isEmpty() ? kit::ButtonKind::tonal : kit::ButtonKind::filled, QString());
    m_mainButton->setObjectName(QStringLiteral("scriptsMain"));
    kit::CommonMinFilledButtonTheme::apply(m_mainButton);
    if (selected.isEmpty()) {
        i18n::bindText(m_mainButton, [](const i18n::AppLocalizations &l) { return l.add(); });
        // The returned task is dropped here; a QCoro::Task starts at once and runs on without
        // anyone awaiting it.
        connect(m_mainButton, &QAbstractButton::clicked, this, [this] { handleToEditor(std::nullopt); });
    } else {
        i18n::bindText(m_mainButton, [](const i18n::AppLocalizations &l) { return l.edit(); });
        connect(
            m_mainButton, &QAbstractButton::clicked, this, [this, selected] { handleToEditor(selected); });
    }
    actions.append(m_mainButton);
    m_scaffold->setActions(actions);
}

// The first back clears a selection and the next one closes the page. Both return false: in the
// second case the route has already been closed here, so the scope must not close it again.
QCoro::Task<bool> ScriptsView::backRequested()
{
    if (!selectedId().isEmpty()) {
        m_selection->set(QString());
        co_return false;
    }
    kit::Navigator::closeRouteOf(this);
    co_return false;
}

// Opens the editor for a stored script, or for a new one when no id is given. An id that is no
// longer in the list leaves script empty and is treated as new as well, starting from kTemplate.
QCoro::Task<void> ScriptsView::handleToEditor(std::optional<QString> id)
{
    QPointer<ScriptsView> self(this);
    std::optional<model::Script> script;
    if (id) {
        for (const model::Script &stored : scriptsOf(m_context.globalState).value()) {
            if (stored.id == *id) {
                script = stored;
            }
        }
    }
    const QString label = script ? script->label : QString();
    const QString content = script ? script->content : kTemplate;
    // label and content are captured as the starting texts, which handleEditorPop later compares
    // with the editor's to tell whether anything changed.
    auto builder = [self, script, label, content](kit::SheetType) -> QWidget * {
        EditorPageProps props;
        props.label = label;
        props.content = content;
        props.languages = {model::Language::javaScript};
        props.titleEditable = true;
        props.allowImport = true;
        props.onSave = [self, script](QWidget *editor, const QString &title, const QString &text) {
            if (!self.isNull()) {
                self->handleEditorSave(editor, title, text, script);
            }
        };
        // This lambda is no coroutine: it passes on the task of handleEditorPop, which has its own
        // copies of the arguments, so the captures need not survive a suspension. With the page
        // gone the editor may simply close.
        props.onPop = [self, script, label, content](QWidget *editor, QString title, QString text) {
            return self.isNull() ? mayClose()
                                 : self->handleEditorPop(editor, title, text, label, content, script);
        };
        if (!self.isNull()) {
            props.imports = self->m_context.imports;
            props.isMobileView = &self->m_context.globalState.root().runTimeStates().isMobileViewProvider();
        }
        auto *page = new EditorPage(std::move(props));
        page->setObjectName(QStringLiteral("scriptEditor"));
        return page;
    };
    kit::ExtendProps extend;
    extend.maxWidth = kEditorMaxWidth;
    extend.blur = false;
    auto shown = kit::showExtend(this, builder, extend);
    co_await shown;
}

// Decides whether the editor may close: true lets it go, false keeps it. The strings and the
// script are taken by value because a coroutine copies such parameters into its frame, while
// references could dangle once it waits for the dialog.
QCoro::Task<bool> ScriptsView::handleEditorPop(QWidget *editor, QString title, QString text,
    QString initialLabel, QString initialContent, std::optional<model::Script> script)
{
    if (title == initialLabel && text == initialContent) {
        co_return true;
    }
    // Back drops the changes on Cancel; any other road that would take the editor away leaves
    // it open with them instead, and is not taken.
    const bool leaving = kit::CommonPopScope::isLeaving(editor);
    QPointer<ScriptsView> self(this);
    QPointer<QWidget> page(editor);
    std::optional<bool> answer;
    if (kit::CommonPopScope::isEnding(editor)) {
        // The road cannot be turned back: the script is saved or let go, with the user's word.
        auto asking = kit::askSaveOrLetGo(editor, i18n::appLocalizations().saveChanges());
        answer = co_await asking;
    } else {
        kit::MessageOptions options;
        options.message = i18n::appLocalizations().saveChanges();
        auto asking = kit::showMessage(editor, options);
        answer = co_await asking;
        // A dismissed question has no value and counts as a no. On a leaving road that keeps the
        // editor open; on an ordinary back it falls through and the changes are dropped.
        if (leaving && !answer.value_or(false)) {
            co_return false;
        }
    }
    // Without a yes, or with the page or the editor gone in the meantime, nothing is saved and the
    // editor may close.
    if (!answer.value_or(false) || self.isNull() || page.isNull()) {
        co_return true;
    }
    auto saving = handleEditorSave(page, title, text, script);
    co_await saving;
    // False whatever the save did: on success handleEditorSave has closed the route itself, and
    // when it stopped at a missing or taken name the editor has to stay open with its text.
    co_return false;
}

// Saves the text and closes the editor. Each early return leaves the editor open and the stored
// scripts as they were.
QCoro::Task<void> ScriptsView::handleEditorSave(
    QWidget *editor, QString title, QString text, std::optional<model::Script> script)
{
    QPointer<ScriptsView> self(this);
    QPointer<QWidget> page(editor);
    const auto &l = i18n::appLocalizations();
    const QString oldLabel = script ? script->label : QString();
    // An edited script keeps its id, so a new title changes its label and not its identity; a new
    // one comes from Script::create.
    model::Script candidate
        = script ? model::Script {script->id, title, text} : model::Script::create(title, text);
    if (candidate.label.isEmpty()) {
        kit::InputDialogProps props;
        props.title = l.save();
        props.hintText = l.pleaseEnterScriptName();
        props.autovalidateMode = kit::ValidationMode::onInteraction;
        // Runs while the dialog is open, so it fetches the texts anew and checks the page each
        // time. The script's old label is allowed although it is already in the list.
        props.validator = [self, oldLabel](const QString &value) -> std::optional<QString> {
            const auto &texts = i18n::appLocalizations();
            if (value.isEmpty()) {
                return texts.emptyTip(texts.name());
            }
            if (!self.isNull() && value != oldLabel
                && scriptsOf(self->m_context.globalState).isExits(value)) {
                return texts.existsTip(texts.name());
            }
            return std::nullopt;
        };
        auto asking = kit::showCommonInputDialogAs<QString>(page, new kit::InputDialog(std::move(props)));
        const std::optional<QString> name = co_await asking;
        // No name means the dialog was dismissed, which cancels the save.
        if (self.isNull() || !name || name->isEmpty()) {
            co_return;
        }
        candidate.label = *name;
    }
    state::Scripts &scripts = scriptsOf(m_context.globalState);
    // Needed besides the validator, since a title typed in the editor skips the dialog. Saving
    // "foo" again as "foo" passes; renaming it to "bar" while another script has that label stops
    // here.
    if (candidate.label != oldLabel && scripts.isExits(candidate.label)) {
        kit::MessageOptions options;
        options.message = l.existsTip(l.name());
        options.informs = true;
        // The editor can be gone after the name dialog; the message then appears over the scripts
        // page.
        auto telling = kit::showMessage(page.isNull() ? static_cast<QWidget *>(this) : page.data(), options);
        co_await telling;
        co_return;
    }
    scripts.setScript(candidate);
    // setScript changes observed state, so both pointers are checked once more before the editor's
    // route is closed.
    if (!self.isNull() && !page.isNull()) {
        kit::Navigator::closeRouteOf(page);
    }
}

// The id is copied into the coroutine, because the button that supplied it may be replaced by a
// rebuild while the question is open.
QCoro::Task<void> ScriptsView::handleDelScript(QString id)
{
    QPointer<ScriptsView> self(this);
    const auto &l = i18n::appLocalizations();
    kit::MessageOptions options;
    options.message = l.deleteTip(l.script());
    auto asking = kit::showMessage(this, options);
    const std::optional<bool> answer = co_await asking;
    if (self.isNull() || !answer.value_or(false)) {
        co_return;
    }
    scriptsOf(m_context.globalState).del(id);
    // The selection still names the deleted script; clearing it ends the editing mode and brings
    // back the add button.
    m_selection->set(QString());
}

ScriptsView *openScripts(QWidget *context, ScriptsContext scripts)
{
    auto *view = new ScriptsView(std::move(scripts));
    kit::BaseNavigator::pushPage(context, view);
    return view;
}

} // namespace vantrel::ui::editor
