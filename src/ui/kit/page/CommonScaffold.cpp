/*
 * Stacks a bar, a row of keyword chips and a body in one column, with an optional floating button
 * over the lower right corner. Unless the caller supplies a bar, buildBar makes its parts once and
 * rebuildBar arranges them for plain, search or edit mode. Parts not in use wait hidden as direct
 * children of m_bar, and the accessors rely on that to tell what is on show. m_props holds what
 * the caller passed, m_state the live copy that user actions change. A change of search or edit
 * state updates m_state, rebuilds the bar and then emits appBarStateChanged.
 */
#include "ui/kit/page/CommonScaffold.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/GenActions.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/page/WrapLayout.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::kit {

namespace {

// The toolkit's own gap around a bar title on wide windows.
constexpr double kDefaultTitleSpacing = 16;
// Up to this window width the page uses the narrow layout.
constexpr int kMobileMaxWidth = 600;

// The bar's title: one line in the large title style, cut with an ellipsis.
class ScaffoldTitleText final : public QWidget {
public:
    explicit ScaffoldTitleText(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // The height hint comes from the theme's line height, so a new theme has to trigger a new
        // layout.
        m_listener = new ThemeListener(this, [this] { updateGeometry(); });
        // With the width ignored, a long title cannot force the bar wider; it takes the room the
        // row gives it and is cut there.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setText(const QString &text)
    {
        m_text = text;
        // The page's title is painted, so it is spoken by name.
        setAccessibleName(text);
        update();
    }
    QString text() const { return m_text; }
    void setAlignment(Qt::Alignment alignment)
    {
        m_alignment = alignment;
        update();
    }

    // Rounded up so that a fractional line height is not clipped: 27.5 becomes 28.
    QSize sizeHint() const override { return {0, static_cast<int>(std::ceil(style().lineHeight))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
        paintTextLine(painter, QRectF(rect()), style(), m_text, theme.color(colour::Role::onSurface),
            m_alignment | Qt::AlignVCenter);
    }

private:
    TextStyle style() const
    {
        const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
        return theme.text[TextRole::titleLarge];
    }

    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    ThemeListener *m_listener = nullptr;
};

// Takes a widget out of a row that is about to be deleted, so the row does
// not take the widget with it.
void rescue(QWidget *widget, QWidget *keeper)
{
    if (widget != nullptr) {
        widget->hide();
        widget->setParent(keeper);
    }
}

} // namespace

// Members are initialised in the order of their declaration, so m_props must be declared ahead of
// m_body, and m_keywordRow ahead of m_keywordLayout. Without a body an empty widget stands in, so
// the column still has a part that stretches.
CommonScaffold::CommonScaffold(ScaffoldProps props, async::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_props(std::move(props))
    , m_clock(clock)
    , m_column(new QVBoxLayout(this))
    , m_body(m_props.body != nullptr ? m_props.body : new QWidget)
    , m_keywordRow(new QWidget)
    , m_keywordLayout(new WrapLayout(m_keywordRow, 8))
{
    m_state.searchState = m_props.searchState;
    m_state.editState = m_props.editState;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // A caller's bar is placed as it is. buildBar, which sets m_ownBar, is skipped, so rebuildBar
    // leaves that bar alone.
    if (m_props.appBar != nullptr) {
        m_bar = m_props.appBar;
    } else {
        buildBar();
    }
    m_column->addWidget(m_bar);
    m_keywordRow->setObjectName(QStringLiteral("keywords"));
    m_keywordLayout->setContentsMargins(16, 16, 16, 16);
    m_keywordRow->hide();
    m_column->addWidget(m_keywordRow);
    m_column->addWidget(m_body, 1);

    if (m_props.floatingActionButton != nullptr) {
        m_fab = m_props.floatingActionButton;
        // The button is a child outside the column, so the layout does not move it; placeFab does
        // that on resize and show.
        m_fab->setParent(this);
        m_fab->raise();
    }
    m_listener = new ThemeListener(this, [this] {
        // The search field's font and palette are copies of theme values, refreshed only by a
        // rebuild; update() covers the page's background.
        if (m_ownBar) {
            rebuildBar();
        }
        update();
    });
    if (m_ownBar) {
        rebuildBar();
    }
    rebuildKeywords();
}

CommonScaffold::~CommonScaffold()
{
    // A pending search must not reach a page that is going away.
    m_searchTimer.cancel();
}

// Makes the parts of the bar once and leaves them hidden. Their connections and text bindings
// belong to the widgets, so they survive the rebuilds that merely move the parts around.
void CommonScaffold::buildBar()
{
    m_ownBar = true;
    m_bar = new QWidget;
    m_bar->setObjectName(QStringLiteral("appBar"));
    m_bar->setFixedHeight(kBarHeight);
    m_barRow = new QHBoxLayout(m_bar);
    m_barRow->setContentsMargins(0, 0, 0, 0);
    m_barRow->setSpacing(0);

    m_editClose = new IconButton(IconButtonKind::standard, QStringLiteral("close"), QString(), m_bar);
    i18n::bindText(
        m_editClose, [](const i18n::AppLocalizations &l) { return l.close(); },
        [button = m_editClose](const QString &text) { button->setAccessibleName(text); });
    // The state is read at the time of the click, so a later setEditState needs no new connection.
    // The click only calls onExit; the bar stays in edit mode until the caller passes a new edit
    // state.
    connect(m_editClose, &QAbstractButton::clicked, this, [this] {
        if (m_state.editState && m_state.editState->onExit) {
            m_state.editState->onExit();
        }
    });
    m_searchBack = new IconButton(IconButtonKind::standard, QStringLiteral("arrow_back"), QString(), m_bar);
    i18n::bindText(
        m_searchBack, [](const i18n::AppLocalizations &l) { return l.back(); },
        [button = m_searchBack](const QString &text) { button->setAccessibleName(text); });
    connect(m_searchBack, &QAbstractButton::clicked, this, [this] { handleExitSearching(); });
    m_pageBack = new IconButton(IconButtonKind::standard, QStringLiteral("arrow_back"), QString(), m_bar);
    i18n::bindText(
        m_pageBack, [](const i18n::AppLocalizations &l) { return l.back(); },
        [button = m_pageBack](const QString &text) { button->setAccessibleName(text); });
    connect(m_pageBack, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->maybePop();
        }
    });
    m_search = new IconButton(IconButtonKind::standard, QStringLiteral("search"), QString(), m_bar);
    i18n::bindText(
        m_search, [](const i18n::AppLocalizations &l) { return l.search(); },
        [this](const QString &text) { m_search->setAccessibleName(text); });
    connect(m_search, &QAbstractButton::clicked, this, [this] { enterSearch(); });
    m_clear = new IconButton(IconButtonKind::standard, QStringLiteral("close"), QString(), m_bar);
    i18n::bindText(
        m_clear, [](const i18n::AppLocalizations &l) { return l.clear(); },
        [button = m_clear](const QString &text) { button->setAccessibleName(text); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { handleClear(); });

    m_searchField = new QLineEdit(m_bar);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setFrame(false);
    i18n::bindText(
        m_searchField, [](const i18n::AppLocalizations &l) { return l.search(); },
        [this](const QString &text) { m_searchField->setPlaceholderText(text); });
    // textEdited reports typing but not clear() or setText(), so emptying the field in code does
    // not start a search timer.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &text) { searchEdited(text); });

    if (m_props.customTitle != nullptr) {
        m_title = m_props.customTitle;
        m_title->setParent(m_bar);
    } else {
        auto *title = new ScaffoldTitleText(m_bar);
        title->setObjectName(QStringLiteral("title"));
        title->setText(m_props.title);
        title->setAlignment(m_props.centerTitle ? Qt::AlignHCenter : Qt::AlignLeft);
        m_title = title;
    }
    for (QWidget *action : std::as_const(m_props.actions)) {
        action->setParent(m_bar);
    }
    for (QWidget *part : {static_cast<QWidget *>(m_editClose), static_cast<QWidget *>(m_searchBack),
             static_cast<QWidget *>(m_pageBack), static_cast<QWidget *>(m_search),
             static_cast<QWidget *>(m_clear), static_cast<QWidget *>(m_searchField), m_title}) {
        part->hide();
    }
    for (QWidget *action : std::as_const(m_props.actions)) {
        action->hide();
    }
}

bool CommonScaffold::isSearch() const
{
    // A query that is present but empty still counts as searching; only an absent one means the
    // search is closed.
    return m_state.searchState && m_state.searchState->query.has_value();
}

bool CommonScaffold::isEdit() const
{
    // A count of 0 leaves the bar in its plain or search mode; edit mode starts at 1.
    return m_state.editState && m_state.editState->editCount >= 1;
}

// A spacing from the props wins. Otherwise the window decides: at 600 wide it is theme.ap(16), at
// 601 the default of 16. Until the page has a parent, window() is the page itself.
double CommonScaffold::titleSpacing() const
{
    if (m_props.titleSpacing) {
        return *m_props.titleSpacing;
    }
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    return window()->width() <= kMobileMaxWidth ? theme.ap(16) : kDefaultTitleSpacing;
}

bool CommonScaffold::impliesBack() const
{
    const Route *route = Route::of(this);
    if (route == nullptr || route->navigator() == nullptr) {
        return false;
    }
    const QList<Route *> routes = route->navigator()->routes();
    // With routes A and B in that order, a page on A gets no back button and one on B does.
    return !routes.isEmpty() && routes.first() != route;
}

QWidget *CommonScaffold::leadingButton() const
{
    for (QWidget *button : {m_editClose, m_searchBack, m_pageBack}) {
        // A button still parented to m_bar is waiting unused; the one in use sits inside
        // m_leadingSlot.
        if (button != nullptr && button->parentWidget() != m_bar && !button->isHidden()) {
            return button;
        }
    }
    return nullptr;
}

QWidget *CommonScaffold::titleWidget() const
{
    if (!m_ownBar) {
        return nullptr;
    }
    // The search field takes precedence here as in rebuildBar, even while edit mode is on as well.
    return isSearch() ? static_cast<QWidget *>(m_searchField) : m_title;
}

IconButton *CommonScaffold::searchButton() const
{
    return m_search != nullptr && m_search->parentWidget() != m_bar ? m_search : nullptr;
}

IconButton *CommonScaffold::clearButton() const
{
    return m_clear != nullptr && m_clear->parentWidget() != m_bar ? m_clear : nullptr;
}

// Empties the row and refills it from the current state in the order leading button, title or
// search field, actions. It works the same from any earlier mode, because all the parts are first
// brought back to m_bar.
void CommonScaffold::rebuildBar()
{
    if (!m_ownBar || m_barRow == nullptr) {
        return;
    }
    // Must be read before the field is hidden below. It lets the field take the focus on entering
    // search but not on a rebuild caused by a theme or size change.
    const bool wasSearching = m_searchField->isVisibleTo(m_bar);
    // Every part goes back to the bar, hidden, before the row is made anew.
    while (QLayoutItem *item = m_barRow->takeAt(0)) {
        // Deleting a layout item leaves the widget it refers to alive.
        delete item;
    }
    for (QWidget *part : {static_cast<QWidget *>(m_editClose), static_cast<QWidget *>(m_searchBack),
             static_cast<QWidget *>(m_pageBack), static_cast<QWidget *>(m_search),
             static_cast<QWidget *>(m_clear), static_cast<QWidget *>(m_searchField), m_title}) {
        rescue(part, m_bar);
    }
    for (QWidget *action : std::as_const(m_props.actions)) {
        rescue(action, m_bar);
    }
    // Has to follow the rescues, as a deleted widget takes its children with it. The pointers are
    // reset because the slot is not remade in every mode, and the next rebuild would otherwise
    // delete it twice.
    delete m_actionRow;
    m_actionRow = nullptr;
    delete m_leadingSlot;
    m_leadingSlot = nullptr;

    const bool search = isSearch();
    const bool edit = isEdit();
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    // Kept unrounded, so that resizeEvent can compare it with a fresh titleSpacing().
    m_appliedSpacing = titleSpacing();
    const int spacing = static_cast<int>(std::round(m_appliedSpacing));

    QWidget *leading = nullptr;
    // Edit mode comes first for the leading button, while search comes first for the title. With
    // both on, the close button stands beside the search field.
    if (edit) {
        leading = m_editClose;
    } else if (search) {
        leading = m_searchBack;
    } else if (impliesBack()) {
        leading = m_pageBack;
    }
    if (leading != nullptr) {
        // The leading slot is as wide as the bar is high, the button centred.
        auto *slot = new QHBoxLayout;
        slot->setContentsMargins(0, 0, 0, 0);
        // The button is without a parent until setLayout below hands it to m_leadingSlot.
        leading->setParent(nullptr);
        slot->addWidget(leading, 0, Qt::AlignCenter);
        m_leadingSlot = new QWidget(m_bar);
        m_leadingSlot->setObjectName(QStringLiteral("leadingSlot"));
        m_leadingSlot->setLayout(slot);
        m_leadingSlot->setFixedWidth(kBarHeight);
        leading->show();
        m_barRow->addWidget(m_leadingSlot);
    }
    m_barRow->addSpacing(spacing);

    if (search) {
        QFont font = theme.text[TextRole::titleLarge].font();
        m_searchField->setFont(font);
        QPalette palette = m_searchField->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, theme.color(colour::Role::onSurface));
        palette.setColor(QPalette::PlaceholderText, theme.color(colour::Role::onSurfaceVariant));
        m_searchField->setPalette(palette);
        m_barRow->addWidget(m_searchField, 1);
        m_searchField->show();
        if (!wasSearching) {
            m_searchField->setFocus(Qt::OtherFocusReason);
        }
    } else if (edit) {
        // m_title is a ScaffoldTitleText only when no custom title was given, so the cast depends
        // on this test. A custom title stays in place of the count.
        if (m_props.customTitle == nullptr) {
            static_cast<ScaffoldTitleText *>(m_title)->setText(
                i18n::appLocalizations().selectedCountTitle(QString::number(m_state.editState->editCount)));
        }
        m_barRow->addWidget(m_title, 1);
        m_title->show();
    } else {
        if (m_props.customTitle == nullptr) {
            // Restores the page's title, which edit mode may have replaced with the count.
            static_cast<ScaffoldTitleText *>(m_title)->setText(m_props.title);
        }
        m_barRow->addWidget(m_title, 1);
        m_title->show();
    }
    m_barRow->addSpacing(spacing);

    QList<QWidget *> actions;
    // While searching, the clear button stands alone and the page's actions stay hidden on m_bar.
    // Plain and edit mode share the same set of actions.
    if (search) {
        actions.append(m_clear);
    } else {
        if (m_state.searchState && m_props.searchState && m_props.searchState->autoAddSearch) {
            actions.append(m_search);
        }
        actions.append(m_props.actions);
    }
    for (QWidget *action : std::as_const(actions)) {
        action->show();
    }
    m_actionRow = genActions(actions);
    m_barRow->addWidget(m_actionRow);
}

void CommonScaffold::setEditState(std::optional<viewstate::AppBarEditState> editState)
{
    if (editState == m_props.editState) {
        return;
    }
    // Copied before the move below, which may leave the argument empty.
    m_props.editState = editState;
    m_state.editState = std::move(editState);
    rebuildBar();
    emit appBarStateChanged();
}

// The comparison is with what the caller passed last, not with the live state. If the user has
// opened the search and the caller passes the same value again, the search stays open; a different
// value replaces the live query too.
void CommonScaffold::setSearchState(std::optional<viewstate::AppBarSearchState> searchState)
{
    if (searchState == m_props.searchState) {
        return;
    }
    const bool wasSearch = isSearch();
    m_props.searchState = searchState;
    m_state.searchState = std::move(searchState);
    // Drops a search still waiting in the timer when the new state closes the search.
    if (wasSearch && !isSearch()) {
        m_searchTimer.cancel();
    }
    rebuildBar();
    emit appBarStateChanged();
}

// In edit mode the title shows the count, so the new text waits in m_props until a rebuild leaves
// that mode.
void CommonScaffold::setTitle(const QString &title)
{
    m_props.title = title;
    if (m_ownBar && m_props.customTitle == nullptr && !isEdit()) {
        static_cast<ScaffoldTitleText *>(m_title)->setText(title);
    }
}

void CommonScaffold::setActions(QList<QWidget *> actions)
{
    for (QWidget *action : std::as_const(m_props.actions)) {
        rescue(action, m_bar);
        // A caller may hand back actions it gave before; those stay alive.
        if (!actions.contains(action)) {
            // Deferred, because the action may be the very button whose click led here.
            action->deleteLater();
        }
    }
    m_props.actions = std::move(actions);
    for (QWidget *action : std::as_const(m_props.actions)) {
        action->setParent(m_bar);
        action->hide();
    }
    rebuildBar();
}

void CommonScaffold::enterSearch()
{
    if (!m_state.searchState) {
        return;
    }
    // An empty string rather than no value, which is what makes isSearch() true. Only the live
    // state changes; m_props keeps the caller's query.
    m_state.searchState->query = QString();
    rebuildBar();
    emit appBarStateChanged();
}

// Each edit restarts the wait, so typing "a" and then "ab" within kSearchPause makes one call,
// with "ab".
void CommonScaffold::searchEdited(const QString &text)
{
    m_searchTimer.cancel();
    if (!m_state.searchState) {
        return;
    }
    m_searchTimer = m_clock.singleShot(kSearchPause, this, [this, text] {
        // By now the field may have been changed or the search closed, so the text is passed on
        // only if it still stands and the search is open.
        if (m_searchField->text() == text && isSearch() && m_state.searchState->onSearch) {
            m_state.searchState->onSearch(text);
        }
    });
}

// Stops the pending search before it empties the field, then reports the empty text at once. The
// direct call is needed because clear() does not raise textEdited.
void CommonScaffold::clearInput()
{
    m_searchTimer.cancel();
    if (m_searchField != nullptr) {
        m_searchField->clear();
    }
    if (m_state.searchState && m_state.searchState->onSearch) {
        m_state.searchState->onSearch(QString());
    }
}

// Works in two steps: with text in the field a press empties it and the search stays open; with an
// empty field it closes the search.
void CommonScaffold::handleClear()
{
    if (m_searchField != nullptr && !m_searchField->text().isEmpty()) {
        clearInput();
        return;
    }
    if (m_state.searchState) {
        m_state.searchState->query.reset();
        rebuildBar();
        emit appBarStateChanged();
    }
}

void CommonScaffold::handleExitSearching()
{
    if (!isSearch()) {
        return;
    }
    // Comes before the reset, so onSearch hears of the empty text while the search is still open.
    clearInput();
    m_state.searchState->query.reset();
    rebuildBar();
    emit appBarStateChanged();
}

void CommonScaffold::addKeyword(const QString &keyword)
{
    // Duplicates are turned away here, whereas setKeywords takes its list as given.
    if (m_keywords.contains(keyword)) {
        return;
    }
    QStringList next = m_keywords;
    next.append(keyword);
    setKeywords(std::move(next));
}

// There is no check for an unchanged list, so passing the same one again also rebuilds the chips
// and emits the signal.
void CommonScaffold::setKeywords(QStringList keywords)
{
    m_keywords = std::move(keywords);
    rebuildKeywords();
    emit keywordsChanged(m_keywords);
}

// Deletes the chips and makes new ones from m_keywords. The old chips go at once, so a chip's own
// handler must not call this directly.
void CommonScaffold::rebuildKeywords()
{
    while (QLayoutItem *item = m_keywordLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &keyword : std::as_const(m_keywords)) {
        auto *chip = new CommonChip(keyword, model::ChipType::remove, m_keywordRow);
        connect(chip, &CommonChip::activated, this, [this, keyword] {
            if (!m_keywords.contains(keyword)) {
                return;
            }
            QStringList next = m_keywords;
            next.removeAll(keyword);
            // The chip that was pressed goes with the rebuild; not under its
            // own feet.
            QTimer::singleShot(0, this, [this, next] { setKeywords(next); });
        });
        m_keywordLayout->addWidget(chip);
    }
    m_keywordRow->setVisible(!m_keywords.isEmpty());
    if (m_props.onKeywordsUpdate) {
        // The callback runs from the event loop with a copy of the list as it is now. That matters
        // in the constructor, which also comes through here: the caller is called back after
        // construction, even with an empty list. If the page is destroyed first, the call is
        // dropped.
        const QStringList now = m_keywords;
        QTimer::singleShot(0, this, [this, now] { m_props.onKeywordsUpdate(now); });
    }
}

void CommonScaffold::placeFab()
{
    if (!m_fab) {
        return;
    }
    constexpr int margin = 16;
    const QSize size = m_fab->sizeHint();
    // On a page of 400 by 800 a button of 56 by 56 goes to x = 400 - 16 - 56 = 328 and y = 728.
    m_fab->setGeometry(
        width() - margin - size.width(), height() - margin - size.height(), size.width(), size.height());
    m_fab->raise();
}

void CommonScaffold::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    painter.fillRect(rect(), m_props.backgroundColor.value_or(theme.color(colour::Role::surface)));
}

// Runs on every change of size, so the bar is rebuilt only if the spacing differs from the one
// applied, as when the window goes from 600 to 601 wide.
void CommonScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFab();
    // The title spacing follows the window's width class.
    if (m_ownBar && m_barRow != nullptr && titleSpacing() != m_appliedSpacing) {
        rebuildBar();
    }
}

void CommonScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only now is it known whether the page sits above another one.
    rebuildBar();
    placeFab();
}

// The walk starts at the widget itself, so a scaffold finds itself and, among nested ones, the
// nearest wins. A null widget gives null.
CommonScaffold *CommonScaffold::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto *scaffold = qobject_cast<CommonScaffold *>(const_cast<QWidget *>(w))) {
            return scaffold;
        }
    }
    return nullptr;
}

} // namespace vantrel::ui::kit
