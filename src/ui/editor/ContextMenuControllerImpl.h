#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {
class Button;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::editor {

class CodeEditor;

// The selection tool bar's card: one text button per entry.
class SelectionToolbar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectionToolbar)

public:
    struct Entry {
        QString label;
        std::function<void()> action;
    };

    explicit SelectionToolbar(QWidget *parent = nullptr);

    void setEntries(const QList<Entry> &entries);
    QList<kit::Button *> buttons() const { return m_buttons; }
    QStringList labels() const;

signals:
    void entryPressed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<kit::Button *> m_buttons;
    kit::ThemeListener *m_listener;
};

// The editor page's selection menu: Copy, Paste, Cut and Select all as the
// selection and the page allow, in a small tool bar above the point where
// it was asked for. It is a child of the page, over the editor, never a
// menu window of its own. It follows every change of the text and the
// selection: the first change after it is shown never hides it; a later one
// that leaves nothing selected does.
class ContextMenuControllerImpl final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContextMenuControllerImpl)

public:
    // `host` carries the tool bar; `editor` sits inside it.
    ContextMenuControllerImpl(CodeEditor &editor, QWidget &host, bool readOnly, QObject *parent = nullptr);
    ~ContextMenuControllerImpl() override;

    // Shows the menu anchored at a point of the editor.
    void show(QPoint anchor);
    // Removes the menu, if shown, and arms the just-shown flag for the next.
    void hide();

    bool isShown() const { return !m_entry.isNull(); }
    SelectionToolbar *toolbar() const { return m_entry; }
    // The entries the menu would offer now, in order.
    QList<SelectionToolbar::Entry> entries() const;

private:
    void rebuild();
    void place();

    CodeEditor &m_editor;
    QWidget &m_host;
    bool m_readOnly;
    bool m_justShown = true;
    QPoint m_anchor;
    QPointer<SelectionToolbar> m_entry;
};

} // namespace vantrel::ui::editor
