/*
 * Edits one landing proxy in a sheet and hands the result back through the route instead of
 * storing it. The constructor fills the fields, then takes a snapshot that updateDirtyState()
 * compares with on each change. Saving and leaving both end in closeEditor(), which sets m_closing
 * so that the guard lets the sheet go. Any other way out meets the guard, which asks about unsaved
 * changes: through handlePopRequested() normally, through askAsTheSessionEnds() when the sheet is
 * ending.
 */
#include "ui/landing/LandingProxyEditorView.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/Dropdown.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/page/LeaveQuestion.h"
#include "ui/landing/LandingParts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel::ui::landing {

namespace {

constexpr int kDefaultPort = 1080;
constexpr int kFieldGap = 16;

// A field with its icon before it: the kit's fields have no icon slot of
// their own.
QWidget *withLeadingIcon(const QString &icon, QWidget *field)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Aligned to the top, the icon stays level with the start of the field if the field grows
    // taller.
    layout->addWidget(new CenteredIcon(icon, colour::Role::onSurfaceVariant, 24), 0, Qt::AlignTop);
    layout->addWidget(field, 1);
    return row;
}

QString withOptional(const QString &label, const i18n::AppLocalizations &texts)
{
    return label + QStringLiteral(" (") + texts.optional() + u')';
}

} // namespace

// The order matters: the constructor uses these positions as the dropdown's indexes, and the first
// is the choice for a new proxy. The shown text is also what is saved, so changing a spelling here
// changes the stored scheme.
const QStringList &LandingProxyEditorView::schemes()
{
    static const QStringList values {
        QStringLiteral("socks5"), QStringLiteral("http"), QStringLiteral("https")};
    return values;
}

// Returns the error to show, or nullopt for a valid port. Empty text fails to parse, so it gets
// the "empty" message; "0" and "65536" parse but lie outside the range, while " 443 " passes
// because blanks are trimmed, as handleSave() does too.
std::optional<QString> validateLandingPort(const QString &text)
{
    bool ok = false;
    const qlonglong port = text.trimmed().toLongLong(&ok);
    if (!ok) {
        const auto texts = i18n::appLocalizations();
        return texts.emptyTip(texts.port());
    }
    if (port < 1 || port > 65535) {
        return QStringLiteral("1 - 65535");
    }
    return std::nullopt;
}

// With an item the editor changes it, without one it creates a new proxy. The steps depend on
// their order: opening values, snapshot, change signals, and last the layout that the tab order
// needs.
LandingProxyEditorView::LandingProxyEditorView(
    kit::SheetType type, std::optional<runtime::LandingProxyItem> item, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
{
    setObjectName(QStringLiteral("landingProxyEditor"));
    const auto texts = i18n::appLocalizations();

    m_name = new kit::OutlinedTextField(withOptional(texts.name(), texts));
    m_name->setObjectName(QStringLiteral("landingName"));
    m_scheme = new kit::Dropdown(texts.protocolType());
    m_scheme->setObjectName(QStringLiteral("landingScheme"));
    m_scheme->setItems(schemes());
    m_host = new kit::OutlinedTextField(texts.serverAddress());
    m_host->setObjectName(QStringLiteral("landingHost"));
    // The texts are fetched when the check runs, so the message is in the language of that moment.
    m_host->setValidator([](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) {
            const auto now = i18n::appLocalizations();
            return now.emptyTip(now.serverAddress());
        }
        return std::nullopt;
    });
    m_host->editor()->setInputMethodHints(
        Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_port = new kit::OutlinedTextField(texts.port());
    m_port->setObjectName(QStringLiteral("landingPort"));
    m_port->setValidator(validateLandingPort);
    // Only digits can be typed, and an empty field is allowed so that it can be cleared. The range
    // is left to validateLandingPort().
    m_port->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_port->editor()));
    m_port->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_username = new kit::OutlinedTextField(texts.username());
    m_username->setObjectName(QStringLiteral("landingUsername"));
    m_username->editor()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_password = new kit::OutlinedTextField(texts.password());
    m_password->setObjectName(QStringLiteral("landingPassword"));
    m_password->setPassword(true);
    m_password->setTextHidden(true);
    m_password->editor()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);

    m_form = new kit::Form(kit::ValidationMode::onInteraction, this);
    for (kit::OutlinedTextField *field : {m_name, m_host, m_port, m_username, m_password}) {
        m_form->addField(field);
    }

    // Opening values: the item's, or a new SOCKS5 proxy on the usual port.
    m_name->setText(m_item ? m_item->name : QString());
    m_host->setText(m_item ? m_item->host : QString());
    m_port->setText(m_item ? QString::number(m_item->port) : QString::number(kDefaultPort));
    m_username->setText(m_item ? m_item->username : QString());
    m_password->setText(m_item ? m_item->password : QString());
    const QString scheme = m_item ? m_item->scheme : schemes().first();
    // A stored "HTTP" is lowered to "http" and selects index 1. A scheme not in the list gives -1,
    // which is raised to 0, so "socks5" is shown.
    m_scheme->setCurrentIndex(static_cast<int>(std::max<qsizetype>(0, schemes().indexOf(scheme.toLower()))));
    // The snapshot is read back from the widgets, not from the item, so whatever they made of the
    // values counts as unchanged. An unlisted scheme shown as "socks5" therefore does not make the
    // form dirty by itself.
    m_initialName = m_name->text();
    m_initialHost = m_host->text();
    m_initialPort = m_port->text();
    m_initialUsername = m_username->text();
    m_initialPassword = m_password->text();
    m_initialScheme = currentScheme();

    // Connected only after the snapshot, so filling in the opening values is not compared with
    // initial values that are still empty.
    for (kit::OutlinedTextField *field : {m_name, m_host, m_port, m_username, m_password}) {
        connect(field->editor(), &QLineEdit::textChanged, this, [this] { updateDirtyState(); });
    }
    connect(m_scheme, &kit::Dropdown::currentIndexChanged, this, [this] { updateDirtyState(); });
    // Enter moves on to the next field; in the password it saves.
    const QList<QWidget *> order {m_name, m_scheme, m_host, m_port, m_username, m_password};
    // The password is left out because it has no successor in the list; the + 1 would run past the
    // end. Enter in the name goes to the scheme dropdown.
    for (kit::OutlinedTextField *field : {m_name, m_host, m_port, m_username}) {
        QWidget *next = order[order.indexOf(field) + 1];
        connect(
            field, &kit::OutlinedTextField::submitted, this, [next] { next->setFocus(Qt::TabFocusReason); });
    }
    connect(m_password, &kit::OutlinedTextField::submitted, this, [this] { handleSave(); });

    auto *formBox = new QWidget;
    auto *column = new QVBoxLayout(formBox);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(0);
    column->addWidget(withLeadingIcon(QStringLiteral("label"), m_name));
    column->addSpacing(kFieldGap);
    column->addWidget(withLeadingIcon(QStringLiteral("shield"), m_scheme));
    column->addSpacing(kFieldGap);
    column->addWidget(withLeadingIcon(QStringLiteral("dns"), m_host));
    column->addSpacing(kFieldGap);
    column->addWidget(withLeadingIcon(QStringLiteral("my_location"), m_port));
    column->addSpacing(24);
    column->addWidget(new RoleText(withOptional(texts.authenticationInfo(), texts),
        kit::TextRole::titleMedium, colour::Role::onSurface, 700));
    column->addSpacing(kFieldGap);
    column->addWidget(withLeadingIcon(QStringLiteral("person"), m_username));
    column->addSpacing(kFieldGap);
    column->addWidget(withLeadingIcon(QStringLiteral("lock"), m_password));
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(formBox);
    scroll->widget()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(scroll);

    m_save = new kit::Button(kit::ButtonKind::filled, texts.save());
    m_save->setObjectName(QStringLiteral("landingSave"));
    connect(m_save, &QAbstractButton::clicked, this, [this] { handleSave(); });
    m_scaffold = new kit::AdaptiveSheetScaffold(type, scroll, QString(), QList<QWidget *> {m_save});
    i18n::bindText(m_scaffold->titleLabel(),
        [editing = m_item.has_value()](const i18n::AppLocalizations &shown) -> QString {
            return editing ? shown.editLandingProxy() : shown.addLandingProxy();
        });
    kit::CommonMinFilledButtonTheme::apply(m_save);

    // Any way out but the editor's own closing comes here first.
    QPointer<LandingProxyEditorView> self(this);
    // Returning true lets the sheet go, false keeps it. The view is held by a QPointer because the
    // guard may ask when the view is already gone, and then there is nothing left to protect.
    m_guard = new kit::CommonPopScope(m_scaffold, [self](QWidget *guard) -> QCoro::Task<bool> {
        if (self.isNull() || self->m_closing || !self->m_dirty) {
            co_return true;
        }
        // A sheet that is ending waits here for the user's answer, since the result decides
        // whether it may go.
        if (kit::CommonPopScope::isEnding(guard)) {
            auto asking = self->askAsTheSessionEnds();
            co_return co_await asking;
        }
        // Otherwise the request is refused at once and the question runs on its own; if the user
        // chooses to leave, closeEditor() starts a new close, which passes because m_closing is
        // set.
        async::detach(self->handlePopRequested());
        co_return false;
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_guard);

    // Qt orders tabs only between widgets of the same window, so this waits until the form is in
    // the layout. The inner editors are named because they are what takes the typing.
    setTabOrder(m_name->editor(), m_scheme);
    setTabOrder(m_scheme, m_host->editor());
    setTabOrder(m_host->editor(), m_port->editor());
    setTabOrder(m_port->editor(), m_username->editor());
    setTabOrder(m_username->editor(), m_password->editor());
}

QString LandingProxyEditorView::currentScheme() const
{
    return m_scheme->currentText();
}

// All six values are compared each time, so the flag also falls back to false when an edit is
// undone by hand.
void LandingProxyEditorView::updateDirtyState()
{
    // Exact comparison: a blank added and taken away again is no change.
    const bool dirty = m_name->text() != m_initialName || m_host->text() != m_initialHost
        || m_port->text() != m_initialPort || m_username->text() != m_initialUsername
        || m_password->text() != m_initialPassword || currentScheme() != m_initialScheme;
    m_dirty = dirty;
}

// Returns false and leaves the editor open when a field is invalid; true means that closing has
// been scheduled, not that the sheet has gone. An edited proxy keeps its id, so the result still
// stands for the same entry, and a new one gets a fresh id.
bool LandingProxyEditorView::handleSave()
{
    if (!m_form->validate()) {
        return false;
    }
    runtime::LandingProxyItem item;
    item.id = m_item ? m_item->id : runtime::LandingProxyService::createId();
    item.name = m_name->text().trimmed();
    item.scheme = currentScheme();
    item.host = m_host->text().trimmed();
    // The conversion needs no check of its own, as the form has just run validateLandingPort() on
    // the same text.
    item.port = m_port->text().trimmed().toLongLong();
    item.username = m_username->text().trimmed();
    // A password may begin or end with a blank on purpose.
    item.password = m_password->text();
    closeEditor(item);
    return true;
}

// nullopt closes without a result, which is how changes are dropped.
void LandingProxyEditorView::closeEditor(std::optional<runtime::LandingProxyItem> result)
{
    // Set at once rather than in the timer: the form may still be dirty, and without the flag the
    // guard would ask about changes already saved or given up.
    m_closing = true;
    // After this frame, so a press that led here has finished with its
    // widgets before the sheet goes.
    QTimer::singleShot(0, this, [this, result = std::move(result)] {
        // The std::any holds the item itself, not the optional, so the receiver has to cast to
        // LandingProxyItem.
        if (result) {
            kit::Navigator::closeRouteOf(this, std::any(*result));
        } else {
            kit::Navigator::closeRouteOf(this);
        }
    });
}

// An empty list means the form can be saved. Otherwise there is one line for each field with an
// error, in the order of the form.
QStringList LandingProxyEditorView::whySaveFails()
{
    QStringList reasons;
    if (m_form->validate()) {
        return reasons;
    }
    // With a port of 70000 the error is "1 - 65535", which lacks the field's label, so the line
    // becomes the label, a colon and the range. The empty-host message is built from the same text
    // as its label.
    for (const kit::OutlinedTextField *field : {m_name, m_host, m_port, m_username, m_password}) {
        if (const std::optional<QString> error = field->errorText()) {
            // An error that names its field says it all; the port's range does not.
            reasons.append(
                error->contains(field->label()) ? *error : field->label() + QStringLiteral(": ") + *error);
        }
    }
    return reasons;
}

QCoro::Task<bool> LandingProxyEditorView::askAsTheSessionEnds()
{
    // The session has ended and the sheet cannot stay: the proxy is saved or let go with the
    // user's word. A form that cannot be saved as it is says why, and Save leaves it to the user
    // to mend, the errors shown on their fields, instead of asking again at once.
    QPointer<LandingProxyEditorView> self(this);
    QStringList lines = whySaveFails();
    lines.append(i18n::appLocalizations().saveChanges());
    auto asking = kit::askSaveOrLetGo(this, lines.join(QLatin1Char('\n')));
    const bool save = co_await asking;
    // The view can be destroyed while the question is open; no member may be touched then, and
    // nothing is left to hold the sheet back.
    if (self.isNull()) {
        co_return true;
    }
    // Letting go sets m_closing first, so a further request to the guard passes without a second
    // question.
    if (!save) {
        m_closing = true;
        co_return true;
    }
    if (!handleSave()) {
        kit::CommonPopScope::leaveToUser(m_guard);
    }
    // False after a successful save as well: closeEditor() has already scheduled the close that
    // carries the item, and answering true would let the sheet go ahead of it.
    co_return false;
}

QCoro::Task<void> LandingProxyEditorView::handlePopRequested()
{
    // A second request while the message is open is dropped, so questions do not pile up.
    if (m_confirmOpen) {
        co_return;
    }
    if (!m_dirty) {
        closeEditor(std::nullopt);
        co_return;
    }
    m_confirmOpen = true;
    const auto texts = i18n::appLocalizations();
    QPointer<LandingProxyEditorView> self(this);
    auto asking = kit::showMessage(
        this, kit::MessageOptions {texts.saveChanges(), {}, texts.save(), texts.exit(), true});
    const std::optional<bool> answer = co_await asking;
    // The view may have gone while the message was open, so it is checked before any member is
    // used.
    if (self == nullptr) {
        co_return;
    }
    // Cleared before the answer is acted on: a save that fails validation leaves the editor open,
    // and the next request must be able to ask again.
    m_confirmOpen = false;
    // The answer has three cases: true saves, false leaves without saving, and no value, from a
    // message closed without a choice, keeps the editor open with its changes.
    if (answer == true) {
        handleSave();
    } else if (answer == false) {
        closeEditor(std::nullopt);
    }
}

} // namespace vantrel::ui::landing
