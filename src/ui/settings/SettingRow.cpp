/*
 * Builds the rows of a settings list and ties each to a value of a state container. A row is built
 * once, by bind() through build(); later values and language switches go through apply(), which
 * gives the same ListItem a new delegate. The delegate makers turn a value and a writer into a
 * switch, an input or an editor page, and the bind functions join them to a selector and a writer.
 * An edit thus goes to the writer, into the container, and comes back to the row as a new value.
 */
#include "ui/settings/SettingRow.h"

#include "ui/kit/lists/ListHeader.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/navigation/OpenContainer.h"
#include "ui/kit/page/InputPages.h"
#include "ui/settings/SettingWrites.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ListItemStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vantrel::ui::settings {

namespace {

// Marks an icon name meant for the outlined font; build() cuts it off, so "dns_outlined" is drawn
// as the outlined "dns".
const QString kOutlinedSuffix = QStringLiteral("_outlined");

// The leading icon of a row drawn from the outlined icon font, which the
// tile's own icon slot does not draw from.
class OutlinedRowIcon final : public QWidget {
public:
    explicit OutlinedRowIcon(const QString &name)
        : m_name(name)
    {
        // The icon lies over its row, so it lets the mouse through and a tap on it still reaches
        // what is beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        new kit::ThemeListener(this, [this] { update(); });
    }

    QSize sizeHint() const override
    {
        // The cast drops any fraction, so an icon size of 20.5 gives 20 pixels.
        const int side = static_cast<int>(kit::listItemStyle(kit::themeOf(this)).tile.iconSize);
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The style is read afresh at each paint and nothing is cached, which is why a bare
        // update() on a theme change is enough to recolour the icon.
        const kit::ListItemStyle style = kit::listItemStyle(kit::themeOf(this));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // isEnabled() is false as soon as an ancestor is disabled, so the icon greys together with
        // its row.
        kit::paintIcon(painter, QRectF(rect()), m_name, isEnabled() ? style.tile.icon : style.tile.disabled,
            kit::IconVariant::outlined);
    }

private:
    QString m_name;
};

} // namespace

SettingRow::SettingRow(QWidget *parent)
    : QWidget(parent)
{
    // The row takes the width it is given but keeps the height of its size hint, so spare height
    // in a form does not stretch it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Creates the item and the layout, so it must run once for a row and before any apply(), which
// uses m_item unchecked.
void SettingRow::build(RowLook look, RowView view)
{
    kit::ListItemProps props;
    if (look.icon.endsWith(kOutlinedSuffix)) {
        props.leading = new OutlinedRowIcon(look.icon.chopped(kOutlinedSuffix.size()));
    } else {
        props.leadingIcon = look.icon;
    }
    props.delegate = std::move(view.delegate);
    props.onTap = std::move(look.onTap);
    if (view.subtitle) {
        props.subtitle = *view.subtitle;
    }
    m_item = new kit::ListItem(props);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_item);
    // The row's focus is its tile's, so a form of rows tabs row by row.
    setFocusProxy(m_item->tile());
    i18n::bindText(m_item, std::move(look.title));
    // An unset text function tests false, which leaves the subtitle to the view alone.
    if (look.subtitle) {
        i18n::bindText(
            m_item, std::move(look.subtitle), [this](const QString &text) { m_item->setSubtitle(text); });
    }
    // Subtitles that show the value and dialog titles are catalogue texts too.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] {
        // bind() assigns m_refresh after build() has returned, and calling an empty std::function
        // throws, hence the test.
        if (m_refresh) {
            m_refresh();
        }
    });
}

// A view without a subtitle leaves the previous one standing. A view function that gives a
// subtitle for one value must therefore give one for the others too, or the row goes on showing
// the text of an older value.
void SettingRow::apply(RowView view)
{
    m_item->setDelegate(std::move(view.delegate));
    if (view.subtitle) {
        m_item->setSubtitle(*view.subtitle);
    }
}

kit::SwitchDelegate switchOf(bool value, std::function<void(bool)> write)
{
    return kit::SwitchDelegate {value, std::move(write)};
}

// The title is a finished text here, not a text function, so a row that wants it to follow the
// language has to make a new delegate on a switch, as SettingRow does through m_refresh.
kit::InputDelegate inputOf(const QString &title, const QString &value, kit::Validator validator,
    std::function<void(QString)> write, QString suffix, std::optional<QString> reset)
{
    kit::InputDelegate delegate;
    delegate.title = title;
    delegate.value = value;
    delegate.suffixText = std::move(suffix);
    delegate.validator = std::move(validator);
    delegate.resetValue = std::move(reset);
    delegate.onChanged = [write = std::move(write)](std::optional<QString> text) {
        // An input that ends without a text writes nothing; an empty text is still a text and
        // would be written unless the validator refuses it.
        if (text) {
            write(*text);
        }
    };
    return delegate;
}

namespace {

// The part that the list and map editors share. It takes a function that makes the page, not a
// page, so no widget is created until the delegate asks for one.
kit::OpenDelegate placedEditor(std::function<QWidget *()> page, EditorPlacement placement,
    std::function<void(std::optional<std::any>)> onChanged)
{
    kit::OpenDelegate delegate;
    delegate.page = std::move(page);
    delegate.maxWidth = placement.maxWidth;
    delegate.forceFull = placement.forceFull;
    delegate.blur = false;
    delegate.onChanged = std::move(onChanged);
    return delegate;
}

} // namespace

// The title and the list are copied into the page function, so an editor starts from the value its
// delegate was made for. The clock is held by reference and must outlive the delegate.
kit::OpenDelegate listEditorOf(const QString &title, const QStringList &value, async::Clock &clock,
    EditorPlacement placement, std::function<void(QStringList)> write)
{
    return placedEditor(
        [title, value, &clock]() -> QWidget * { return new kit::ListInputPage(title, value, {}, clock); },
        placement,
        [write = std::move(write)](std::optional<std::any> result) {
            // The test is for a result, not for entries: a list edited down to nothing is still
            // written and clears the field.
            if (auto list = kit::resultAs<QStringList>(std::move(result))) {
                write(QStringList(*list));
            }
        });
}

kit::OpenDelegate mapEditorOf(const QString &title, const model::TextMap &value, async::Clock &clock,
    EditorPlacement placement, std::function<void(model::TextMap)> write)
{
    // The page edits an ordered list of pairs, so the map is flattened here and put together again
    // when the page closes.
    kit::MapInputPage::Pairs pairs;
    for (const auto &[key, text] : value) {
        pairs.append({key, text});
    }
    return placedEditor(
        [title, pairs, &clock]() -> QWidget * { return new kit::MapInputPage(title, pairs, {}, {}, clock); },
        placement,
        [write = std::move(write)](std::optional<std::any> result) {
            if (auto edited = kit::resultAs<kit::MapInputPage::Pairs>(std::move(result))) {
                model::TextMap map;
                for (const auto &[key, text] : *edited) {
                    // Two entries with one key fold into one and the later wins: (a, 1) followed
                    // by (a, 2) leaves a with 2.
                    map.insertOrAssign(key, text);
                }
                write(std::move(map));
            }
        });
}

i18n::TextOf fixedText(const QString &text)
{
    return [text](const i18n::AppLocalizations &) { return text; };
}

// The section is generated without a title, and the header is then found as its first widget and
// bound to the text. If the section is empty or starts with another kind of widget, the title is
// dropped and the section comes back as generated.
QList<QWidget *> settingSection(const QList<QWidget *> &rows, i18n::TextOf title, bool isFirst)
{
    QList<QWidget *> section = kit::generateSection(rows, QString(), isFirst);
    if (auto *header = section.isEmpty() ? nullptr : qobject_cast<kit::ListHeader *>(section.first())) {
        i18n::bindText(header, std::move(title));
    }
    return section;
}

// `get` and `put` must name the same flag, since the row shows what the one reads and stores what
// the other sets.
void bindPatchSwitch(SettingRow &row, app::AppController &controller,
    std::function<bool(const model::ClashConfig &)> get, std::function<void(model::ClashConfig &, bool)> put,
    RowLook look)
{
    row.bind(
        controller.root().configStates().patchClashConfigProvider(), std::move(get),
        [&controller, put = std::move(put)](bool on) {
            // `put` is copied into the switch rather than moved, because this view function runs
            // again for each new value and language.
            return RowView {switchOf(on, [&controller, put](bool value) {
                // `put` is captured by reference here, which relies on writePatch running the edit
                // before it returns.
                writePatch(controller, [&put, value](model::ClashConfig &config) { put(config, value); });
            })};
        },
        std::move(look));
}

// Returns the message for an empty text and nullopt for an accepted one. Only emptiness counts, so
// a single space passes. The catalogue is read at the moment of the check, which keeps the message
// in the current language.
kit::Validator notEmpty(i18n::TextOf name)
{
    return [name = std::move(name)](const QString &text) -> std::optional<QString> {
        if (text.isEmpty()) {
            const i18n::AppLocalizations &l = i18n::appLocalizations();
            return l.emptyTip(name(l));
        }
        return std::nullopt;
    };
}

namespace {

// Rows over one field of a record inside the patch: `edit` writes a copy of
// that record with the field changed.
template <typename Record> using RecordOf = std::function<const Record &(const model::ClashConfig &)>;
// The shape of writeDns and writeFallbackFilter. It has to reach the same record that the row's
// RecordOf reads.
template <typename Record>
using RecordEdit = std::function<void(app::AppController &, const std::function<void(Record &)> &)>;

// The selector copies out the one field, so the row follows that field and not the whole record.
// The write starts from the record as it is at the time of the tap, not as it was when the row was
// bound.
template <typename Record>
void bindRecordSwitch(SettingRow &row, app::AppController &controller, RecordOf<Record> record,
    RecordEdit<Record> edit, bool Record::*field, RowLook look)
{
    row.bind(
        controller.root().configStates().patchClashConfigProvider(),
        [record, field](const model::ClashConfig &config) { return record(config).*field; },
        [&controller, edit, field](bool on) {
            return RowView {switchOf(on, [&controller, edit, field](bool value) {
                edit(controller, [field, value](Record &target) { target.*field = value; });
            })};
        },
        std::move(look));
}

template <typename Record>
void bindRecordText(SettingRow &row, app::AppController &controller, RecordOf<Record> record,
    RecordEdit<Record> edit, QString Record::*field, RowLook look)
{
    // Copied before the call below: `look` is moved in the same argument list as the lambdas that
    // need the title, and the order of evaluating arguments is not fixed.
    i18n::TextOf title = look.title;
    row.bind(
        controller.root().configStates().patchClashConfigProvider(),
        [record, field](const model::ClashConfig &config) { return record(config).*field; },
        [&controller, edit, field, title](const QString &text) {
            // The text goes in as typed: no format is imposed beyond not empty.
            return RowView {
                inputOf(title(i18n::appLocalizations()), text, notEmpty(title),
                    [&controller, edit, field](QString value) {
                        edit(controller, [field, &value](Record &target) { target.*field = value; });
                    }),
                text};
        },
        std::move(look));
}

template <typename Record>
void bindRecordList(SettingRow &row, app::AppController &controller, RecordOf<Record> record,
    RecordEdit<Record> edit, QStringList Record::*field, RowLook look)
{
    i18n::TextOf title = look.title;
    async::Clock &clock = controller.globalState().clock();
    row.bind(
        controller.root().configStates().patchClashConfigProvider(),
        [record, field](const model::ClashConfig &config) { return record(config).*field; },
        [&controller, &clock, edit, field, title](const QStringList &list) {
            // The editor opens at most 420 wide and not forced to a full page. No subtitle is
            // given, so one from the look stays.
            return RowView {listEditorOf(title(i18n::appLocalizations()), list, clock,
                {kListEditorWidth, false}, [&controller, edit, field](QStringList value) {
                    edit(controller, [field, &value](Record &target) { target.*field = value; });
                })};
        },
        std::move(look));
}

// The reference points into the given configuration and is good only as long as that is; the
// selectors copy the field out at once.
const model::Dns &dnsOf(const model::ClashConfig &config)
{
    return config.dns;
}

const model::FallbackFilter &fallbackOf(const model::ClashConfig &config)
{
    return config.dns.fallbackFilter;
}

} // namespace

// This and the next two pair dnsOf with writeDns. The record type is spelled out because it cannot
// be deduced from plain functions passed as std::function.
void bindDnsSwitch(SettingRow &row, app::AppController &controller, bool model::Dns::*field, RowLook look)
{
    bindRecordSwitch<model::Dns>(row, controller, dnsOf, writeDns, field, std::move(look));
}

void bindDnsText(SettingRow &row, app::AppController &controller, QString model::Dns::*field, RowLook look)
{
    bindRecordText<model::Dns>(row, controller, dnsOf, writeDns, field, std::move(look));
}

void bindDnsList(
    SettingRow &row, app::AppController &controller, QStringList model::Dns::*field, RowLook look)
{
    bindRecordList<model::Dns>(row, controller, dnsOf, writeDns, field, std::move(look));
}

// From here on fallbackOf goes with writeFallbackFilter; mixing the pairs would show one record
// and edit another.
void bindFallbackSwitch(
    SettingRow &row, app::AppController &controller, bool model::FallbackFilter::*field, RowLook look)
{
    bindRecordSwitch<model::FallbackFilter>(
        row, controller, fallbackOf, writeFallbackFilter, field, std::move(look));
}

void bindFallbackText(
    SettingRow &row, app::AppController &controller, QString model::FallbackFilter::*field, RowLook look)
{
    bindRecordText<model::FallbackFilter>(
        row, controller, fallbackOf, writeFallbackFilter, field, std::move(look));
}

void bindFallbackList(
    SettingRow &row, app::AppController &controller, QStringList model::FallbackFilter::*field, RowLook look)
{
    bindRecordList<model::FallbackFilter>(
        row, controller, fallbackOf, writeFallbackFilter, field, std::move(look));
}

void orderRowTabs(const QList<kit::ListItem *> &rows)
{
    QList<QWidget *> stops;
    for (kit::ListItem *row : rows) {
        // A row without a container has no second stop to remove.
        if (row->container() != nullptr) {
            // The tile's Enter opens the page the way a tap does (a side
            // sheet on wide windows); the container's own would always grow
            // it into a full page.
            row->container()->setFocusPolicy(Qt::NoFocus);
        }
        stops << row->tile();
    }
    // Links neighbours front to back, so three rows give 0 to 1, then 1 to 2, and fewer than two
    // give none. Qt wants both widgets in the same window, so the rows must already share one.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        QWidget::setTabOrder(stops[i - 1], stops[i]);
    }
}

} // namespace vantrel::ui::settings
