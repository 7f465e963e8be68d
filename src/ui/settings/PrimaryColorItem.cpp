/*
 * Shows the theme colour card: a grid of swatches for the system colour and the saved colours,
 * with buttons to add, delete, reset and change the scheme variant. The theme setting is the
 * source of truth: a tap or a finished dialog writes it through updateTheme, and the listener set
 * up in the constructor brings the change back through followTheme, which rebuilds the swatches if
 * the saved colours changed and then refreshes the rest. Delete mode is nothing but m_marked
 * holding a colour, set by a long press that a gesture detector around each swatch notices. The
 * colour list and the detector list run in parallel, index by index, and both selection and
 * placement depend on that.
 */
#include "ui/settings/PrimaryColorItem.h"

#include "app/GlobalState.h"
#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/StateLayer.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/kit/painted/ColorSchemeBox.h"
#include "ui/settings/PaletteDialog.h"
#include "ui/settings/ThemeView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;

constexpr double kGridMargin = 16;
constexpr double kActionSpace = 8;
constexpr double kAddIcon = 32;
constexpr double kAddInset = 4;
constexpr double kDeleteIcon = 30;
constexpr double kDeleteInset = 12;
constexpr int kScaleMs = 200;

// The text is looked up by a key made of the enum's own name and "Scheme", so renaming an enum
// value or adding one needs a matching text key.
QString schemeVariantName(model::SchemeVariant variant)
{
    return i18n::Localization::instance().textForName(
        QString::fromStdString(model::enumName(variant)) + QStringLiteral("Scheme"));
}

// Colours are told apart by red, green and blue: an entry saved with alpha
// 0 grows the same scheme as its opaque twin.
bool sameSeed(qint64 a, qint64 b)
{
    // The mask drops the alpha byte: 0x004A90E2 and 0xFF4A90E2 both become 0x4A90E2 and count as
    // the same colour.
    return (a & 0xFFFFFF) == (b & 0xFFFFFF);
}

} // namespace

// A tonal icon button whose icon has its own size and the primary colour.
class SwatchIconButton final : public QAbstractButton {
public:
    // The theme listener repaints the button when the theme changes, since paintEvent reads its
    // colours afresh each time and nothing is cached here.
    SwatchIconButton(const QString &icon, double iconSize, double inset, const QString &name, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_iconSize(iconSize)
        , m_inset(inset)
        , m_layer(new kit::StateLayer(this))
        , m_listener(new kit::ThemeListener(this, [this] { QWidget::update(); }))
    {
        setAccessibleName(name);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        // Icon plus an inset on both sides: the add button asks for 32 + 2 * 4 = 40, the delete
        // button for 30 + 2 * 12 = 54. placeGrid uses this hint for the delete button but
        // stretches the add button over a full cell.
        const int side = int(std::ceil(m_iconSize + 2 * m_inset));
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = m_listener->theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        // Half the shorter side turns a square box into a circle.
        const double radius = std::min(box.width(), box.height()) / 2;
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        painter.fillPath(shape, theme.color(colour::Role::secondaryContainer));
        // The state layer goes over the fill but under the icon, so hover and press tint the
        // background and leave the glyph's colour alone.
        m_layer->paint(painter, shape, theme.color(colour::Role::onSecondaryContainer));
        // The glyph is centred at its fixed size and does not grow with the box, so the add icon
        // stays 32 wide however large its cell is.
        const QRectF glyph(
            box.center().x() - m_iconSize / 2, box.center().y() - m_iconSize / 2, m_iconSize, m_iconSize);
        kit::paintIcon(painter, glyph, m_icon, theme.color(colour::Role::primary));
        if (m_layer->focusVisible()) {
            kit::paintFocusRing(painter, box, radius, theme.color(colour::Role::secondary));
        }
    }

private:
    QString m_icon;
    double m_iconSize;
    double m_inset;
    kit::StateLayer *m_layer;
    kit::ThemeListener *m_listener;
};

// Lays the swatches and the add button out in square cells and reports its
// height for a width.
class PrimaryColorGrid final : public QWidget {
public:
    explicit PrimaryColorGrid(PrimaryColorItem &item)
        : m_item(item)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Counts the cells in use: one per swatch plus the add button while it is not hidden. The null
    // check matters because the grid is made before the add button. isHidden is asked rather than
    // isVisible, since a child of a window not yet shown is not visible but still needs its cell.
    int cellCount() const
    {
        return int(m_item.m_detectors.size())
            + (m_item.m_add != nullptr && !m_item.m_add->isHidden() ? 1 : 0);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const PrimaryColorItem::GridGeometry geometry = PrimaryColorItem::gridGeometry(width);
        // Rounds up to whole rows; gridGeometry gives at least three columns, so the division is
        // sound. At width 300 there are 4 columns of 63, so 6 cells need (6 + 3) / 4 = 2 rows and
        // a height of 2 * 63 + 16 = 142.
        const int rows = (cellCount() + geometry.columns - 1) / geometry.columns;
        return rows > 0 ? int(std::ceil(rows * geometry.entrySize + (rows - 1) * PrimaryColorItem::kGridGap))
                        : 0;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

    // Cells fill row by row. At width 300 the step is 63 + 16 = 79, so index 5 lands in row 1,
    // column 1, with its corner at (79, 79). An index past the last swatch is valid; the add
    // button uses it.
    QRect cell(int index) const
    {
        const PrimaryColorItem::GridGeometry geometry = PrimaryColorItem::gridGeometry(width());
        const int row = index / geometry.columns;
        const int column = index % geometry.columns;
        const double step = geometry.entrySize + PrimaryColorItem::kGridGap;
        return QRectF(column * step, row * step, geometry.entrySize, geometry.entrySize).toRect();
    }

protected:
    // The swatches have no layout of their own, so each change of the grid's size has to place
    // them again by hand.
    void resizeEvent(QResizeEvent *) override { m_item.placeGrid(); }

private:
    PrimaryColorItem &m_item;
};

// Takes the child over as its own, so the child is deleted along with the detector.
EffectGestureDetector::EffectGestureDetector(
    QWidget *child, async::Clock &clock, std::function<void()> onLongPress, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_clock(clock)
    , m_onLongPress(std::move(onLongPress))
{
    m_child->setParent(this);
    watch(m_child);
}

// Mouse events go to the innermost widget under the pointer, so the filter is put on the
// descendants too. Widgets added to the child after this call are not watched.
void EffectGestureDetector::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *inner : widget->findChildren<QWidget *>()) {
        inner->installEventFilter(this);
    }
}

// Reads and clears the flag in one go, so one long press swallows one tap at most.
bool EffectGestureDetector::takeLongPressRelease()
{
    return std::exchange(m_releasedLongPress, false);
}

// Watches presses without consuming them: the child still receives each event. As a filter runs
// before the watched widget handles the event, the release flag is already up when the child
// reacts to that release.
bool EffectGestureDetector::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_longPressed = false;
            // A flag nobody collected after the last long press must not swallow the tap that
            // starts now.
            m_releasedLongPress = false;
            // The long press is reported while the button is still down, after 500 ms, not on
            // release. The handle is kept so that an earlier release can cancel it.
            m_timer = m_clock.singleShot(kLongPressDelay, this, [this] {
                m_longPressed = true;
                animateScale(kPressedScale);
                if (m_onLongPress) {
                    m_onLongPress();
                }
            });
        }
        break;
    case QEvent::MouseButtonRelease:
        // A release before the delay is up stops the timer, so a plain tap neither shrinks the
        // child nor reports a long press.
        m_timer.cancel();
        if (m_longPressed) {
            m_longPressed = false;
            m_releasedLongPress = true;
            animateScale(1);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void EffectGestureDetector::animateScale(double target)
{
    // A running animation has to stop first, or two of them would write m_scale in turn.
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    // Starts from the scale shown now, not from the end of the previous animation: a release while
    // the child is at 0.97 grows it from 0.97 back to 1 without a jump.
    const double from = m_scale;
    m_animation = kit::motion::animate(this, kit::motion::Duration(kScaleMs),
        kit::motion::cubicBezier(0.0, 0.0, 0.58, 1.0), [this, from, target](double t) {
            m_scale = from + (target - from) * t;
            placeChild();
        });
}

void EffectGestureDetector::resizeEvent(QResizeEvent *)
{
    placeChild();
}

void EffectGestureDetector::placeChild()
{
    // The detector keeps its full size and the child shrinks about its centre: at scale 0.95 a 100
    // wide detector gives a child 95 wide with 2.5 free on each side. The grid's cells therefore
    // do not move during a press.
    const QSizeF size = QSizeF(this->size()) * m_scale;
    const QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    m_child->setGeometry(QRectF(origin, size).toRect());
}

// Rounding the column count up makes kMinEntryWidth the most an entry can measure, not the least:
// width 600 gives ceil(6.25) = 7 columns of (600 - 6 * 16) / 7 = 72. Below three columns' worth
// the count stays at 3, and a width too small for the gaps gives size 0 instead of a negative one.
PrimaryColorItem::GridGeometry PrimaryColorItem::gridGeometry(double width)
{
    GridGeometry geometry;
    geometry.columns = std::max(3, int(std::ceil(width / kMinEntryWidth)));
    geometry.entrySize = std::max(0.0, (width - (geometry.columns - 1) * kGridGap) / geometry.columns);
    return geometry;
}

// The comparison is exact, alpha and the order of the saved colours included. The system colour,
// held as an empty primaryColor, counts as a difference. The reset button is shown on this answer.
bool PrimaryColorItem::differsFromDefaults(const model::ThemeProps &props)
{
    return !(props.primaryColor == kDefaultPrimaryColor
        && props.primaryColors == model::defaultPrimaryColors()
        && props.schemeVariant == model::SchemeVariant::content);
}

PrimaryColorItem::PrimaryColorItem(app::AppController &controller, async::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("primaryColorItem"));
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(int(kActionSpace));
    m_variant = new kit::Button(kit::ButtonKind::filled, QString());
    m_variant->setObjectName(QStringLiteral("schemeVariant"));
    // A click handler cannot wait for a coroutine, so the dialog flows are detached and run on by
    // themselves.
    connect(
        m_variant, &QAbstractButton::clicked, this, [this] { async::detach(handleChangeSchemeVariant()); });
    m_reset = new kit::IconButton(kit::IconButtonKind::tonal, QStringLiteral("restore"), QString());
    m_reset->setObjectName(QStringLiteral("resetTheme"));
    connect(m_reset, &QAbstractButton::clicked, this, [this] { async::detach(handleReset()); });
    m_cancel = new kit::Button(kit::ButtonKind::filled, QString());
    m_cancel->setObjectName(QStringLiteral("cancelDelete"));
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { setMarked(std::nullopt); });
    i18n::bindText(m_cancel, [](const AppLocalizations &l) { return l.cancel(); });
    // This button shows just an icon, so its translated text goes to the accessible name instead.
    i18n::bindText(
        m_reset, [](const AppLocalizations &l) { return l.reset(); },
        [this](const QString &text) { m_reset->setAccessibleName(text); });
    actionRow->addWidget(m_variant);
    actionRow->addWidget(m_reset);
    actionRow->addWidget(m_cancel);
    kit::CommonMinFilledButtonTheme::apply(actions);
    kit::CommonMinIconButtonTheme::apply(actions);

    // The grid comes before the add and delete buttons because it is their parent.
    auto *grid = new PrimaryColorGrid(*this);
    m_grid = grid;
    m_grid->setObjectName(QStringLiteral("primaryColorGrid"));
    m_add = new SwatchIconButton(
        QStringLiteral("add"), kAddIcon, kAddInset, i18n::appLocalizations().add(), m_grid);
    m_add->setObjectName(QStringLiteral("addColor"));
    i18n::bindText(
        m_add, [](const i18n::AppLocalizations &l) { return l.add(); },
        [button = m_add](const QString &name) { button->setAccessibleName(name); });
    connect(m_add, &QAbstractButton::clicked, this, [this] { async::detach(handleAdd()); });
    m_delete = new SwatchIconButton(
        QStringLiteral("delete"), kDeleteIcon, kDeleteInset, i18n::appLocalizations().delete_(), m_grid);
    m_delete->setObjectName(QStringLiteral("deleteColor"));
    i18n::bindText(
        m_delete, [](const i18n::AppLocalizations &l) { return l.delete_(); },
        [button = m_delete](const QString &name) { button->setAccessibleName(name); });
    m_delete->hide();
    connect(m_delete, &QAbstractButton::clicked, this, [this] { async::detach(handleDel()); });

    auto *gridHost = new QWidget;
    auto *gridColumn = new QVBoxLayout(gridHost);
    gridColumn->setContentsMargins(int(kGridMargin), 0, int(kGridMargin), 0);
    gridColumn->addWidget(m_grid);

    m_card = new ItemCard([](const AppLocalizations &l) { return l.themeColor(); }, QStringLiteral("palette"),
        gridHost, {actions});
    // A back gesture while deleting only leaves delete mode. A road other than back takes the
    // page with the mark: it is none of the user's work, and keeping the page for it would stop
    // that road without a word.
    auto *scope = new kit::CommonPopScope(m_card, [this](QWidget *guard) -> QCoro::Task<bool> {
        if (inDeleteMode()) {
            setMarked(std::nullopt);
            co_return kit::CommonPopScope::isLeaving(guard);
        }
        co_return true;
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);

    auto &setting = m_controller.root().configStates().themeSettingProvider();
    setting.listen(
        this, [this](const model::ThemeProps *, const model::ThemeProps &props) { followTheme(props); });
    // The variant's name is set in refreshState and not bound to the language like the other
    // texts, so a change of language has to run it again.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this,
        [this] { refreshState(); });
    // The first fill, done once every button exists: rebuildEntries raises the delete button and
    // refreshState touches them all.
    followTheme(setting.value());
}

QList<kit::ColorSchemeBox *> PrimaryColorItem::entries() const
{
    QList<kit::ColorSchemeBox *> boxes;
    for (EffectGestureDetector *detector : m_detectors) {
        boxes << static_cast<kit::ColorSchemeBox *>(detector->child());
    }
    return boxes;
}

QAbstractButton *PrimaryColorItem::addButton() const
{
    return m_add;
}

QAbstractButton *PrimaryColorItem::deleteButton() const
{
    return m_delete;
}

void PrimaryColorItem::followTheme(const model::ThemeProps &props)
{
    // The leading empty entry is the system colour. It also makes the first call build the
    // swatches even with no colours saved, because m_colours starts out empty and a list holding
    // one empty entry differs from it.
    std::vector<std::optional<qint64>> colours {std::nullopt};
    for (const qint64 colour : props.primaryColors) {
        colours.emplace_back(colour);
    }
    if (colours != m_colours) {
        m_colours = colours;
        rebuildEntries(props);
    }
    // A colour no longer saved cannot stay marked.
    if (m_marked && std::find(m_colours.begin(), m_colours.end(), m_marked) == m_colours.end()) {
        m_marked.reset();
    }
    refreshState();
}

void PrimaryColorItem::rebuildEntries(const model::ThemeProps &)
{
    // The swatches are rebuilt only when the saved colours change, never
    // under a press: a press that turns into a long press keeps its widget.
    for (EffectGestureDetector *detector : std::as_const(m_detectors)) {
        // deleteLater waits for the event loop; hiding takes the old swatch off the screen until
        // then.
        detector->hide();
        detector->deleteLater();
    }
    m_detectors.clear();
    for (const std::optional<qint64> &colour : m_colours) {
        // The system entry previews the colours the window takes when it is chosen.
        auto *box = new kit::ColorSchemeBox(
            colour ? std::optional<QColor>(QColor::fromRgba(QRgb(*colour))) : std::nullopt, false, nullptr,
            m_controller.globalState().systemColours());
        auto *detector = new EffectGestureDetector(
            box, m_clock, [this, colour] { longPressEntry(colour); }, m_grid);
        // The box belongs to the detector and goes with it, so the captured pointer is valid
        // whenever this runs. Asking the detector first keeps the end of a long press from
        // choosing the colour that was just marked.
        connect(box, &kit::ColorSchemeBox::pressed, this, [this, detector, colour] {
            if (!detector->takeLongPressRelease()) {
                tapEntry(colour);
            }
        });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        detector->show();
        m_detectors << detector;
    }
    // New siblings are stacked on top, so the delete button is lifted above them again.
    m_delete->raise();
}

// Derives everything that depends on the setting or the mark, so it can be called after either
// changes, and more than once. It reads the setting itself and needs no argument.
void PrimaryColorItem::refreshState()
{
    const model::ThemeProps props = m_controller.root().configStates().themeSettingProvider().value();
    for (qsizetype i = 0; i < m_detectors.size(); ++i) {
        auto *box = static_cast<kit::ColorSchemeBox *>(m_detectors[i]->child());
        // Both sides are optional: an empty primaryColor matches the empty first entry and selects
        // the system swatch.
        box->setSelected(m_colours[std::size_t(i)] == props.primaryColor);
    }
    const bool deleting = inDeleteMode();
    m_variant->setText(schemeVariantName(props.schemeVariant));
    m_variant->setVisible(!deleting);
    m_reset->setVisible(!deleting && differsFromDefaults(props));
    m_cancel->setVisible(deleting);
    m_add->setVisible(!deleting);
    m_delete->setVisible(deleting);
    // Hiding the add button can drop a row: at width 300, four swatches and the button take two
    // rows (142), the swatches alone one (63).
    m_grid->updateGeometry();
    // Done directly as well, because the grid gets no resize event when its size stays the same,
    // and the buttons would keep their old places.
    placeGrid();
}

void PrimaryColorItem::placeGrid()
{
    auto *grid = static_cast<PrimaryColorGrid *>(m_grid);
    int index = 0;
    for (EffectGestureDetector *detector : std::as_const(m_detectors)) {
        detector->setGeometry(grid->cell(index++));
    }
    if (!m_add->isHidden()) {
        // After the loop the index equals the number of swatches, so the add button takes the cell
        // behind the last one.
        m_add->setGeometry(grid->cell(index));
    }
    if (m_marked) {
        const auto found = std::find(m_colours.begin(), m_colours.end(), m_marked);
        // The position in m_colours is also the cell index. The delete button keeps its own size
        // and sits centred over the marked swatch.
        const QRect cell = grid->cell(int(found - m_colours.begin()));
        QRect button(QPoint(), m_delete->sizeHint());
        button.moveCenter(cell.center());
        m_delete->setGeometry(button);
        m_delete->raise();
    }
}

// A tap in delete mode chooses the colour and leaves the mode. The mark goes first, so a refresh
// set off by the write already sees normal mode; the refresh at the end covers a tap on the colour
// already chosen, where the setting does not change but the mark does.
void PrimaryColorItem::tapEntry(std::optional<qint64> colour)
{
    m_marked.reset();
    updateTheme([colour](model::ThemeProps &props) { props.primaryColor = colour; });
    refreshState();
}

// The system entry passes an empty colour, which clears the mark instead of setting one. It
// therefore cannot be deleted, and a long press on it ends delete mode.
void PrimaryColorItem::longPressEntry(std::optional<qint64> colour)
{
    setMarked(colour);
}

void PrimaryColorItem::setMarked(std::optional<qint64> colour)
{
    m_marked = colour;
    refreshState();
}

// The change is applied to a copy of the value the provider holds at that moment, so fields it
// does not touch keep their current values even if they changed while a dialog was open. The
// callback holds the change by reference, so it is valid just for the duration of this call.
void PrimaryColorItem::updateTheme(const std::function<void(model::ThemeProps &)> &change)
{
    m_controller.root().configStates().themeSettingProvider().updateState(
        [&change](const model::ThemeProps &props) {
            model::ThemeProps next = props;
            change(next);
            return next;
        });
}

QCoro::Task<void> PrimaryColorItem::handleAdd()
{
    // The page can be destroyed while the dialog is open, so the guarded pointer is checked after
    // the wait before any member is used. The other dialog handlers do the same.
    QPointer<PrimaryColorItem> self(this);
    const model::ThemeProps props = m_controller.root().configStates().themeSettingProvider().value();
    // The wheel keeps the alpha of the colour it starts from, so it starts
    // from an opaque one and every colour picked on it is stored opaque.
    const QColor start
        = props.primaryColor ? QColor::fromRgb(QRgb(*props.primaryColor) | 0xFF000000u) : QColor(Qt::black);
    auto shown = kit::showCommonDialogAs<qint64>(this, new PaletteDialog(start));
    const std::optional<qint64> picked = co_await shown;
    if (!self || !picked) {
        co_return;
    }
    // Read again after the wait, since the saved colours may have changed while the palette was
    // open.
    const model::ThemeProps now = m_controller.root().configStates().themeSettingProvider().value();
    const bool exists = std::any_of(now.primaryColors.begin(), now.primaryColors.end(),
        [&picked](qint64 colour) { return sameSeed(colour, *picked); });
    if (exists) {
        const AppLocalizations texts = i18n::appLocalizations();
        kit::showNotifier(this, texts.existsTip(texts.colorSchemes()));
        co_return;
    }
    // The new colour goes to the end of the list and is not chosen; the selection stays as it was.
    updateTheme([&picked](model::ThemeProps &next) { next.primaryColors.push_back(*picked); });
}

QCoro::Task<void> PrimaryColorItem::handleDel()
{
    if (!m_marked) {
        co_return;
    }
    QPointer<PrimaryColorItem> self(this);
    // Copied before the question, because the mark may be cleared or moved while it is open.
    const qint64 marked = *m_marked;
    const AppLocalizations texts = i18n::appLocalizations();
    kit::MessageOptions options;
    options.message = texts.deleteTip(texts.colorSchemes());
    auto asking = kit::showMessage(this, options);
    const std::optional<bool> answer = co_await asking;
    // An empty answer and a refusal both end here, with the mark and so delete mode left in place.
    if (!self || answer != true) {
        co_return;
    }
    updateTheme([marked](model::ThemeProps &next) {
        // Removes the first entry with exactly this value, alpha included. If the colour is
        // already gone, the list stays as it is.
        const auto found = std::find(next.primaryColors.begin(), next.primaryColors.end(), marked);
        if (found != next.primaryColors.end()) {
            next.primaryColors.erase(found);
        }
        if (next.primaryColor == marked) {
            // Deleting the chosen colour needs a replacement: the default if it is still saved,
            // otherwise the system colour. The search runs after the erase, so deleting the
            // default itself falls back to the system colour unless a second copy is saved.
            const bool defaultSaved
                = std::find(next.primaryColors.begin(), next.primaryColors.end(), kDefaultPrimaryColor)
                != next.primaryColors.end();
            next.primaryColor = defaultSaved ? std::optional<qint64>(kDefaultPrimaryColor) : std::nullopt;
        }
    });
    setMarked(std::nullopt);
}

QCoro::Task<void> PrimaryColorItem::handleReset()
{
    QPointer<PrimaryColorItem> self(this);
    kit::MessageOptions options;
    options.message = i18n::appLocalizations().resetTip();
    auto asking = kit::showMessage(this, options);
    const std::optional<bool> answer = co_await asking;
    if (!self || answer != true) {
        co_return;
    }
    // The same three fields differsFromDefaults compares are stored in one write, so the reset
    // button hides itself once the change comes back. Colours the user added are dropped.
    updateTheme([](model::ThemeProps &next) {
        next.primaryColor = kDefaultPrimaryColor;
        next.primaryColors = model::defaultPrimaryColors();
        next.schemeVariant = model::SchemeVariant::content;
    });
}

// Offers each value of the enum with the current one passed along; closing the dialog without a
// choice stores nothing.
QCoro::Task<void> PrimaryColorItem::handleChangeSchemeVariant()
{
    QPointer<PrimaryColorItem> self(this);
    const model::SchemeVariant current
        = m_controller.root().configStates().themeSettingProvider().value().schemeVariant;
    const QList<model::SchemeVariant> variants = [] {
        QList<model::SchemeVariant> all;
        for (const model::SchemeVariant variant : model::enumValues<model::SchemeVariant>()) {
            all << variant;
        }
        return all;
    }();
    auto *dialog = kit::makeOptionsDialog<model::SchemeVariant>(i18n::appLocalizations().colorSchemes(),
        variants, current, [](const model::SchemeVariant &variant) { return schemeVariantName(variant); });
    auto shown = kit::showCommonDialogAs<model::SchemeVariant>(this, dialog);
    const std::optional<model::SchemeVariant> chosen = co_await shown;
    if (!self || !chosen) {
        co_return;
    }
    updateTheme([&chosen](model::ThemeProps &next) { next.schemeVariant = *chosen; });
}

} // namespace vantrel::ui::settings
