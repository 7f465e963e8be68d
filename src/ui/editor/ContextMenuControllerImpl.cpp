/*
 * Shows a small tool bar of editing actions near a point of the editor and keeps it in step with
 * the text and selection. show creates the bar, and rebuild, which also runs on each editor
 * change, works out the entries, fills the bar, places it and brings it to the front. Pressing an
 * entry runs its action and then removes the bar through a queued hide. The bar is a child of the
 * host, and the controller holds only a guarded pointer to it, which is null while no menu is up.
 */
#include "ui/editor/ContextMenuControllerImpl.h"

#include "i18n/LocalizedText.h"
#include "ui/editor/CodeEditor.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/Button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vantrel::ui::editor {

namespace {

constexpr int kAnchorGap = 8;
constexpr int kEdgeMargin = 8;

} // namespace

SelectionToolbar::SelectionToolbar(QWidget *parent)
    : QWidget(parent)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setObjectName(QStringLiteral("selectionToolbar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
}

void SelectionToolbar::setEntries(const QList<Entry> &entries)
{
    QStringList wanted;
    for (const Entry &entry : entries) {
        wanted.append(entry.label);
    }
    // Only the labels are compared, since std::function objects cannot be compared with each
    // other.
    if (wanted == labels()) {
        // Same entries: keep the buttons, but run the current actions.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // Drops the earlier connection; otherwise one click would run both the old action and
            // the new one.
            m_buttons[i]->disconnect(this);
            connect(m_buttons[i], &QAbstractButton::clicked, this, [this, action = entries[i].action] {
                action();
                emit entryPressed();
            });
        }
        return;
    }
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (const Entry &entry : entries) {
        auto *button = new kit::Button(kit::ButtonKind::text, entry.label, this);
        // The editor keeps the focus and with it the selection.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QAbstractButton::clicked, this, [this, action = entry.action] {
            action();
            emit entryPressed();
        });
        layout()->addWidget(button);
        m_buttons.append(button);
    }
    adjustSize();
}

QStringList SelectionToolbar::labels() const
{
    QStringList labels;
    for (const kit::Button *button : m_buttons) {
        labels.append(button->text());
    }
    return labels;
}

void SelectionToolbar::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel on each side keeps the outline, 1 wide, inside the widget: a width of 100 is
    // drawn from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, theme.shapes.small, theme.shapes.small);
    painter.setPen(QPen(theme.color(colour::Role::outlineVariant), 1));
    painter.setBrush(theme.color(colour::Role::surfaceContainerHigh));
    painter.drawPath(shape);
}

ContextMenuControllerImpl::ContextMenuControllerImpl(
    CodeEditor &editor, QWidget &host, bool readOnly, QObject *parent)
    : QObject(parent)
    , m_editor(editor)
    , m_host(host)
    , m_readOnly(readOnly)
{
    // Both signals may arrive at any time; rebuild returns at once while no bar exists.
    connect(&m_editor, &QsciScintilla::selectionChanged, this, &ContextMenuControllerImpl::rebuild);
    connect(&m_editor, &QsciScintilla::textChanged, this, &ContextMenuControllerImpl::rebuild);
}

ContextMenuControllerImpl::~ContextMenuControllerImpl()
{
    // The bar belongs to the host and could outlive the controller, while its actions still point
    // here.
    hide();
}

// An editable page with no selection offers Paste alone, and a read-only one offers nothing. With
// part of the text selected, a read-only page offers Copy and Select all.
QList<SelectionToolbar::Entry> ContextMenuControllerImpl::entries() const
{
    const auto &l = i18n::appLocalizations();
    const bool selected = m_editor.hasSelectedText();
    QList<SelectionToolbar::Entry> entries;
    if (selected) {
        entries.append({l.copy(), [this] { m_editor.copy(); }});
    }
    if (!m_readOnly) {
        entries.append({l.paste(), [this] { m_editor.paste(); }});
    }
    if (selected && !m_readOnly) {
        entries.append({l.cut(), [this] { m_editor.cut(); }});
    }
    if (selected && !m_editor.wholeTextSelected()) {
        entries.append({l.selectAll(), [this] { m_editor.selectAll(true); }});
    }
    return entries;
}

void ContextMenuControllerImpl::show(QPoint anchor)
{
    // Removes an earlier bar and sets m_justShown. The rebuild at the end uses that flag up, which
    // lets a menu open with nothing selected.
    hide();
    m_anchor = anchor;
    m_entry = new SelectionToolbar(&m_host);
    // Runs the entry's action, then goes; queued, as the button that was
    // pressed is still delivering its click.
    connect(
        m_entry, &SelectionToolbar::entryPressed, this, [this] { hide(); }, Qt::QueuedConnection);
    rebuild();
}

void ContextMenuControllerImpl::hide()
{
    if (m_entry) {
        m_entry->hide();
        // Deletion waits for the event loop, so the bar is hidden first, and the pointer is
        // cleared to make isShown false right away.
        m_entry->deleteLater();
        m_entry.clear();
    }
    // Set even when no bar was up, because show relies on it for the first menu too.
    m_justShown = true;
}

void ContextMenuControllerImpl::rebuild()
{
    if (!m_entry) {
        return;
    }
    const QList<SelectionToolbar::Entry> offered = entries();
    if (m_justShown) {
        m_justShown = false;
    } else if (!m_editor.hasSelectedText()) {
        hide();
        return;
    }
    if (offered.isEmpty()) {
        hide();
        return;
    }
    // Filling comes before placing, as place reads the size that results from the buttons.
    m_entry->setEntries(offered);
    place();
    // A child added to a visible parent stays hidden until it is shown.
    m_entry->show();
    m_entry->raise();
}

void ContextMenuControllerImpl::place()
{
    const QSize size = m_entry->sizeHint();
    // The anchor is kept in the editor's coordinates and mapped anew each time. mapTo requires the
    // host to be an ancestor of the editor.
    const QPoint at = m_editor.mapTo(&m_host, m_anchor);
    int x = at.x() - size.width() / 2;
    // For a point at (200, 100) and a bar of 120 by 40, x is 140 and y is 52. If the editor starts
    // at 60, the bar goes below, to 108.
    int y = at.y() - kAnchorGap - size.height();
    const QRect editorArea(m_editor.mapTo(&m_host, QPoint(0, 0)), m_editor.size());
    if (y < editorArea.top()) {
        // No room above the point: below it.
        y = at.y() + kAnchorGap;
    }
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp does
    // not allow. A bar too wide for the host starts at the left margin.
    x = std::clamp(x, kEdgeMargin, std::max(kEdgeMargin, m_host.width() - size.width() - kEdgeMargin));
    y = std::clamp(y, 0, std::max(0, m_host.height() - size.height()));
    m_entry->setGeometry(QRect(QPoint(x, y), size));
}

} // namespace vantrel::ui::editor
