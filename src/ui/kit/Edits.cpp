/*
 * Records on the widgets themselves, as dynamic properties, whether the user typed or chose
 * something there. An application-wide event filter finds text editors when they are polished and
 * connects them to markTyped; other controls call the mark functions directly. isTyped and
 * isChosen read the marks back, forgetEdits clears them for a whole subtree, and typedTextOf
 * fetches an editor's text.
 */
#include "ui/kit/Edits.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

namespace vantrel::ui::kit {

namespace {

constexpr auto kTyped = "vantrelTyped";
constexpr auto kChosen = "vantrelChosen";
constexpr auto kWatched = "vantrelTypedWatched";

// Finds text editors as they are first polished and listens to the user's edits there. The code
// editor, which the kit does not link, marks itself.
class TypedTextWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees every event of every object, so the cheap type test comes first. The
        // watched mark keeps an editor that is polished again from being connected twice.
        if (event->type() == QEvent::Polish && watched->isWidgetType()
            && !watched->property(kWatched).toBool()) {
            watch(static_cast<QWidget *>(watched));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watch(QWidget *widget)
    {
        // The casts also match subclasses. QPlainTextEdit and QTextEdit are unrelated classes, so
        // each needs its own branch; other widgets are left unmarked.
        if (auto *line = qobject_cast<QLineEdit *>(widget)) {
            widget->setProperty(kWatched, true);
            // Edited by the user only: a text the page sets is not theirs.
            connect(line, &QLineEdit::textEdited, line, [line] { markTyped(line); });
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            widget->setProperty(kWatched, true);
            // A text set by the page clears the undo history; a key typed starts one.
            connect(plain, &QPlainTextEdit::undoAvailable, plain, [plain](bool available) {
                if (available && !plain->isReadOnly()) {
                    markTyped(plain);
                }
            });
        } else if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
            widget->setProperty(kWatched, true);
            connect(rich, &QTextEdit::undoAvailable, rich, [rich](bool available) {
                if (available && !rich->isReadOnly()) {
                    markTyped(rich);
                }
            });
        }
    }
};

} // namespace

void markTyped(QWidget *source)
{
    if (source != nullptr) {
        source->setProperty(kTyped, true);
    }
}

void markChosen(QWidget *source)
{
    if (source != nullptr) {
        source->setProperty(kChosen, true);
    }
}

bool isTyped(const QWidget *widget)
{
    return widget != nullptr && widget->property(kTyped).toBool();
}

bool isChosen(const QWidget *widget)
{
    return widget != nullptr && widget->property(kChosen).toBool();
}

void forgetEdits(QWidget *within)
{
    if (within == nullptr) {
        return;
    }
    // findChildren searches all levels but leaves out the widget itself, so it is added by hand.
    QList<QWidget *> all = within->findChildren<QWidget *>();
    all.prepend(within);
    for (QWidget *widget : all) {
        // Tested first because setting a dynamic property would create it on widgets that never
        // had one and send them a change event.
        if (isTyped(widget)) {
            widget->setProperty(kTyped, false);
        }
        if (isChosen(widget)) {
            widget->setProperty(kChosen, false);
        }
    }
}

void watchTypedText()
{
    // The watcher belongs to the application and dies with it; the pointer then turns null, so a
    // later application can get its own. A call made before there is an application installs
    // nothing and may be repeated.
    static QPointer<QObject> installed;
    if (installed != nullptr || qApp == nullptr) {
        return;
    }
    auto *watcher = new TypedTextWatcher(qApp);
    qApp->installEventFilter(watcher);
    installed = watcher;
}

QString typedTextOf(const QWidget *editor)
{
    // qobject_cast passes null through, so a null editor falls to the last line and yields an
    // empty string.
    if (const auto *line = qobject_cast<const QLineEdit *>(editor)) {
        // A password is never offered for the clipboard.
        return line->echoMode() == QLineEdit::Normal ? line->text() : QString();
    }
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(editor)) {
        return plain->toPlainText();
    }
    if (const auto *rich = qobject_cast<const QTextEdit *>(editor)) {
        return rich->toPlainText();
    }
    // Other editors are read through their "text" property; a widget without one gives an empty
    // string.
    return editor != nullptr ? editor->property("text").toString() : QString();
}

} // namespace vantrel::ui::kit
