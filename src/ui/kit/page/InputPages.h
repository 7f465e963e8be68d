#pragma once

#include "async/Clock.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <any>

#include <functional>
#include <optional>
#include <utility>

class QStackedWidget;

namespace vantrel::ui::kit {

class CommonScaffold;
class NullStatus;
class ReorderableList;

// One entry of an editor: a value alone (list page) or a key and its value
// (map page). The key is what selection and uniqueness go by.
struct EditorEntry {
    QString key;
    QString value;

    bool operator==(const EditorEntry &) const = default;
};

// What the list and map editors share: a private working copy of the
// entries that the page adds to, edits, deletes from, reorders, selects in
// and resets, and that it closes with when the user leaves. A back request
// with a selection only clears the selection.
class InputPageBase : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InputPageBase)

public:
    QList<EditorEntry> entries() const { return m_entries; }
    QSet<QString> selection() const { return m_selection; }
    bool isChanged() const { return m_entries != m_origin; }

    CommonScaffold *scaffold() const { return m_scaffold; }
    ReorderableList *list() const { return m_list; }
    NullStatus *emptyState() const { return m_empty; }
    // The top-bar buttons shown now (null when not shown).
    QWidget *deleteButton() const { return m_delete; }
    QWidget *resetButton() const { return m_reset; }
    QWidget *addButton() const { return m_add; }
    QWidget *selectAllButton() const { return m_selectAll; }

    // The operations the page's buttons and rows run.
    void toggle(const QString &key);
    void selectAll();
    void deleteSelected();
    // Moves entry `from` to `to`, `to` counted before the entry is taken out.
    void reorder(int from, int to);
    QCoro::Task<void> reset();
    QCoro::Task<void> addOrEdit(std::optional<EditorEntry> editing);
    // A back request.
    void back();

protected:
    InputPageBase(
        const QString &title, QList<EditorEntry> entries, bool keyed, async::Clock &clock, QWidget *parent);
    ~InputPageBase() override;

    // The value the page closes with.
    virtual std::any result() const = 0;
    virtual QString titleOf(const EditorEntry &entry) const = 0;
    virtual QString subtitleOf(const EditorEntry &entry) const = 0;

    // Builds the rows and the bar; the derived page calls it once it is
    // complete, since rows ask it for their texts.
    void start();

    // The entries a dialog may not repeat: another entry with this key.
    bool keyTaken(const QString &key, const std::optional<EditorEntry> &editing) const;

private:
    void setEntries(QList<EditorEntry> entries);
    void setSelection(QSet<QString> selection);
    void rebuild();
    void rebuildActions();
    QWidget *buildRow(int index, bool isDecorator);

    bool m_keyed;
    QList<EditorEntry> m_entries;
    const QList<EditorEntry> m_origin;
    QSet<QString> m_selection;
    CommonScaffold *m_scaffold;
    QStackedWidget *m_stack;
    ReorderableList *m_list;
    NullStatus *m_empty;
    QWidget *m_delete = nullptr;
    QWidget *m_reset = nullptr;
    QWidget *m_add = nullptr;
    QWidget *m_selectAll = nullptr;
    bool m_busy = false;
};

// Edits a list of texts (DNS servers, filters, domain lists). Opened as a
// page, it closes with the edited QStringList.
class ListInputPage final : public InputPageBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListInputPage)

public:
    using TitleBuilder = std::function<QString(const QString &)>;

    ListInputPage(const QString &title, const QStringList &items, TitleBuilder titleBuilder = {},
        async::Clock &clock = async::systemClock(), QWidget *parent = nullptr);

    QStringList items() const;

protected:
    std::any result() const override { return items(); }
    QString titleOf(const EditorEntry &entry) const override;
    QString subtitleOf(const EditorEntry &) const override { return {}; }

private:
    TitleBuilder m_titleBuilder;
};

// Edits a map of texts (hosts, name-server policies) as ordered pairs.
// Opened as a page, it closes with the edited MapInputPage::Pairs, in the
// order the user left them.
class MapInputPage final : public InputPageBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapInputPage)

public:
    using Pair = std::pair<QString, QString>;
    using Pairs = QList<Pair>;
    using PairText = std::function<QString(const Pair &)>;

    MapInputPage(const QString &title, const Pairs &items, PairText titleBuilder = {},
        PairText subtitleBuilder = {}, async::Clock &clock = async::systemClock(), QWidget *parent = nullptr);

    Pairs items() const;

protected:
    std::any result() const override { return items(); }
    QString titleOf(const EditorEntry &entry) const override;
    QString subtitleOf(const EditorEntry &entry) const override;

private:
    PairText m_titleBuilder;
    PairText m_subtitleBuilder;
};

} // namespace vantrel::ui::kit
