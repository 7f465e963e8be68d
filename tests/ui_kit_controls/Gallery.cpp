#include "Gallery.h"

#include "colour/ColorScheme.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/CommonCircleLoading.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Styles.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/TooltipText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/Divider.h"
#include "ui/kit/controls/Dropdown.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/FilterChip.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/ListTile.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/controls/Radio.h"
#include "ui/kit/controls/Slider.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/controls/TabBar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace vantrel::test {

using namespace ui::kit;
using colour::Role;

namespace {

template <typename T> void checkIt(QWidget *widget)
{
    static_cast<T *>(widget)->setChecked(true);
}

std::function<std::optional<QString>(const QString &)> required(const QString &message)
{
    return [message](const QString &text) {
        return text.isEmpty() ? std::optional<QString>(message) : std::nullopt;
    };
}

QWidget *compactRow(QWidget *parent, const std::function<QWidget *(QWidget *)> &make)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("compactRow"));
    CommonMinFilledButtonTheme::apply(row);
    CommonMinIconButtonTheme::apply(row);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *inner = make(row);
    layout->addWidget(inner);
    row->setFocusProxy(inner);
    return row;
}

// The control to drive inside a specimen's widget (a compact row wraps its
// button).
QWidget *target(QWidget *widget)
{
    return widget->objectName() == QStringLiteral("compactRow") ? widget->focusProxy() : widget;
}

// A bubble is drawn by its anchor's window; the gallery shows one on a
// plain patch of its own.
class TooltipPatch final : public QWidget {
public:
    TooltipPatch(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
        setFixedSize(140, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TooltipStyle style = tooltipStyle(themeOf(this));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(4, 4, 120, 24), style.radius, style.radius);
        painter.fillPath(shape, style.background);
        paintTextLine(painter, QRectF(12, 4, 104, 24), style.text, m_text, style.background);
    }

private:
    QString m_text;
};

} // namespace

QList<Specimen> gallerySpecimens(const GalleryWords &words)
{
    const auto word = [&words](const char *english) {
        const QString text = QString::fromUtf8(english);
        return words ? words(text) : text;
    };
    const auto button = [](ButtonKind kind, QString text, QString icon = {}) {
        return [kind, text, icon](QWidget *parent) -> QWidget * {
            auto *b = new Button(kind, text, parent);
            b->setIconName(icon);
            return b;
        };
    };
    const auto iconButton = [](IconButtonKind kind, QString icon) {
        return [kind, icon](QWidget *parent) -> QWidget * {
            auto *b = new IconButton(kind, icon, icon, parent);
            b->setCheckable(true);
            return b;
        };
    };
    QList<Specimen> list;
    list.append({QStringLiteral("Filled"), button(ButtonKind::filled, word("Submit")), {}, {}});
    list.append({QStringLiteral("Tonal"), button(ButtonKind::tonal, word("Retry"), QStringLiteral("refresh")),
        {}, {}});
    list.append({QStringLiteral("Outlined"), button(ButtonKind::outlined, word("Add")), {}, {}});
    list.append({QStringLiteral("Text"), button(ButtonKind::text, word("Reset")), {}, {}});
    list.append({QStringLiteral("Icon"), iconButton(IconButtonKind::standard, QStringLiteral("push_pin")),
        checkIt<IconButton>, {}});
    list.append({QStringLiteral("Icon filled"), iconButton(IconButtonKind::filled, QStringLiteral("bolt")),
        checkIt<IconButton>, {}});
    list.append({QStringLiteral("Icon tonal"),
        iconButton(IconButtonKind::tonal, QStringLiteral("expand_more")), checkIt<IconButton>, {}});
    list.append({QStringLiteral("Icon outlined"),
        iconButton(IconButtonKind::outlined, QStringLiteral("delete")), checkIt<IconButton>, {}});
    list.append({QStringLiteral("FAB"),
        [save = word("Save")](QWidget *parent) -> QWidget * {
            return new Fab(QStringLiteral("save"), save, FabSize::regular, parent);
        },
        {}, {}});
    list.append({QStringLiteral("Extended FAB"),
        [label = word("New profile")](
            QWidget *parent) -> QWidget * { return new ExtendedFab(QStringLiteral("add"), label, parent); },
        {}, {}});
    list.append({QStringLiteral("Compact filled"),
        [label = word("Select all")](QWidget *parent) {
            return compactRow(
                parent, [label](QWidget *row) { return new Button(ButtonKind::filled, label, row); });
        },
        {}, {}});
    list.append({QStringLiteral("Compact icon"),
        [label = word("Reset")](QWidget *parent) {
            return compactRow(parent, [label](QWidget *row) {
                return new IconButton(IconButtonKind::outlined, QStringLiteral("replay"), label, row);
            });
        },
        {}, {}});
    list.append({QStringLiteral("Switch"),
        [label = word("Allow LAN")](QWidget *parent) -> QWidget * { return new Switch(label, parent); },
        checkIt<Switch>, {}});
    list.append({QStringLiteral("Radio"),
        [label = word("Rule")](QWidget *parent) -> QWidget * { return new Radio(1, label, parent); },
        checkIt<Radio>, {}});
    list.append({QStringLiteral("Check box"),
        [label = word("Select")](QWidget *parent) -> QWidget * { return new CommonCheckBox(label, parent); },
        [](QWidget *w) { static_cast<CommonCheckBox *>(w)->setValue(true); }, {}});
    list.append({QStringLiteral("Filter chip"),
        [label = word("Delay")](QWidget *parent) -> QWidget * { return new FilterChip(label, parent); },
        checkIt<FilterChip>, {}});
    list.append({QStringLiteral("Action chip"),
        [label = word("Chain")](QWidget *parent) -> QWidget * {
            auto *chip = new CommonChip(label, model::ChipType::action, parent);
            chip->setAvatar(QStringLiteral("link"));
            return chip;
        },
        {}, {}});
    list.append({QStringLiteral("Delete chip"),
        [](QWidget *parent) -> QWidget * {
            return new CommonChip(QStringLiteral("keyword"), model::ChipType::remove, parent);
        },
        {}, {}});
    list.append({QStringLiteral("Text field"),
        [label = word("Mixed port"), empty = word("Port cannot be empty")](QWidget *parent) -> QWidget * {
            auto *field = new OutlinedTextField(label, parent);
            field->setHint(QStringLiteral("7890"));
            field->setSuffixText(QStringLiteral("TCP"));
            field->setMaxLength(5);
            field->setValidator(required(empty));
            field->setFixedWidth(220);
            return field;
        },
        {}, [](QWidget *w) { static_cast<OutlinedTextField *>(w)->validate(); }});
    list.append({QStringLiteral("Password"),
        [label = word("Password"), tooShort = word("At least 8 characters")](QWidget *parent) -> QWidget * {
            auto *field = new OutlinedTextField(label, parent);
            field->setPassword(true);
            field->setText(QStringLiteral("hunter22"));
            field->setPrefixText(QStringLiteral("# "));
            field->setValidator([tooShort](const QString &) { return std::optional<QString>(tooShort); });
            field->setFixedWidth(220);
            return field;
        },
        {}, [](QWidget *w) { static_cast<OutlinedTextField *>(w)->validate(); }});
    list.append({QStringLiteral("Dropdown"),
        [label = word("Log level")](QWidget *parent) -> QWidget * {
            auto *dropdown = new Dropdown(label, parent);
            dropdown->setItems({QStringLiteral("info"), QStringLiteral("warning"), QStringLiteral("debug")});
            dropdown->setCurrentIndex(0);
            return dropdown;
        },
        {}, {}});
    list.append({QStringLiteral("Editable dropdown"),
        [label = word("Rule target"), empty = word("Rule target cannot be empty")](
            QWidget *parent) -> QWidget * {
            auto *dropdown = new EditableDropdown(label, parent);
            dropdown->setItems({QStringLiteral("DIRECT"), QStringLiteral("REJECT"), QStringLiteral("MATCH")});
            dropdown->setText(QStringLiteral("DIRECT"));
            dropdown->field()->setValidator(required(empty));
            dropdown->setFixedWidth(200);
            return dropdown;
        },
        {},
        [](QWidget *w) {
            auto *dropdown = static_cast<EditableDropdown *>(w);
            dropdown->setText(QString());
            dropdown->field()->validate();
        }});
    list.append({QStringLiteral("Slider"),
        [label = word("Text scale")](QWidget *parent) -> QWidget * {
            auto *slider = new Slider(label, parent);
            slider->setRange(0.8, 1.4);
            slider->setValue(1.1);
            slider->setFixedWidth(200);
            return slider;
        },
        {}, {}});
    list.append({QStringLiteral("Linear progress"),
        [](QWidget *parent) -> QWidget * {
            auto *bar = new LinearProgress(parent);
            bar->setValue(0.6);
            bar->setFixedWidth(160);
            return bar;
        },
        [](QWidget *w) { static_cast<LinearProgress *>(w)->setValue(std::nullopt); }, {}});
    list.append({QStringLiteral("Vertical progress"),
        [](QWidget *parent) -> QWidget * {
            auto *bar = new LinearProgress(parent);
            bar->setOrientation(Qt::Vertical);
            bar->setValue(0.6);
            bar->setFixedHeight(48);
            return bar;
        },
        [](QWidget *w) { static_cast<LinearProgress *>(w)->setValue(std::nullopt); }, {}});
    list.append({QStringLiteral("Busy star"),
        [](QWidget *parent) -> QWidget * { return new CommonCircleLoading(parent); }, {}, {}});
    list.append({QStringLiteral("Circular progress"),
        [](QWidget *parent) -> QWidget * {
            auto *ring = new CircularProgress(parent);
            ring->setValue(0.35);
            return ring;
        },
        [](QWidget *w) { static_cast<CircularProgress *>(w)->setValue(std::nullopt); }, {}});
    list.append({QStringLiteral("Tab bar"),
        [label = word("Groups"),
            tabNames = QStringList {word("Proxy"), word("Auto select"), word("Fallback"),
                QStringLiteral("Streaming"), QStringLiteral("Games")}](QWidget *parent) -> QWidget * {
            auto *tabs = new TabBar(label, parent);
            tabs->setTabs(tabNames);
            tabs->setCurrentIndex(0);
            tabs->setFixedWidth(240);
            return tabs;
        },
        [](QWidget *w) { static_cast<TabBar *>(w)->setCurrentIndex(1); }, {}});
    list.append({QStringLiteral("List tile"),
        [label = word("System proxy"), subtitle = word("Route this device")](QWidget *parent) -> QWidget * {
            auto *tile = new ListTile(label, parent);
            tile->setSubtitle(subtitle);
            tile->setLeadingIcon(QStringLiteral("settings"));
            tile->setFixedWidth(260);
            return tile;
        },
        [](QWidget *w) { static_cast<ListTile *>(w)->setSelected(true); }, {}});
    list.append({QStringLiteral("Divider"),
        [](QWidget *parent) -> QWidget * {
            auto *divider = new Divider(Qt::Horizontal, parent);
            divider->setFixedWidth(160);
            return divider;
        },
        {}, {}});
    list.append({QStringLiteral("Snack bar"),
        [message = word("Profile deleted"), undo = word("Undo")](QWidget *parent) -> QWidget * {
            auto *bar = new SnackBar(message, SnackBarAction {undo, {}}, parent);
            bar->setFixedSize(bar->sizeHint());
            return bar;
        },
        {}, {}});
    list.append({QStringLiteral("Tooltip"),
        [text = word("Copy link")](QWidget *parent) -> QWidget * { return new TooltipPatch(text, parent); },
        {}, {}});
    return list;
}

namespace {

void paintSurface(QWidget &window, const Theme &theme)
{
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme.color(Role::surface));
    palette.setColor(QPalette::WindowText, theme.color(Role::onSurface));
    window.setPalette(palette);
}

} // namespace

GalleryWindow::GalleryWindow(const Theme &theme, const GalleryWords &words)
    : m_scope(new ThemeScope(this, theme))
{
    paintSurface(*this, theme);
    auto *layout = new QGridLayout(this);
    int row = 0;
    for (const Specimen &specimen : gallerySpecimens(words)) {
        auto *label = new QLabel(specimen.name, this);
        layout->addWidget(label, row / 2, (row % 2) * 2);
        QWidget *control = specimen.make(this);
        layout->addWidget(control, row / 2, (row % 2) * 2 + 1, Qt::AlignLeft | Qt::AlignVCenter);
        m_controls.append(target(control));
        ++row;
    }
    // Tab follows the order the controls were made in; the eye of the
    // password field follows its editor.
    for (QWidget *control : std::as_const(m_controls)) {
        if (control->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        QWidget *focus = control->focusProxy() != nullptr ? control->focusProxy() : control;
        m_focusChain.append(focus);
        if (auto *field = qobject_cast<OutlinedTextField *>(control);
            field != nullptr && field->visibilityButton()) {
            m_focusChain.append(field->visibilityButton());
        }
    }
}

namespace {

enum Column { enabled, hovered, focused, pressed, disabled, selected, error, columnCount };

const std::array<QString, columnCount> kColumnNames {QStringLiteral("enabled"), QStringLiteral("hovered"),
    QStringLiteral("focused"), QStringLiteral("pressed"), QStringLiteral("disabled"),
    QStringLiteral("selected"), QStringLiteral("error")};

void sendEnter(QWidget *widget)
{
    const QPointF point(widget->width() / 2.0, widget->height() / 2.0);
    QEnterEvent enter {point, point, widget->mapToGlobal(point)};
    QApplication::sendEvent(widget, &enter);
}

void sendPress(QWidget *widget)
{
    // Straight to the widget, so several can be held down at once.
    const QPointF point(widget->width() / 3.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, point, widget->mapToGlobal(point), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QWidget *receiver = widget;
    if (auto *field = qobject_cast<OutlinedTextField *>(widget)) {
        receiver = field;
    }
    QApplication::sendEvent(receiver, &press);
}

} // namespace

QImage stateSheet(ThemeMode mode)
{
    const auto generated
        = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, mode != ThemeMode::light);
    const Theme theme = buildClientTheme(generated, mode, 1.0);
    QWidget window;
    auto *scope = new ThemeScope(&window, theme);
    scope->setReducedMotion(true);
    paintSurface(window, theme);
    auto *grid = new QGridLayout(&window);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    for (int c = 0; c < columnCount; ++c) {
        grid->addWidget(new QLabel(kColumnNames.at(static_cast<std::size_t>(c)), &window), 0, c + 1);
    }
    std::vector<std::pair<QWidget *, int>> focusCells;
    const QList<Specimen> specimens = gallerySpecimens();
    int row = 1;
    for (const Specimen &specimen : specimens) {
        grid->addWidget(new QLabel(specimen.name, &window), row, 0);
        for (int c = 0; c < columnCount; ++c) {
            if ((c == selected && !specimen.select) || (c == error && !specimen.error)) {
                continue;
            }
            QWidget *cell = specimen.make(&window);
            grid->addWidget(cell, row, c + 1, Qt::AlignLeft | Qt::AlignVCenter);
            if (c == focused) {
                focusCells.emplace_back(cell, row);
            }
        }
        ++row;
    }
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        return {};
    }
    grid->activate();
    // States go on after layout, so presses and hovers land where the
    // controls are.
    for (int r = 1; r < row; ++r) {
        const Specimen &specimen = specimens.at(r - 1);
        for (int c = 0; c < columnCount; ++c) {
            QLayoutItem *item = grid->itemAtPosition(r, c + 1);
            if (item == nullptr || item->widget() == nullptr) {
                continue;
            }
            QWidget *cell = item->widget();
            QWidget *control = target(cell);
            switch (c) {
            case hovered:
                sendEnter(control);
                break;
            case pressed:
                sendEnter(control);
                sendPress(control);
                break;
            case disabled:
                cell->setEnabled(false);
                break;
            case selected:
                specimen.select(control);
                break;
            case error:
                specimen.error(control);
                break;
            default:
                break;
            }
        }
    }
    // Selecting may change a size (a filter chip gains its check mark).
    QApplication::processEvents();
    grid->activate();
    QImage sheet = window.grab().toImage();
    // Only one widget can hold the focus: each focused cell is shot alone
    // and laid into the sheet where it stands.
    QPainter painter(&sheet);
    for (const auto &[cell, r] : focusCells) {
        QWidget *control = target(cell);
        QWidget *focus = control->focusProxy() != nullptr ? control->focusProxy() : control;
        if (focus->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        focus->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QPoint at = cell->mapTo(&window, QPoint(0, 0)) * sheet.devicePixelRatio();
        painter.drawImage(at, cell->grab().toImage());
    }
    painter.end();
    return sheet;
}

} // namespace vantrel::test
