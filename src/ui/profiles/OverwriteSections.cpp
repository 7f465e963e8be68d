/*
 * Shows and edits how one profile overrides its configuration: the choice between standard and
 * script mode, the content belonging to that mode, and a page that turns global rules on or off
 * for this profile. The widgets write through OverwriteAccess, which changes the stored profile,
 * and they redraw when its provider reports the change. A press therefore does not alter the
 * display directly: the store comes first and the widgets follow it. OverwriteContent swaps the
 * mode's widget only when the mode itself changes.
 */
#include "ui/profiles/OverwriteSections.h"

#include "async/UncaughtError.h"
#include "i18n/Localization.h"
#include "i18n/LocalizedText.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Radio.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/IconGlyph.h"
#include "ui/kit/lists/InfoHeader.h"
#include "ui/kit/lists/ReorderableList.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/BaseScaffold.h"
#include "ui/kit/states/NullStatus.h"
#include "ui/profiles/ProfileItem.h"
#include "ui/rules/RuleListEditor.h"
#include "ui/rules/RuleStatusItem.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui::profiles {

namespace {

// Shared by the script cards and the card below them, so that they look like one list.
constexpr double kRowRadius = 18;

// A card holding an icon and a text, or a text and a forward arrow.
kit::CommonCard *makeLabelCard(model::CommonCardType type, const QString &leadingIcon, i18n::TextOf label,
    const QString &trailingIcon, std::function<void()> onPressed)
{
    // Made without a parent; the card takes the content, and the layout the card is added to takes
    // the card.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    // An empty icon name means no icon on that side, so one helper serves both kinds of card.
    if (!leadingIcon.isEmpty()) {
        row->addWidget(new kit::IconGlyph(leadingIcon));
    }
    auto *text = new ProfileText(
        static_cast<int>(kit::TextRole::bodyLarge), static_cast<int>(colour::Role::onSurface), 1.0);
    i18n::bindText(text, std::move(label), [text](const QString &value) {
        text->setText(value);
        // Keeps the label from being squeezed: a text 100 pixels wide asks for at least 124. It is
        // worked out inside the binding, because a new language brings a text of another width.
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(value) + 24);
    });
    row->addWidget(text, 1);
    if (!trailingIcon.isEmpty()) {
        row->addWidget(new kit::IconGlyph(trailingIcon));
    }
    auto *card = new kit::CommonCard(type, content);
    card->setOnPressed(std::move(onPressed));
    return card;
}

} // namespace

// ---- OverwriteAccess

OverwriteAccess::OverwriteAccess(app::GlobalState &state, QString id)
    : m_state(state)
    , m_id(std::move(id))
    , m_provider(state.configViews().profileOverwriteProvider(m_id))
{
}

// May be none. The mode, script and global rule widgets then fall back to a default Overwrite, and
// the list of added rules is shown empty.
std::optional<model::Overwrite> OverwriteAccess::value() const
{
    return m_provider->value();
}

// Changes only the overwrite of the stored profile and copies the rest as it is. The change is
// given the overwrite stored at that moment, not one the widget read earlier, so an edit made
// elsewhere in between is not undone.
void OverwriteAccess::update(const std::function<model::Overwrite(const model::Overwrite &)> &change)
{
    m_state.root().configStates().profilesProvider().updateProfile(
        m_id, [&change](const model::Profile &stored) {
            model::Profile next = stored;
            next.overwrite = change(stored.overwrite);
            return next;
        });
}

// ---- OverwriteTitle

OverwriteTitle::OverwriteTitle(app::GlobalState &state, const QString &id, QWidget *parent)
    : QWidget(parent)
    , m_access(state, id)
{
    // Built with an empty label, which the binding below fills and renews on a language change.
    auto *header = new kit::InfoHeader(kit::Info {QString(), QString()});
    i18n::bindText(
        header, [](const i18n::AppLocalizations &l) { return l.overrideMode(); },
        [header](const QString &text) { header->setLabel(text); });
    // The press only stores the mode; refresh marks the card as selected once the store has
    // changed.
    m_standard = makeLabelCard(
        model::CommonCardType::plain, QStringLiteral("stars"),
        [](const i18n::AppLocalizations &l) { return l.standard(); }, QString(),
        [this] { choose(model::OverwriteType::standard); });
    m_script = makeLabelCard(
        model::CommonCardType::plain, QStringLiteral("rocket"),
        [](const i18n::AppLocalizations &l) { return l.script(); }, QString(),
        [this] { choose(model::OverwriteType::script); });
    m_standard->setObjectName(QStringLiteral("standardMode"));
    m_script->setObjectName(QStringLiteral("scriptMode"));
    // The two cards sit in a row that scrolls sideways when the page is too
    // narrow (or the text too large) for both.
    auto *cardRow = new QWidget;
    cardRow->setAutoFillBackground(false);
    auto *cards = new QHBoxLayout(cardRow);
    cards->setContentsMargins(16, 0, 16, 0);
    cards->setSpacing(16);
    cards->addWidget(m_standard);
    cards->addWidget(m_script);
    // Keeps the cards at the left with their own width when the page is wider than both.
    cards->addStretch(1);
    m_modeRow = new QScrollArea;
    m_modeRow->setObjectName(QStringLiteral("overrideModeRow"));
    m_modeRow->setFrameShape(QFrame::NoFrame);
    m_modeRow->setWidgetResizable(true);
    // Neither scroll bar is shown. The height always fits the cards, and the row is moved sideways
    // through the scroll behavior applied below.
    m_modeRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_modeRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_modeRow->viewport()->setAutoFillBackground(false);
    m_modeRow->setWidget(cardRow);
    // As tall as the cards in the live theme: the row is built before it joins the page's
    // theme, and the text size changes while it is shown.
    cardRow->installEventFilter(this);
    // A first height from the size hint; eventFilter corrects it whenever the cards ask for a new
    // layout.
    m_modeRow->setFixedHeight(cardRow->sizeHint().height());
    m_modeRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::applyBaseScrollBehavior(m_modeRow);
    m_description = new ProfileText(
        static_cast<int>(kit::TextRole::bodySmall), static_cast<int>(colour::Role::onSurfaceVariant), 0.8);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_modeRow);
    layout->addSpacing(12);
    auto *descriptionRow = new QHBoxLayout;
    descriptionRow->setContentsMargins(16, 0, 16, 0);
    descriptionRow->addWidget(m_description);
    layout->addLayout(descriptionRow);
    // The values passed to the listener are not used: refresh reads the store itself, so the first
    // call below and later changes take the same path.
    m_subscription = m_access.provider()->listen(
        this, [this](const std::optional<model::Overwrite> *, const std::optional<model::Overwrite> &) {
            refresh();
        });
    // The description depends on the mode as well as the language, so it is not bound like the
    // other texts and has to be set again here.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] { refresh(); });
    refresh();
}

// Qt sends the card row a LayoutRequest when the size hint of something in it changes, for example
// with a larger font. The scroll area has a fixed height and would not follow by itself, so it is
// set again from the new hint.
bool OverwriteTitle::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && watched == m_modeRow->widget()) {
        m_modeRow->setFixedHeight(m_modeRow->widget()->sizeHint().height());
    }
    // The event is passed on and not consumed, so the row still does its own layout.
    return QWidget::eventFilter(watched, event);
}

// Replaces only the type. The added rules and the chosen script stay stored, so switching to the
// other mode and back brings them up again.
void OverwriteTitle::choose(model::OverwriteType type)
{
    m_access.update([type](const model::Overwrite &stored) {
        model::Overwrite next = stored;
        next.type = type;
        return next;
    });
}

QString OverwriteTitle::description() const
{
    return m_description->text();
}

// Reads the mode from the store and sets the selection of both cards and the description from it,
// so the three cannot disagree. Without a stored overwrite the default one decides.
void OverwriteTitle::refresh()
{
    const model::OverwriteType type = m_access.value().value_or(model::Overwrite {}).type;
    m_standard->setSelected(type == model::OverwriteType::standard);
    m_script->setSelected(type == model::OverwriteType::script);
    const auto &l = i18n::appLocalizations();
    m_description->setText(type == model::OverwriteType::script ? l.scriptModeDesc() : l.standardModeDesc());
}

// ---- StandardContent

StandardContent::StandardContent(ProfilesContext context, const QString &id, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_access(m_context.globalState, id)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 24, 0, 0);
    layout->setSpacing(0);
    // The header gets a layout of its own, so rebuildActions can replace it without having to find
    // its place among the other rows.
    m_headerSlot = new QVBoxLayout;
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_headerSlot);
    layout->addSpacing(8);
    OverwriteAccess *access = &m_access;
    rules::RuleListOptions options;
    // The page scrolls; the list shows every row.
    options.fitRows = true;
    options.selectAllReplaces = true;
    options.insets = QMargins(16, 0, 16, 0);
    // The editor is given a reader and a writer instead of a list: the rules stay in the profile's
    // overwrite, and each call goes to the store. The editor works with QList and the model with
    // std::vector, hence the copying in both directions.
    m_rules = new rules::RuleListEditor(m_context.globalState,
        rules::RuleStore {[access] {
                              const std::optional<model::Overwrite> overwrite = access->value();
                              if (!overwrite) {
                                  return QList<model::Rule>();
                              }
                              const auto &added = overwrite->standardOverwrite.addedRules;
                              return QList<model::Rule>(added.cbegin(), added.cend());
                          },
            [access](QList<model::Rule> next) {
                access->update([&next](const model::Overwrite &stored) {
                    model::Overwrite changed = stored;
                    // Only the added rules are replaced; the ids of the disabled global rules in
                    // the same structure are kept.
                    changed.standardOverwrite.addedRules
                        = std::vector<model::Rule>(next.cbegin(), next.cend());
                    return changed;
                });
            }},
        options);
    layout->addWidget(m_rules);
    m_globalCard = makeLabelCard(
        model::CommonCardType::plain, QString(),
        [](const i18n::AppLocalizations &l) { return l.controlGlobalAddedRules(); },
        QStringLiteral("arrow_forward"), [this] { async::detach(openGlobalRules()); });
    m_globalCard->setObjectName(QStringLiteral("controlGlobalAddedRules"));
    auto *cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(16, 8, 16, 16);
    cardRow->addWidget(m_globalCard);
    layout->addLayout(cardRow);
    kit::CommonMinIconButtonTheme::apply(this);
    kit::CommonMinFilledButtonTheme::apply(this);
    // The button and header texts are fixed when they are made, so a new language needs new ones.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this,
        [this] { rebuildActions(); });
    // A change in the store schedules a rebuild of the list, and the list reports when it is done.
    // The header is renewed only then, so its buttons match the selection that the list really
    // has.
    connect(m_rules, &rules::RuleListEditor::rebuilt, this, [this] { rebuildActions(); });
    m_overwriteSubscription = m_access.provider()->listen(
        this, [this](const std::optional<model::Overwrite> *, const std::optional<model::Overwrite> &) {
            m_rules->scheduleRebuild();
        });
    // Makes the first header, as none exists before this call.
    rebuildActions();
}

QList<model::Rule> StandardContent::rules() const
{
    return m_rules->rules();
}

QSet<QString> StandardContent::selection() const
{
    return m_rules->selection();
}

kit::ReorderableList *StandardContent::list() const
{
    return m_rules->list();
}

// Builds the header anew for the present selection: Delete and Select all while something is
// selected, otherwise Add.
void StandardContent::rebuildActions()
{
    const auto &l = i18n::appLocalizations();
    const QSet<QString> selected = selection();
    // These point into the old header, which is about to go. They are cleared first, so the
    // buttons that are not made this time stay null.
    m_add = nullptr;
    m_delete = nullptr;
    m_selectAll = nullptr;
    QList<QWidget *> actions;
    if (!selected.isEmpty()) {
        auto *remove = new kit::IconButton(kit::IconButtonKind::tonal, QStringLiteral("delete"), l.delete_());
        connect(remove, &QAbstractButton::clicked, this, [this] { async::detach(deleteSelected()); });
        m_delete = remove;
        auto *all = new kit::Button(kit::ButtonKind::filled, l.selectAll());
        connect(all, &QAbstractButton::clicked, this, [this] { selectAll(); });
        m_selectAll = all;
        actions << remove << all;
    } else {
        auto *add = new kit::Button(kit::ButtonKind::tonal, l.add());
        // No rule is passed, which asks for a new one instead of an edit.
        connect(add, &QAbstractButton::clicked, this, [this] { async::detach(addOrUpdate(std::nullopt)); });
        m_add = add;
        actions << add;
    }
    auto *header = new kit::InfoHeader(kit::Info {l.addedRules(), QString()}, actions);
    if (m_header != nullptr) {
        m_headerSlot->removeWidget(m_header);
        m_header->hide();
        // Deleted later, because this can run from a click on one of the header's own buttons,
        // which must outlive its signal. It is taken out and hidden at once, so the old and the
        // new header are not seen together.
        m_header->deleteLater();
    }
    m_header = header;
    m_headerSlot->addWidget(header);
}

// The rule editor owns the selection and the order, so this call and those below are only handed
// on. The header is left alone here and follows the editor's rebuilt signal.
void StandardContent::toggleSelected(const QString &id)
{
    m_rules->toggleSelected(id);
}

void StandardContent::selectAll()
{
    m_rules->selectAll();
}

void StandardContent::reorder(int from, int to)
{
    m_rules->reorder(from, to);
}

bool StandardContent::clearSelection()
{
    return m_rules->clearSelection();
}

// Returns the editor's own task without waiting for it, so the caller decides whether to await or
// detach it.
QCoro::Task<void> StandardContent::addOrUpdate(std::optional<model::Rule> rule)
{
    return m_rules->addOrUpdate(std::move(rule));
}

QCoro::Task<void> StandardContent::deleteSelected()
{
    return m_rules->deleteSelected();
}

// The page gets the state and the profile id and makes its own access from them; what is toggled
// there comes back through the store and not as a result. Nothing of this widget is used after the
// wait, so no guarded pointer is needed.
QCoro::Task<void> StandardContent::openGlobalRules()
{
    auto *page = new EditGlobalAddedRules(m_context.globalState, m_access.id());
    auto pushed = kit::BaseNavigator::pushPage(this, page);
    co_await std::move(pushed);
}

// ---- ScriptContent

ScriptContent::ScriptContent(ProfilesContext context, const QString &id, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_access(m_context.globalState, id)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 24, 0, 0);
    layout->setSpacing(0);
    auto *header = new kit::InfoHeader(kit::Info {QString(), QString()});
    i18n::bindText(
        header, [](const i18n::AppLocalizations &l) { return l.overrideScript(); },
        [header](const QString &text) { header->setLabel(text); });
    layout->addWidget(header);
    layout->addSpacing(8);
    // The script rows have their own layout, which lets rebuild empty and fill it while the header
    // above and the card below stay in place.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(16, 0, 16, 0);
    m_rowsLayout->setSpacing(0);
    layout->addLayout(m_rowsLayout);
    // The press handler works with its own copy of the context and a guarded pointer, so it does
    // not read members of a widget that may be gone.
    ProfilesContext shared = m_context;
    QPointer<ScriptContent> self(this);
    m_configure = makeLabelCard(
        model::CommonCardType::plain, QString(),
        [](const i18n::AppLocalizations &l) { return l.goToConfigureScript(); },
        QStringLiteral("arrow_forward"),
        [self, shared] {
            if (!self.isNull()) {
                auto *page
                    = new editor::ScriptsView(editor::ScriptsContext {shared.globalState, shared.imports});
                async::detach(kit::BaseNavigator::pushPage(self, page));
            }
        });
    m_configure->setRadius(kRowRadius);
    m_configure->setObjectName(QStringLiteral("goToConfigureScript"));
    auto *configureRow = new QHBoxLayout;
    configureRow->setContentsMargins(16, 4, 16, 16);
    configureRow->addWidget(m_configure);
    layout->addLayout(configureRow);

    // The rows depend on two things, the list of scripts and the profile's choice, and a change in
    // either one rebuilds them all.
    auto &scripts = m_context.globalState.root().configStates().scriptsProvider();
    m_scriptsSubscription = scripts.listen(this, [this](const auto *, const auto &) { rebuild(); });
    m_overwriteSubscription = m_access.provider()->listen(
        this, [this](const std::optional<model::Overwrite> *, const std::optional<model::Overwrite> &) {
            rebuild();
        });
    rebuild();
}

// Choosing works as a toggle: with script a stored, pressing a clears the choice, and pressing b
// replaces it with b. The row and its radio button both end up here, and rebuild then shows the
// result.
void ScriptContent::chooseScript(const QString &scriptId)
{
    // The stored choice decides, not the one on screen.
    m_access.update([&scriptId](const model::Overwrite &stored) {
        model::Overwrite next = stored;
        if (stored.scriptOverwrite.scriptId == scriptId) {
            next.scriptOverwrite.scriptId.reset();
        } else {
            next.scriptOverwrite.scriptId = scriptId;
        }
        return next;
    });
}

// Throws the rows and their radio group away and builds them again from the stored scripts and
// choice, so no row has to be matched with a changed script.
void ScriptContent::rebuild()
{
    for (kit::CommonCard *row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        // A press on a row stores the choice and can lead back here while that row is still
        // handling the press, so it must not be deleted on the spot. Hiding it keeps it out of
        // sight until then.
        row->deleteLater();
    }
    m_rows.clear();
    if (m_group != nullptr) {
        m_group->deleteLater();
    }
    // A new group for each build, so radio buttons of deleted rows are not left in it.
    m_group = new kit::RadioGroup(this);
    // Matches chooseScript, where pressing the chosen script again clears the choice.
    m_group->setToggleable(true);
    const std::optional<QString> chosen
        = m_access.value().value_or(model::Overwrite {}).scriptOverwrite.scriptId;
    for (const model::Script &script : m_context.globalState.config().scripts) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(8);
        auto *radio = new kit::Radio(script.id, script.label);
        radio->setFixedSize(24, 24);
        m_group->addRadio(radio);
        auto *label = new ProfileText(
            static_cast<int>(kit::TextRole::bodyLarge), static_cast<int>(colour::Role::onSurface), 1.0);
        label->setText(script.label);
        row->addWidget(radio);
        row->addWidget(label, 1);
        auto *card = new kit::CommonCard(model::CommonCardType::filled, content);
        card->setRadius(kRowRadius);
        card->setObjectName(QStringLiteral("script-") + script.id);
        // Copied for the closures below, which outlive the loop and its reference to the script.
        const QString id = script.id;
        card->setOnPressed([this, id] { chooseScript(id); });
        connect(radio, &QAbstractButton::clicked, this, [this, id] { chooseScript(id); });
        card->setContentsMargins(0, 4, 0, 4);
        m_rowsLayout->addWidget(card);
        m_rows.append(card);
    }
    // Set after the radio buttons have been added, so the chosen one is there to be marked. An
    // empty QVariant stands for no choice.
    m_group->setValue(chosen ? QVariant(*chosen) : QVariant());
}

// ---- OverwriteContent

OverwriteContent::OverwriteContent(ProfilesContext context, const QString &id, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_access(m_context.globalState, id)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Fires for changes to the overwrite that leave the mode alone as well; refresh sorts those
    // out.
    m_subscription = m_access.provider()->listen(
        this, [this](const std::optional<model::Overwrite> *, const std::optional<model::Overwrite> &) {
            refresh();
        });
    refresh();
}

// Keeps exactly one content widget alive for the current mode and makes a new one when the mode
// changes. The new widget reads what it shows from the store, so nothing is handed over from the
// old one.
void OverwriteContent::refresh()
{
    const model::OverwriteType type = m_access.value().value_or(model::Overwrite {}).type;
    // Adding a rule or choosing a script changes the overwrite but not its type, and ends here.
    // Without this check each such edit would replace the content and lose the selection in the
    // rule list.
    if (m_shownType == type) {
        return;
    }
    m_shownType = type;
    if (m_standard != nullptr) {
        m_standard->hide();
        m_standard->deleteLater();
        // Cleared along with the delayed deletion, so the pointer of the mode not shown is null
        // and the old widget is not handled twice.
        m_standard = nullptr;
    }
    if (m_script != nullptr) {
        m_script->hide();
        m_script->deleteLater();
        m_script = nullptr;
    }
    if (type == model::OverwriteType::script) {
        m_script = new ScriptContent(m_context, m_access.id());
        m_layout->addWidget(m_script);
    } else {
        // A missing overwrite comes here too if the default type is not script. The widget has no
        // parent until the layout takes it.
        m_standard = new StandardContent(m_context, m_access.id());
        m_layout->addWidget(m_standard);
    }
}

// ---- EditGlobalAddedRules

EditGlobalAddedRules::EditGlobalAddedRules(app::GlobalState &state, const QString &id, QWidget *parent)
    : QWidget(parent)
    , m_access(state, id)
{
    setObjectName(QStringLiteral("editGlobalRules"));
    auto *listHost = new QWidget;
    m_listLayout = new QVBoxLayout(listHost);
    m_listLayout->setContentsMargins(16, 16, 16, 16);
    m_listLayout->setSpacing(8);
    // The stretch stays the last item and pushes the rows to the top; rebuild inserts the rows in
    // front of it.
    m_listLayout->addStretch(1);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(listHost);
    // Taking the widget turns its fill on; the page's surface should show.
    listHost->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(m_scroll);
    m_empty = new kit::NullStatus(QString(), kit::EmptyIllustration::rule);
    i18n::bindText(
        m_empty, [](const i18n::AppLocalizations &l) { return l.nullTip(l.rule()); },
        [this](const QString &text) { m_empty->setLabel(text); });
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_scroll);
    bodyLayout->addWidget(m_empty);
    auto *scaffold = new kit::BaseScaffold(i18n::appLocalizations().editGlobalRules(), body);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    // The rows come from the global rules and their switches from this profile's overwrite, so
    // both are listened to.
    auto &rules = state.root().configStates().rulesProvider();
    m_rulesSubscription = rules.listen(this, [this](const auto *, const auto &) { rebuild(); });
    m_overwriteSubscription = m_access.provider()->listen(
        this, [this](const std::optional<model::Overwrite> *, const std::optional<model::Overwrite> &) {
            rebuild();
        });
    rebuild();
}

// The profile stores the rules that are off, not those that are on, so a global rule added later
// starts switched on. With r1 stored, toggling r2 gives r1 and r2, and toggling r1 after that
// leaves r2.
void EditGlobalAddedRules::toggle(const QString &ruleId)
{
    m_access.update([&ruleId](const model::Overwrite &stored) {
        model::Overwrite next = stored;
        QStringList &disabled = next.standardOverwrite.disabledRuleIds;
        if (disabled.contains(ruleId)) {
            // Removes every entry with this id, so a repeated one cannot keep the rule off.
            disabled.removeAll(ruleId);
        } else {
            disabled.append(ruleId);
        }
        return next;
    });
}

// Replaces all rows with new ones, in the order of the global rules. The old rows are deleted
// later, because toggling one of them is what can bring the call here.
void EditGlobalAddedRules::rebuild()
{
    for (QWidget *row : std::as_const(m_rows)) {
        m_listLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const QList<model::Rule> globals = m_access.state().config().rules;
    const QStringList disabled
        = m_access.value().value_or(model::Overwrite {}).standardOverwrite.disabledRuleIds;
    // Counts the position up from the top. Appending instead would put the rows behind the
    // stretch: with three rules the rows take 0 to 2 and the stretch ends up at 3.
    int index = 0;
    for (const model::Rule &rule : globals) {
        const QString id = rule.id;
        // A rule is on when its id is not in the disabled list. The value the switch reports is
        // ignored, since toggle turns around whatever is stored.
        auto *row = new rules::RuleStatusItem(!disabled.contains(id), rule, [this, id](bool) { toggle(id); });
        m_listLayout->insertWidget(index++, row);
        m_rows.append(row);
    }
    // Exactly one of the two is visible: the notice without any global rules, otherwise the list.
    m_empty->setVisible(globals.isEmpty());
    m_scroll->setVisible(!globals.isEmpty());
}

} // namespace vantrel::ui::profiles
