/*
 * Builds the form for one profile and carries its edits to the store. The fields and the switch
 * hold the edit in progress, m_profile stays the untouched copy they are compared with, and a new
 * file, typed or uploaded, waits in m_fileData. handleConfirm validates the fields, makes the new
 * record and stores it, while handleBack and editorMayPop decide whether the form or the text
 * editor may close. The slow steps are coroutines: those that go on to use the form hold a
 * QPointer to it and check that after waiting.
 */
#include "ui/profiles/EditProfileView.h"

#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"
#include "i18n/AgeText.h"
#include "i18n/LocalizedText.h"
#include "ui/editor/EditorPage.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/Edits.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/LeaveQuestion.h"
#include "ui/kit/page/SmallParts.h"
#include "ui/profiles/ProfileItem.h"
#include "ui/profiles/ProfileSync.h"
#include "util/Extensions.h"
#include "util/MicroDateTime.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::ui::profiles {

namespace {

// Profiles keep the interval in microseconds and the form shows minutes: 3,600,000,000 stored is
// 60 in the field, and 30 in the field is stored as 1,800,000,000.
constexpr qint64 kMicrosPerMinute = 60LL * 1000 * 1000;
// The form closes before the download starts, so the sheet is gone when the
// loading indicator shows.
constexpr async::Duration kUrlUpdateDelay {300};

// Runs on a worker thread, so it takes its own copy of the path and touches no widget. A missing
// path and a directory both give none, which hides the file row.
std::optional<model::FileInfo> readProfileFileInfo(QString path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return std::nullopt;
    }
    return model::FileInfo {info.size(), util::MicroDateTime::fromLocal(info.lastModified().toLocalTime())};
}

// Also run on a worker. A file that cannot be opened reads as an empty text, the same as an empty
// file, and the bytes are taken as UTF-8.
QString readProfileFileText(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// The field comes without a parent; the layout it is added to gives it one. The label is bound, so
// it follows a language change, while the text is set once and then belongs to the user.
kit::OutlinedTextField *makeFormField(i18n::TextOf label, kit::Validator validator, const QString &text)
{
    auto *field = new kit::OutlinedTextField;
    i18n::bindText(field, std::move(label), [field](const QString &value) { field->setLabel(value); });
    field->setValidator(std::move(validator));
    field->setValidationMode(kit::ValidationMode::onSubmit);
    field->setText(text);
    return field;
}

// The answer for an editor whose form is already gone. It is a coroutine because onPop has to
// return a task from both of its branches, and it touches nothing of the form.
QCoro::Task<bool> editorMayCloseAnyway()
{
    co_return true;
}

// Whether the route holding the widget is still on its stack.
bool stillOpen(const QWidget *widget)
{
    // A null widget counts as not open, so callers may pass the data of a QPointer whose widget
    // was deleted during a wait.
    const kit::Route *route = widget == nullptr ? nullptr : kit::Route::of(widget);
    return route != nullptr && route->isActive();
}

} // namespace

std::optional<qint64> parseIntervalMinutes(const QString &text)
{
    bool ok = false;
    // Text that is not a whole decimal number, such as an empty field or 1.5, leaves ok false.
    const qint64 minutes = text.toLongLong(&ok);
    // Beyond this the duration in microseconds would overflow.
    if (!ok || minutes > std::numeric_limits<qint64>::max() / kMicrosPerMinute
        || minutes < std::numeric_limits<qint64>::min() / kMicrosPerMinute) {
        // The largest value let through is 153722867280 minutes; one more would no longer fit in
        // 64 bits once multiplied by kMicrosPerMinute, as editedProfile does.
        return std::nullopt;
    }
    return minutes;
}

// The later members are set from m_profile and not from the parameter, which has been moved from
// by then. This relies on m_profile being declared before m_isSubscription and m_autoUpdate.
EditProfileView::EditProfileView(ProfilesContext context, model::Profile profile, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_profile(std::move(profile))
    , m_isSubscription(!m_profile.url.isEmpty())
    , m_autoUpdate(m_profile.autoUpdate)
{
    setObjectName(QStringLiteral("editProfile"));
    auto *column = new QVBoxLayout;
    // The bottom margin adds up to 88 pixels, the room kept free under the last row for the
    // floating Save button.
    column->setContentsMargins(16, 8 + 16, 16, 72 + 16);
    column->setSpacing(24);

    // A profile without a label opens with an empty name, and the validator then asks for one
    // before anything can be saved.
    m_name = makeFormField([](const i18n::AppLocalizations &l) { return l.name(); },
        [](const QString &text) -> std::optional<QString> {
            if (text.isEmpty()) {
                return i18n::appLocalizations().profileNameNullValidationDesc();
            }
            return std::nullopt;
        },
        m_profile.label.value_or(QString()));
    column->addWidget(m_name);

    // The link the profile had when the form opened decides this once. In a file form the link,
    // switch and interval pointers stay null, so code shared by both forms has to check them or
    // m_isSubscription first.
    if (m_isSubscription) {
        m_url = makeFormField([](const i18n::AppLocalizations &l) { return l.url(); },
            [](const QString &text) -> std::optional<QString> {
                const auto &l = i18n::appLocalizations();
                if (text.isEmpty()) {
                    return l.profileUrlNullValidationDesc();
                }
                if (!util::isUrl(text)) {
                    return l.profileUrlInvalidValidationDesc();
                }
                return std::nullopt;
            },
            m_profile.url);
        // Subscription addresses run long: they show whole over up to five lines.
        m_url->setLineRange(1, 5);
        m_url->setEnterStartsNewLine(true);
        column->addWidget(m_url);

        kit::ListItemProps props;
        // The switch only reports the wish; setAutoUpdate keeps the value and gives the row a new
        // delegate showing it.
        props.delegate = kit::SwitchDelegate {m_autoUpdate, [this](bool value) { setAutoUpdate(value); }};
        m_autoUpdateRow = new kit::ListItem(std::move(props));
        i18n::bindText(
            m_autoUpdateRow, [](const i18n::AppLocalizations &l) { return l.autoUpdate(); },
            [this](const QString &text) { m_autoUpdateRow->setTitle(text); });
        column->addWidget(m_autoUpdateRow);

        m_interval = makeFormField([](const i18n::AppLocalizations &l) { return l.autoUpdateInterval(); },
            [](const QString &text) -> std::optional<QString> {
                const auto &l = i18n::appLocalizations();
                if (text.isEmpty()) {
                    return l.profileAutoUpdateIntervalNullValidationDesc();
                }
                // The same parser that editedProfile uses, so a text accepted here is one that can
                // be stored.
                if (!parseIntervalMinutes(text)) {
                    return l.profileAutoUpdateIntervalInvalidValidationDesc();
                }
                return std::nullopt;
            },
            QString::number(m_profile.autoUpdateDuration / kMicrosPerMinute));
        // The interval counts only while automatic updating is on. A hidden field keeps its text,
        // so switching off and on again loses nothing, but validateShown passes it over.
        m_interval->setVisible(m_autoUpdate);
        column->addWidget(m_interval);
    }

    m_fileRow = new QWidget;
    m_fileRow->setObjectName(QStringLiteral("fileRow"));
    auto *fileColumn = new QVBoxLayout(m_fileRow);
    fileColumn->setContentsMargins(16, 0, 16, 0);
    fileColumn->setSpacing(4);
    auto *fileTitle = new ProfileText(
        static_cast<int>(kit::TextRole::titleMedium), static_cast<int>(colour::Role::onSurface), 1.0);
    i18n::bindText(
        fileTitle, [](const i18n::AppLocalizations &l) { return l.profile(); },
        [fileTitle](const QString &text) { fileTitle->setText(text); });
    m_fileDesc = new ProfileText(
        static_cast<int>(kit::TextRole::bodyMedium), static_cast<int>(colour::Role::onSurfaceVariant), 1.0);
    const auto &l = i18n::appLocalizations();
    m_editChip = new kit::CommonChip(l.edit(), model::ChipType::action);
    m_editChip->setAvatar(QStringLiteral("edit"));
    m_uploadChip = new kit::CommonChip(l.upload(), model::ChipType::action);
    m_uploadChip->setAvatar(QStringLiteral("upload"));
    // A click cannot wait for a coroutine, so the task is detached and runs on by itself; it has
    // to watch for the form's end on its own.
    connect(m_editChip, &QAbstractButton::clicked, this, [this] { async::detach(editProfileFile()); });
    connect(m_uploadChip, &QAbstractButton::clicked, this, [this] { async::detach(uploadProfileFile()); });
    auto *chips = new QHBoxLayout;
    chips->setContentsMargins(0, 8, 0, 0);
    chips->setSpacing(12);
    chips->addWidget(m_editChip);
    chips->addWidget(m_uploadChip);
    chips->addStretch(1);
    fileColumn->addWidget(fileTitle);
    fileColumn->addWidget(m_fileDesc);
    fileColumn->addLayout(chips);
    // Hidden until loadFileInfo has found the file. The two chips sit inside this row and come and
    // go with it.
    m_fileRow->hide();
    column->addWidget(m_fileRow);
    column->addStretch(1);

    auto *form = new QWidget;
    // Setting the layout gives the fields and rows added so far their parent, the form widget.
    form->setLayout(column);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns the fill on for the widget it takes.
    form->setAutoFillBackground(false);
    // A drag that starts on a field selects its text; anywhere else it moves the form.
    kit::applyBaseScrollBehavior(scroll);

    m_save = new kit::ExtendedFab(QStringLiteral("save"), l.save());
    connect(m_save, &QAbstractButton::clicked, this, [this] { async::detach(handleConfirm()); });
    // The button floats over the form's last rows; the form leaves room
    // for it below them.
    auto *body = new kit::FloatLayout(new kit::FloatWrapper(m_save), scroll);

    // The scope may ask after the form was destroyed, so it holds a guarded pointer and not this.
    // With the form gone there is nothing left to ask about, and closing is allowed.
    QPointer<EditProfileView> self(this);
    auto *scope = new kit::CommonPopScope(body, [self](QWidget *guard) -> QCoro::Task<bool> {
        if (self.isNull()) {
            co_return true;
        }
        auto asking = self->handleBack(guard);
        co_return co_await std::move(asking);
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);
    // Started last, because the result is written into the file row and its description, which
    // must exist by then.
    async::detach(loadFileInfo());
}

// Finds the path on the calling thread and gives the worker only that text; the result is taken up
// after the wait, back in the form. The signal is emitted whether or not a file was found.
QCoro::Task<void> EditProfileView::loadFileInfo()
{
    QPointer<EditProfileView> self(this);
    const QString path = m_context.globalState.profileFiles().getProfilePath(m_profile.id);
    auto reading = async::runOnWorker(readProfileFileInfo, path);
    std::optional<model::FileInfo> info = co_await std::move(reading);
    // The form can be closed while the worker reads, and no member may be touched then.
    if (self.isNull()) {
        co_return;
    }
    // A pending upload already stands for the file.
    if (!m_fileInfo) {
        m_fileInfo = std::move(info);
    }
    showFileInfo();
    emit fileInfoLoaded();
}

// Called after the first read and again whenever a pending file replaces the information. The age
// in the text is reckoned from the clock at the moment of the call.
void EditProfileView::showFileInfo()
{
    if (!m_fileInfo) {
        m_fileRow->hide();
        return;
    }
    const auto now = util::MicroDateTime::fromLocal(m_context.clock.currentDateTime().toLocalTime());
    m_fileDesc->setText(m_fileInfo->desc(
        now, [](const util::Age &age) { return i18n::ageText(i18n::appLocalizations(), age); }));
    m_fileRow->show();
}

// The one place where the switch value changes. It keeps the value, the row's delegate and the
// visibility of the interval field in step, and may be called on a file form too, where the row
// and the field are null.
void EditProfileView::setAutoUpdate(bool value)
{
    // Setting the same value again ends here, so the delegate is not replaced without need.
    if (value == m_autoUpdate) {
        return;
    }
    m_autoUpdate = value;
    if (m_autoUpdateRow != nullptr) {
        // The delegate carries its value with it, so a new one is needed for the row to show the
        // change.
        m_autoUpdateRow->setDelegate(kit::SwitchDelegate {value, [this](bool next) { setAutoUpdate(next); }});
    }
    if (m_interval != nullptr) {
        m_interval->setVisible(value);
    }
}

// Checks the fields that count at the moment: the name, the link of a subscription, and the
// interval only while it is shown.
bool EditProfileView::validateShown()
{
    bool valid = m_name->validate();
    if (m_url != nullptr) {
        // validate() stands on the left so that it runs even when an earlier field has failed.
        // With the operands swapped, an empty name would keep the error of a bad link from
        // showing.
        valid = m_url->validate() && valid;
    }
    if (m_interval != nullptr && m_autoUpdate) {
        valid = m_interval->validate() && valid;
    }
    return valid;
}

// Builds the record that Save would store, without checking it. It starts from a copy of
// m_profile, so whatever the form does not edit keeps the value it had when the form opened.
model::Profile EditProfileView::editedProfile() const
{
    model::Profile next = m_profile;
    next.label = m_name->text();
    if (m_isSubscription) {
        next.url = m_url->text();
        next.autoUpdate = m_autoUpdate;
        // The hidden field is not checked: text that is no number there
        // keeps the interval stored.
        if (const auto minutes = parseIntervalMinutes(m_interval->text())) {
            next.autoUpdateDuration = *minutes * kMicrosPerMinute;
        }
    }
    return next;
}

void EditProfileView::closeForm()
{
    kit::Navigator::closeRouteOf(this);
}

// Stores the edit in one of three ways. Without a new file, an unchanged link is stored at once
// and a changed one goes through a download; with a new file, the file is written first and the
// record follows. The form closes only on success, or when its profile no longer exists.
QCoro::Task<void> EditProfileView::handleConfirm()
{
    // m_saving turns a second press away while a save is under way, so the same edit is not stored
    // twice.
    if (m_saving || !validateShown()) {
        co_return;
    }
    QPointer<EditProfileView> self(this);
    // The edit is taken now, before any wait, so typing during a later wait does not change what
    // is being saved.
    model::Profile next = editedProfile();
    if (!profileStillStored()) {
        // Gathers what the user would otherwise lose: the name, the link and the text of a pending
        // file. Empty entries are dropped, so a file form with only a name offers just that name.
        QStringList typed {next.label.value_or(QString()), next.url};
        if (m_fileData) {
            typed << QString::fromUtf8(*m_fileData);
        }
        typed.removeAll(QString());
        auto telling = tellProfileGone(this, typed.join(QStringLiteral("\n")));
        co_await telling;
        if (!self.isNull()) {
            closeForm();
        }
        co_return;
    }
    // From here on, each path that leaves the form open has to set this back to false, or Save
    // would stay dead.
    m_saving = true;
    app::AppController &controller = m_context.controller;
    app::GlobalState &state = m_context.globalState;
    async::Clock &clock = m_context.clock;
    const bool urlChanged = next.url != m_profile.url;

    if (!m_fileData) {
        if (urlChanged) {
            // The download from the new link stores the edit; a failure
            // leaves the stored profile as it was.
            auto downloading = [&controller, &clock, next](async::Duration delay) -> QCoro::Task<void> {
                if (delay > async::Duration::zero()) {
                    auto waiting = clock.sleep(delay);
                    co_await std::move(waiting);
                }
                auto updating = controller.updateProfile(next);
                co_await std::move(updating);
                // After the download the four edited fields are laid over the record as it is
                // stored now. Storing next as a whole would put back old values for whatever the
                // download changed in the meantime.
                controller.root().configStates().profilesProvider().updateProfile(
                    next.id, [&next](const model::Profile &stored) {
                        model::Profile edited = stored;
                        edited.label = next.label;
                        edited.url = next.url;
                        edited.autoUpdate = next.autoUpdate;
                        edited.autoUpdateDuration = next.autoUpdateDuration;
                        return edited;
                    });
            };
            if (m_savingOnALeave) {
                // A road that takes the form away may end the client right after: the save the
                // user confirmed is stored before the form goes.
                // A link that cannot be read says why, and the form stays with the edit.
                auto storing = controller.safeRunVoid(
                    [downloading] { return downloading({}); }, QString(), false, false);
                const bool stored = co_await std::move(storing);
                if (self.isNull()) {
                    co_return;
                }
                if (!stored) {
                    // The form stays open with the edit, so Save has to work again.
                    m_saving = false;
                    co_return;
                }
            } else {
                // Not awaited: the form closes just below while the task waits out the delay and
                // then downloads. The inner closure copies downloading, so it does not depend on
                // this function's locals.
                async::detach(controller.safeRunVoid([downloading] { return downloading(kUrlUpdateDelay); }));
            }
        } else {
            // The link is the same, so there is nothing to download and the record is stored
            // directly.
            controller.setProfileAndAutoApply(next);
        }
        closeForm();
        co_return;
    }

    // A copy of its own: a file picked during the waits below replaces m_fileData but not the
    // bytes being saved.
    const QByteArray bytes = *m_fileData;
    if (!next.url.isEmpty() && next.autoUpdate) {
        const auto &l = i18n::appLocalizations();
        kit::MessageOptions options;
        options.title = l.tip();
        options.message = l.profileHasUpdate();
        auto asking = kit::showMessage(this, options);
        // Only a yes switches automatic updating off in the record being saved. A no or a closed
        // message saves it as chosen, so this question cannot cancel the save.
        const std::optional<bool> answer = co_await std::move(asking);
        if (self.isNull()) {
            co_return;
        }
        if (answer.value_or(false)) {
            next.autoUpdate = false;
        }
    }
    platform::ProfileFiles *files = &state.profileFiles();
    // The closure holds copies of the record and the bytes and a pointer to the file store, so the
    // write does not lean on the form.
    auto saving = controller.safeRun([files, next, bytes]() { return files->saveFile(next, bytes); });
    const std::optional<model::Profile> saved = co_await std::move(saving);
    if (self.isNull()) {
        co_return;
    }
    // Released before the result is looked at: after a failed write the form stays open with its
    // pending file, and Save can be pressed again.
    m_saving = false;
    if (!saved) {
        co_return;
    }
    // Asked a second time because the check at the start may be out of date after the question and
    // the write.
    if (!profileStillStored()) {
        // Deleted while its file was written: the file goes with it, and nothing is listed again.
        QFile::remove(files->getProfilePath(next.id));
        auto telling = tellProfileGone(this, QString::fromUtf8(bytes));
        co_await telling;
        if (!self.isNull()) {
            closeForm();
        }
        co_return;
    }
    // Stores the record that saveFile gave back, not the one handed to it.
    controller.setProfileAndAutoApply(*saved);
    // The new file is stored: leaving now asks nothing more.
    m_fileData.reset();
    closeForm();
}

// Looks the id up in the live list of profiles; m_profile is only a copy and cannot tell whether
// the original was deleted.
bool EditProfileView::profileStillStored() const
{
    const auto &stored = m_context.globalState.root().configStates().profilesProvider().value();
    return std::any_of(stored.begin(), stored.end(),
        [this](const model::Profile &profile) { return profile.id == m_profile.id; });
}

// The context is the widget the offer is shown over, the form or the text editor. The text is
// taken by value, so it lives in the coroutine until the user has answered.
QCoro::Task<void> EditProfileView::tellProfileGone(QWidget *context, QString typed)
{
    auto offering = kit::offerCopy(context, i18n::appLocalizations().profileGoneCannotSave(), typed);
    co_await offering;
}

// A pending file is a change by itself; otherwise the edit is compared with the opening copy field
// by field. A missing label counts as an empty one, so an unnamed profile left alone is not
// reported as edited.
bool EditProfileView::isEdited() const
{
    if (m_fileData) {
        return true;
    }
    const model::Profile edited = editedProfile();
    return edited.label != m_profile.label.value_or(QString()) || edited.url != m_profile.url
        || edited.autoUpdate != m_profile.autoUpdate
        || edited.autoUpdateDuration != m_profile.autoUpdateDuration;
}

// Answers whether the form may close: true lets it go, false keeps it or means that handleConfirm
// has already closed it.
QCoro::Task<bool> EditProfileView::handleBack(QWidget *guard)
{
    // Back lets the fields go as they are and asks about a new file only; a road that takes the
    // form away on its own asks about every change, and stays on Cancel.
    const bool leaving = kit::CommonPopScope::isLeaving(guard);
    const bool ending = kit::CommonPopScope::isEnding(guard);
    // With only the name changed, plain back closes at once, while a road that takes the form away
    // asks. With a new file waiting, both ask.
    if (leaving ? !isEdited() : !m_fileData) {
        co_return true;
    }
    QPointer<EditProfileView> self(this);
    const auto &l = i18n::appLocalizations();
    const QString message = m_fileData ? l.fileIsUpdate() : l.saveChanges();
    std::optional<bool> answer;
    if (ending) {
        auto asking = kit::askSaveOrLetGo(this, message, l.tip());
        answer = co_await std::move(asking);
    } else {
        kit::MessageOptions options;
        options.title = l.tip();
        options.message = message;
        auto asking = kit::showMessage(this, options);
        answer = co_await std::move(asking);
    }
    if (self.isNull()) {
        co_return true;
    }
    // A message closed without an answer counts as a refusal. The form then goes on plain back or
    // when the road cannot be stopped, and stays when the leave can still be called off.
    if (!answer.value_or(false)) {
        // Cancel on back drops, on a leave stays; Exit on a road that cannot stay lets go.
        co_return !leaving || ending;
    }
    // Save closes the form when it succeeds.
    m_savingOnALeave = leaving;
    auto saving = handleConfirm();
    co_await std::move(saving);
    if (!self.isNull()) {
        // Reset for a form that stayed open, so a later press of Save takes the usual way again.
        self->m_savingOnALeave = false;
    }
    if (ending && stillOpen(self.data())) {
        // The fields say what stops it (or the failed save said so): the form is the user's to
        // mend before the pages go.
        kit::CommonPopScope::leaveToUser(guard);
    }
    // Success has closed the route already, and anything else must leave the form standing, so in
    // neither case may the caller close it.
    co_return false;
}

// Opens the profile's text in an editor page and waits for that page to close. The file is read
// only the first time; after that m_fileText holds the last accepted text, so reopening shows the
// edit and not the file on disk.
QCoro::Task<void> EditProfileView::editProfileFile()
{
    QPointer<EditProfileView> self(this);
    if (!m_fileText) {
        const QString path = m_context.globalState.profileFiles().getProfilePath(m_profile.id);
        auto reading = async::runOnWorker(readProfileFileText, path);
        QString text = co_await std::move(reading);
        if (self.isNull()) {
            co_return;
        }
        // A second press during the read may have filled the text already, and that one is kept.
        if (!m_fileText) {
            m_fileText = std::move(text);
        }
    }
    editor::EditorPageProps props;
    props.label = shownName(m_profile);
    props.titleEditable = false;
    props.content = *m_fileText;
    props.languages = {model::Language::yaml};
    props.allowImport = false;
    // The editor's callbacks use the guarded pointer, because they run later, while this function
    // is waiting for the page.
    props.onSave = [self](QWidget *editor, const QString &, const QString &text) {
        if (!self.isNull()) {
            async::detach(self->handleSaveEdit(editor, text));
        }
    };
    props.onPop = [self](QWidget *editor, QString, QString text) -> QCoro::Task<bool> {
        return self.isNull() ? editorMayCloseAnyway() : self->editorMayPop(editor, std::move(text));
    };
    props.isMobileView = &m_context.globalState.root().runTimeStates().isMobileViewProvider();
    auto *page = new editor::EditorPage(std::move(props));
    page->setObjectName(QStringLiteral("profileFileEditor"));
    auto pushed = kit::BaseNavigator::push<QString>(this, page);
    const std::optional<QString> result = co_await std::move(pushed);
    // A result comes only from handleSaveEdit, after the text was accepted. An editor closed in
    // another way gives none, and the pending file stays as it was.
    if (self.isNull() || !result) {
        co_return;
    }
    // The accepted text also becomes the one editorMayPop compares with, so opening the editor
    // again and leaving it unchanged asks nothing.
    m_fileText = *result;
    setPendingFile(result->toUtf8());
}

// Keeps the bytes for handleConfirm; nothing is written to disk here. The file row then describes
// the new content, with its size in bytes and the present moment as its date.
void EditProfileView::setPendingFile(QByteArray bytes)
{
    // Taken before the move, which leaves the parameter without its content.
    const qint64 size = bytes.size();
    m_fileData = std::move(bytes);
    if (m_fileInfo) {
        m_fileInfo = model::FileInfo {
            size, util::MicroDateTime::fromLocal(m_context.clock.currentDateTime().toLocalTime())};
        showFileInfo();
    }
}

// Checks the editor's text with the core and closes the page with that text as its result, which
// editProfileFile is waiting for. On a refusal or a failed check the page stays open.
QCoro::Task<void> EditProfileView::handleSaveEdit(QWidget *editor, QString text)
{
    QPointer<EditProfileView> self(this);
    // The form and the editor page can each go away during the check, so both are watched.
    QPointer<QWidget> page(editor);
    if (!profileStillStored()) {
        auto telling = tellProfileGone(editor, text);
        co_await telling;
        if (!page.isNull()) {
            kit::forgetEdits(page);
            kit::Navigator::closeRouteOf(page);
        }
        co_return;
    }
    app::AppController &controller = m_context.controller;
    corelink::CoreController *core = &m_context.globalState.coreController();
    // Two layers come back: no value means that the check itself failed, an empty text that the
    // core accepted the configuration, and any other text is its reason for refusing.
    auto checking
        = controller.safeRun([core, text]() { return core->validateConfig(text); }, QString(), false, false);
    const std::optional<QString> refusal = co_await std::move(checking);
    if (self.isNull() || page.isNull()) {
        co_return;
    }
    // A check that never answered (shown by the guarded run) proves
    // nothing: the editor stays open with the text.
    if (!refusal) {
        co_return;
    }
    if (!refusal->isEmpty()) {
        kit::MessageOptions options;
        options.title = i18n::appLocalizations().tip();
        options.message = *refusal;
        options.cancelable = false;
        auto telling = kit::showMessage(page, options);
        co_await std::move(telling);
        co_return;
    }
    // The text travels as the route's result to the push in editProfileFile, which asks for a
    // QString, so the any has to hold exactly that type.
    kit::Navigator::closeRouteOf(page, std::any(text));
}

// Answers whether the editor may close. Saving goes through handleSaveEdit, which closes the page
// itself, so that path ends in false as in handleBack.
QCoro::Task<bool> EditProfileView::editorMayPop(QWidget *editor, QString text)
{
    // Compared with the last accepted text and not with the file on disk: an edit accepted earlier
    // is not asked about again.
    if (m_fileText && text == *m_fileText) {
        co_return true;
    }
    // Back drops the text on Cancel; a road that takes the editor away on its own keeps it
    // there instead, and one that cannot be turned back asks Save or let go.
    const bool leaving = kit::CommonPopScope::isLeaving(editor);
    const bool ending = kit::CommonPopScope::isEnding(editor);
    QPointer<EditProfileView> self(this);
    QPointer<QWidget> page(editor);
    std::optional<bool> answer;
    if (ending) {
        auto asking
            = kit::askSaveOrLetGo(editor, i18n::appLocalizations().hasCacheChange(), shownName(m_profile));
        answer = co_await std::move(asking);
    } else {
        kit::MessageOptions options;
        options.title = shownName(m_profile);
        options.message = i18n::appLocalizations().hasCacheChange();
        auto asking = kit::showMessage(editor, options);
        answer = co_await std::move(asking);
        if (leaving && !answer.value_or(false)) {
            co_return false;
        }
    }
    // Reached with a refusal only on plain back or on a road that cannot be stopped; both drop the
    // text. If the form or the page is gone, there is nowhere left to save to.
    if (!answer.value_or(false) || self.isNull() || page.isNull()) {
        co_return true;
    }
    auto saving = handleSaveEdit(page, text);
    co_await std::move(saving);
    if (ending && stillOpen(page.data())) {
        // The text could not be checked (the core is not running) or the core refused it, and
        // what it said is before the user: nothing is written unchecked, and nothing is dropped
        // unasked. The editor stays with the text for the user to copy, mend or save again once
        // the core runs, or to leave with their own word, before the pages go.
        kit::CommonPopScope::leaveToUser(page);
    }
    co_return false;
}

// Picks a file and holds its bytes as the pending file, in place of an earlier one; Save stores
// it.
QCoro::Task<void> EditProfileView::uploadProfileFile()
{
    if (!m_context.pickFile) {
        co_return;
    }
    QPointer<EditProfileView> self(this);
    // The function is copied out of the context, so the guarded run does not reach back into the
    // form.
    const auto pick = m_context.pickFile;
    auto picking = m_context.controller.safeRun([pick]() { return pick(); });
    const auto picked = co_await std::move(picking);
    // Three cases end here without a change: the guarded run failed, nothing was picked, or the
    // picked file is empty. A file already pending stays.
    if (self.isNull() || !picked || !*picked || (*picked)->bytes.isEmpty()) {
        co_return;
    }
    setPendingFile((*picked)->bytes);
}

} // namespace vantrel::ui::profiles
