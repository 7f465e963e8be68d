/*
 * Assembles the editing page from a title field, a code view, a find controller with its panel and
 * a selection menu, then moves text between them and the callbacks in EditorPageProps. The
 * constructor settles read-only mode first, from the absence of onSave, and the save button and
 * the imports depend on it. Edits to the title or the text lead to updateSave(), which compares
 * both with the opening values kept in m_props and m_contentBytes. Leaving goes through mayPop(),
 * and a successful import ends in importText(). The page can be destroyed while a coroutine waits,
 * so the coroutines hold a QPointer to find out.
 */
#include "ui/editor/EditorPage.h"

#include "i18n/Localization.h"
#include "i18n/LocalizedText.h"
#include "platform/http/HttpClient.h"
#include "state/State.h"
#include "ui/editor/CodeEditor.h"
#include "ui/editor/ContextMenuControllerImpl.h"
#include "ui/editor/FindController.h"
#include "ui/editor/FindPanel.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/page/CommonScaffold.h"
#include "util/Extensions.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <cstring>
#include <exception>

namespace vantrel::ui::editor {

Q_LOGGING_CATEGORY(lcEditorPage, "vantrel.ui.editor")

namespace {

// The title: a borderless field in the title-large style.
QLineEdit *makeTitleField(const EditorPageProps &props, QWidget *owner)
{
    // Created without a parent; the constructor hands the field to the scaffold as its custom
    // title.
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("editorTitle"));
    field->setFrame(false);
    field->setMaxLength(EditorPage::kTitleMaxLength);
    field->setText(props.label);
    field->setEnabled(props.titleEditable);
    i18n::bindText(
        owner, [](const i18n::AppLocalizations &l) { return l.unnamed(); },
        [field](const QString &hint) { field->setPlaceholderText(hint); });
    return field;
}

// The answer as text when it is a success; a failed status is an error,
// so that an error page never replaces the text.
QString importedBody(const platform::http::HttpResponse &response)
{
    // Accepts 200 to 299. A 204 passes with whatever body it has, while a 304 or a 404 throws, and
    // handleImportFormUrl() handles that like a failure of the transfer itself.
    if (response.status < 200 || response.status >= 300) {
        throw platform::http::HttpError(platform::http::HttpError::Kind::status,
            QStringLiteral("HTTP status %1").arg(response.status), response.status);
    }
    return response.text();
}

// A failed URL import by its message name, with the detail that reads alike in every language
// (the status, the system's own words); the English words of the HTTP layer stay in the log.
QString urlImportFailure(const std::exception &error)
{
    using Kind = platform::http::HttpError::Kind;
    // The cast singles out HTTP failures. Other exceptions, and HTTP errors of a kind that returns
    // nothing here, end at the generic name below. A 404 gives "importUrlStatus: HTTP 404".
    if (const auto *http = dynamic_cast<const platform::http::HttpError *>(&error)) {
        switch (http->kind()) {
        case Kind::status:
            return QStringLiteral("importUrlStatus: HTTP %1").arg(http->status());
        case Kind::connection:
            return QStringLiteral("importUrlUnreachable: ") + http->message();
        case Kind::timeout:
            return QStringLiteral("importUrlTimeout");
        case Kind::tooLarge:
            return QStringLiteral("importUrlTooLarge");
        case Kind::format:
            break;
        }
    }
    return QStringLiteral("importUrlFailed");
}

} // namespace

// Members are initialised in the order of their declaration, and this list relies on it: props is
// moved into m_props first, and the others read m_props afterwards. m_readOnly has to be declared
// before m_editor, which takes it as an argument.
EditorPage::EditorPage(EditorPageProps props, QWidget *parent)
    : QWidget(parent)
    , m_props(std::move(props))
    , m_readOnly(!m_props.onSave)
    , m_contentBytes(m_props.content.toUtf8())
    , m_title(makeTitleField(m_props, this))
    , m_editor(new CodeEditor(m_props.languages, m_readOnly))
{
    setObjectName(QStringLiteral("editorPage"));
    m_editor->setObjectName(QStringLiteral("codeEditor"));
    // Loaded before textChanged is connected to updateSave() below, so the opening text does not
    // pass for an edit; the closing call of updateSave() sets the button's first state.
    m_editor->setInitialText(m_props.content);
    // The controller refers to the editor, and the panel to the controller, so they are built in
    // this order.
    m_find = std::make_unique<FindController>(*m_editor);
    const bool mobile = m_props.isMobileView != nullptr && m_props.isMobileView->value();
    m_findPanel = new FindPanel(*m_find, mobile);
    m_toolbar = std::make_unique<ContextMenuControllerImpl>(*m_editor, *this, m_readOnly);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_findPanel);
    column->addWidget(m_editor, 1);

    QList<QWidget *> actions;
    // Without onSave there is no button at all and m_save stays null, which updateSave() has to
    // test for.
    if (!m_readOnly) {
        m_save = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("save"), QString());
        m_save->setObjectName(QStringLiteral("editorSave"));
        i18n::bindText(
            m_save, [](const i18n::AppLocalizations &l) { return l.save(); },
            [this](const QString &name) { m_save->setAccessibleName(name); });
        // Title and text are read at the click, so the callback receives the state of that moment.
        connect(m_save, &QAbstractButton::clicked, this, [this] {
            if (m_props.onSave) {
                m_props.onSave(this, title(), text());
            }
        });
        actions.append(m_save);
    }
    // The first function builds the button that opens the menu, the second the menu itself. Taking
    // the entries from menuItems() when the menu is built lets undo and redo follow the editor's
    // history at that moment.
    m_menu = new kit::CommonPopupBox(
        [](kit::CommonPopupBox::Open open) {
            auto *more
                = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("more_vert"), QString());
            more->setObjectName(QStringLiteral("editorMore"));
            QObject::connect(more, &QAbstractButton::clicked, more, [open] { open({}); });
            return more;
        },
        [this] { return new kit::CommonPopupMenu(menuItems()); });
    actions.append(m_menu);

    kit::ScaffoldProps scaffold;
    scaffold.body = body;
    scaffold.customTitle = m_title;
    scaffold.actions = actions;
    m_scaffold = new kit::CommonScaffold(std::move(scaffold));
    m_scope = new kit::CommonPopScope(m_scaffold, [this](QWidget *context) { return mayPop(context); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scope);

    // styleTitle() reads the theme through m_listener, so the listener must be assigned before the
    // first call below.
    m_listener = new kit::ThemeListener(m_title, [this] { styleTitle(); });
    styleTitle();

    connect(m_editor, &QsciScintilla::textChanged, this, &EditorPage::updateSave);
    connect(m_title, &QLineEdit::textChanged, this, &EditorPage::updateSave);
    connect(m_editor, &CodeEditor::findRequested, this, &EditorPage::handleSearch);
    connect(m_editor, &CodeEditor::escapePressed, this, [this] { m_find->close(); });
    connect(m_editor, &CodeEditor::selectionMenuRequested, this, [this](QPoint at) { m_toolbar->show(at); });
    // Closing the find bar while its field has the focus would leave the keyboard in a closed bar,
    // so the focus returns to the editor. Focus held elsewhere is left alone, and a read-only page
    // does not move it.
    connect(m_find.get(), &FindController::changed, this, [this] {
        if (!m_find->isOpen() && m_findPanel->searchField()->hasFocus() && !m_readOnly) {
            m_editor->setFocus(Qt::OtherFocusReason);
        }
    });
    // The flag was read once above for the panel's first layout; from here on its changes are
    // forwarded.
    if (m_props.isMobileView != nullptr) {
        m_props.isMobileView->listen(
            this, [this](const bool *, const bool &isMobile) { m_findPanel->setMobile(isMobile); });
    }
    updateSave();
}

EditorPage::~EditorPage()
{
    // The helpers go while the editor they refer to still exists: child widgets are deleted only
    // later, in QWidget's destructor. The menu is hidden before its controller is destroyed.
    m_toolbar->hide();
    m_toolbar.reset();
    m_find.reset();
}

QString EditorPage::title() const
{
    return m_title->text();
}

QString EditorPage::text() const
{
    return m_editor->text();
}

bool EditorPage::isChanged() const
{
    // No dirty flag is kept; only the present contents count, so taking an edit back by hand makes
    // the page unchanged again.
    if (m_title->text() != m_props.label) {
        return true;
    }
    // Compared in the editor's own bytes: no copy of a large text on every
    // keystroke.
    const long length = m_editor->byteLength();
    // Both lengths are UTF-8 bytes, so unequal ones settle the answer without reading the text:
    // "é" counts 2 and "e" counts 1.
    if (length != m_contentBytes.size()) {
        return true;
    }
    // The pointer leads into Scintilla's own buffer and holds only until the text is next
    // modified, so it is used at once and not kept.
    const auto *bytes = static_cast<const char *>(
        m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    // The lengths are equal here. Zero means two empty texts, which count as unchanged without a
    // call to memcmp.
    return length > 0
        && std::memcmp(bytes, m_contentBytes.constData(), static_cast<std::size_t>(length)) != 0;
}

void EditorPage::styleTitle()
{
    const kit::Theme &theme = m_listener->theme();
    m_title->setFont(theme.text[kit::TextRole::titleLarge].font());
    QPalette palette = m_title->palette();
    // The transparent base lets the background behind the title show through. A title that cannot
    // be edited is a disabled field, yet its text keeps the colour of an editable one.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme.color(colour::Role::onSurface));
    palette.setColor(QPalette::PlaceholderText, theme.color(colour::Role::onSurfaceVariant));
    palette.setColor(QPalette::Disabled, QPalette::Text, theme.color(colour::Role::onSurface));
    m_title->setPalette(palette);
}

void EditorPage::updateSave()
{
    if (m_save != nullptr) {
        m_save->setEnabled(isChanged());
    }
}

QCoro::Task<bool> EditorPage::mayPop(QWidget *context)
{
    if (!m_props.onPop) {
        co_return true;
    }
    QPointer<EditorPage> self(this);
    // Title and text are passed by value, as a snapshot: edits made while the answer is pending do
    // not reach the callback.
    auto asking = m_props.onPop(context, title(), text());
    const bool allowed = co_await asking;
    // A page destroyed during the wait answers false even when the callback allowed the pop. No
    // member is read after the wait.
    co_return allowed && !self.isNull();
}

void EditorPage::handleSearch()
{
    m_find->findMode();
}

QList<kit::PopupMenuItemData> EditorPage::menuItems()
{
    const auto &l = i18n::appLocalizations();
    QList<kit::PopupMenuItemData> items;
    items.append(kit::PopupMenuItemData(
        l.search(), [this] { handleSearch(); }, QStringLiteral("search")));
    // An empty function stands for an entry without an action. Undo and redo are listed either
    // way, so the entries keep their places.
    std::function<void()> undo;
    if (m_editor->isUndoAvailable()) {
        undo = [this] { m_editor->undo(); };
    }
    items.append(kit::PopupMenuItemData(l.undo(), undo, QStringLiteral("undo")));
    std::function<void()> redo;
    if (m_editor->isRedoAvailable()) {
        redo = [this] { m_editor->redo(); };
    }
    items.append(kit::PopupMenuItemData(l.redo(), redo, QStringLiteral("redo")));
    if (m_props.allowImport && !m_readOnly) {
        // An import whose source this road did not hand in would close its
        // dialog and do nothing: only what can be carried out is offered.
        QList<kit::PopupMenuItemData> imports;
        if (m_props.imports.fetchText) {
            imports.append(kit::PopupMenuItemData(l.importUrl(), [this] { handleImportFormUrl(); }));
        }
        if (m_props.imports.pickFile) {
            imports.append(kit::PopupMenuItemData(l.importFile(), [this] { handleImportFormFile(); }));
        }
        // With neither source present the submenu would be empty, so its parent entry is left out.
        // That parent has no action of its own.
        if (!imports.isEmpty()) {
            items.append(kit::PopupMenuItemData(
                l.externalFetch(), {}, QStringLiteral("arrow_downward"), false, std::move(imports)));
        }
    }
    return items;
}

void EditorPage::importText(const QString &text)
{
    // Both imports end here: the old text is replaced as a whole, nothing is merged.
    m_editor->replaceAllText(text);
}

QCoro::Task<void> EditorPage::handleImportFormUrl()
{
    QPointer<EditorPage> self(this);
    const auto &l = i18n::appLocalizations();
    kit::InputDialogProps props;
    props.title = l.import();
    props.labelText = l.url();
    props.autovalidateMode = kit::ValidationMode::onInteraction;
    // An empty value gets its own message before the URL check, and nullopt accepts the input. The
    // texts are looked up on each call and nothing of the page is captured.
    props.validator = [](const QString &value) -> std::optional<QString> {
        const auto &texts = i18n::appLocalizations();
        if (value.isEmpty()) {
            return texts.emptyTip(texts.value());
        }
        if (!util::isUrl(value)) {
            return texts.urlTip(texts.value());
        }
        return std::nullopt;
    };
    auto shown = kit::showCommonInputDialogAs<QString>(this, new kit::InputDialog(std::move(props)));
    const std::optional<QString> url = co_await shown;
    // self is tested first, because m_props belongs to the page and must not be read once it is
    // gone. No value means the dialog gave no URL.
    if (self.isNull() || !url || !m_props.imports.fetchText) {
        co_return;
    }
    QString body;
    try {
        auto fetching = m_props.imports.fetchText(*url);
        // The page may be gone after this wait, so the result stays in locals until self has been
        // tested. A failure is logged either way, but shown only on a living page.
        const platform::http::HttpResponse response = co_await fetching;
        body = importedBody(response);
    } catch (const std::exception &error) {
        // The text stays; the user hears why.
        qCWarning(lcEditorPage) << "URL import failed:" << error.what();
        if (!self.isNull()) {
            kit::showNotifier(this, i18n::Localization::instance().failureText(urlImportFailure(error)));
        }
        co_return;
    }
    if (!self.isNull()) {
        importText(body);
    }
}

QCoro::Task<void> EditorPage::handleImportFormFile()
{
    QPointer<EditorPage> self(this);
    // menuItems() leaves the entry out when there is no picker, but this method is public, and
    // calling an empty std::function would throw.
    if (!m_props.imports.pickFile) {
        co_return;
    }
    std::optional<app::ImportPickers::PickedFile> file;
    try {
        auto picking = m_props.imports.pickFile();
        file = co_await picking;
    } catch (const std::exception &error) {
        qCWarning(lcEditorPage) << "file import failed:" << error.what();
        if (!self.isNull()) {
            // The picker names its failures; the file's path and the system's words follow the name.
            kit::showNotifier(
                this, i18n::Localization::instance().failureText(QString::fromUtf8(error.what())));
        }
        co_return;
    }
    // A cancelled picker ends quietly, unlike a failure, which is shown to the user.
    if (self.isNull() || !file) {
        co_return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The bytes are decoded as the result is converted to QString, so hasError() has a meaning
    // only after this line.
    const QString text = decoder.decode(file->bytes);
    if (decoder.hasError()) {
        // Replacing the text with a lossy decoding would lose the user's
        // bytes on the next save; the text stays as it was.
        kit::showNotifier(this, i18n::appLocalizations().fileNotUtf8());
        co_return;
    }
    importText(text);
}

} // namespace vantrel::ui::editor
