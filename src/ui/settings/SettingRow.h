#pragma once

#include "app/AppController.h"
#include "async/Clock.h"
#include "i18n/LocalizedText.h"
#include "model/EnumInfo.h"
#include "model/FieldTable.h"
#include "ui/kit/lists/ListItem.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace vantrel::ui::settings {

// What a settings row shows whatever its value: the title, an optional
// subtitle from the catalogue and the leading icon. A fixed text is a text
// function that ignores the catalogue.
struct RowLook {
    i18n::TextOf title = {};
    i18n::TextOf subtitle = {};
    QString icon = {};
    // What a tap does on a row without a behaviour of its own.
    std::function<void()> onTap = {};
};

// What a row shows for one value: its behaviour and, for rows that show the
// value itself, the subtitle.
struct RowView {
    kit::ListItemDelegate delegate;
    std::optional<QString> subtitle = std::nullopt;
};

// A row of a settings list bound to one selected value of a state
// container: it is rebuilt only when that value changes, never on another
// field's change, and hands every edit to its writer at once.
class SettingRow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingRow)

public:
    kit::ListItem *item() const { return m_item; }
    // How often the row was rebuilt for a new value.
    int rebuilds() const { return m_rebuilds; }

    // Builds the row for the container's current selected value and follows
    // that value. `viewOf` is asked again on a language switch too, since
    // subtitles and dialog titles are texts of the catalogue.
    template <typename Container, typename Selector, typename ViewOf>
    void bind(Container &container, Selector selector, ViewOf viewOf, RowLook look)
    {
        using Value = std::decay_t<std::invoke_result_t<Selector, const typename Container::Value &>>;
        build(std::move(look), viewOf(selector(container.ref())));
        container.select(
            this, selector, state::Listener<Value>([this, viewOf](const Value *, const Value &value) {
                ++m_rebuilds;
                apply(viewOf(value));
            }));
        m_refresh = [this, &container, selector, viewOf] { apply(viewOf(selector(container.ref()))); };
    }

protected:
    explicit SettingRow(QWidget *parent = nullptr);

private:
    void build(RowLook look, RowView view);
    void apply(RowView view);

    kit::ListItem *m_item = nullptr;
    std::function<void()> m_refresh;
    int m_rebuilds = 0;
};

// How the rows open their editors on wide windows: a side sheet of this width
// without blur, or a full page.
struct EditorPlacement {
    std::optional<double> maxWidth = std::nullopt;
    bool forceFull = false;
};

// The editor widths the lists use.
inline constexpr double kListEditorWidth = 420;

// The delegates of the row kinds, with the row's edit handed to `write`.
kit::SwitchDelegate switchOf(bool value, std::function<void(bool)> write);
kit::InputDelegate inputOf(const QString &title, const QString &value, kit::Validator validator,
    std::function<void(QString)> write, QString suffix = {}, std::optional<QString> reset = std::nullopt);
// A list editor; it closes with the edited list, which replaces the field.
kit::OpenDelegate listEditorOf(const QString &title, const QStringList &value, async::Clock &clock,
    EditorPlacement placement, std::function<void(QStringList)> write);
// A map editor: the key as an entry's title, its value as the subtitle.
kit::OpenDelegate mapEditorOf(const QString &title, const model::TextMap &value, async::Clock &clock,
    EditorPlacement placement, std::function<void(model::TextMap)> write);

// An options dialog over an enumeration, each choice named by its member
// name, the current one marked; a dialog closed without a choice writes
// nothing.
template <typename E>
kit::OptionsDelegate enumOptionsOf(
    const QString &title, const QList<E> &options, E value, std::function<void(E)> write)
{
    return kit::OptionsDelegate::of<E>(
        title, options, std::optional<E>(value),
        [](const E &option) { return QString::fromStdString(model::enumName(option)); },
        [write = std::move(write)](std::optional<E> chosen) {
            if (chosen) {
                write(*chosen);
            }
        });
}

template <typename E> QList<E> allOf()
{
    QList<E> values;
    for (E value : model::enumValues<E>()) {
        values << value;
    }
    return values;
}

// A text of the catalogue that does not follow the language: names that
// read the same everywhere ("IPv6", "DNS").
i18n::TextOf fixedText(const QString &text);

// A section of rows under a header that follows the language.
QList<QWidget *> settingSection(const QList<QWidget *> &rows, i18n::TextOf title, bool isFirst = false);

// The common rows, bound once by a row's constructor. Each writes through
// the road of its container (see SettingWrites.h).

// A switch over a flag of the core-settings patch.
void bindPatchSwitch(SettingRow &row, app::AppController &controller,
    std::function<bool(const model::ClashConfig &)> get, std::function<void(model::ClashConfig &, bool)> put,
    RowLook look);
// A switch, a text input (refusing only the empty text, named by the row's
// title) and a list editor over a field of the DNS section.
void bindDnsSwitch(SettingRow &row, app::AppController &controller, bool model::Dns::*field, RowLook look);
void bindDnsText(SettingRow &row, app::AppController &controller, QString model::Dns::*field, RowLook look);
void bindDnsList(
    SettingRow &row, app::AppController &controller, QStringList model::Dns::*field, RowLook look);
// The same over the fallback filter.
void bindFallbackSwitch(
    SettingRow &row, app::AppController &controller, bool model::FallbackFilter::*field, RowLook look);
void bindFallbackText(
    SettingRow &row, app::AppController &controller, QString model::FallbackFilter::*field, RowLook look);
void bindFallbackList(
    SettingRow &row, app::AppController &controller, QStringList model::FallbackFilter::*field, RowLook look);

// The refusal of an empty text, the field named by `name`.
kit::Validator notEmpty(i18n::TextOf name);

// The rows' tiles in the order shown, one Tab stop each: a row that opens a
// page would otherwise add its container as a second stop.
void orderRowTabs(const QList<kit::ListItem *> &rows);

} // namespace vantrel::ui::settings
