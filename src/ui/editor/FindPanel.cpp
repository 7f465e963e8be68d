/*
 * Builds the editor's find bar and its two square option toggles. Input goes from the widgets to
 * FindController as commands; the controller's changed signal then runs refresh, which copies
 * pattern, options and result back into the widgets. Layout is a separate path: arrange places the
 * two halves for mobile or desktop and applies font and palette, and it runs again when the theme
 * or the mode changes. Both paths take the height from panelHeight, which is 0 while the
 * controller is closed.
 */
#include "ui/editor/FindPanel.h"

#include "i18n/Localization.h"
#include "i18n/LocalizedText.h"
#include "ui/editor/EditorText.h"
#include "ui/editor/FindController.h"
#include "ui/kit/Measure.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/IconButton.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::editor {

namespace {

// These add up with the fixed panel heights: on desktop 60 - 2 * 12 - 8 leaves 28 pixels, exactly
// FindToggle::kSize. Raising a padding without raising the height would squeeze the toggles.
constexpr int kSidePadding = 16;
constexpr int kVerticalPadding = 12;
// A strip below the bar: the layout's bottom margin includes it and paintEvent leaves it unfilled.
constexpr int kBottomGap = 8;
constexpr int kFieldInnerPadding = 12;

// The outlined frame around the search text.
class FindFieldBox final : public QWidget {
public:
    explicit FindFieldBox(QWidget *parent)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = m_listener->theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The line edit is found as a child, since it does not exist yet when the frame is built.
        // A focus change in it reaches the frame through FindPanel::eventFilter.
        const bool focused = findChild<QLineEdit *>() != nullptr && findChild<QLineEdit *>()->hasFocus();
        QPen pen(theme.color(focused ? colour::Role::primary : colour::Role::outline));
        pen.setWidthF(focused ? 2.0 : 1.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // QPainter centres a stroke on its outline, so the rectangle shrinks by half the pen: 1
        // for the focused 2.0 pen, 0.5 for the 1.0 pen. Otherwise the outer half would be clipped
        // at the widget's edge.
        const double inset = pen.widthF() / 2;
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(inset, inset, -inset, -inset), theme.shapes.small, theme.shapes.small);
    }

private:
    kit::ThemeListener *m_listener;
};

} // namespace

FindToggle::FindToggle(const QString &text, const QString &accessibleName, QWidget *parent)
    : QAbstractButton(parent)
    , m_listener(new kit::ThemeListener(this, [this] { update(); }))
{
    setText(text);
    setAccessibleName(accessibleName);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the focus in the search field; the toggle takes it only through Tab.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(kSize, kSize);
}

void FindToggle::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QColor content = theme.color(colour::Role::onSurfaceVariant);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(colour::Role::secondaryContainer));
        painter.drawRoundedRect(box, theme.shapes.small, theme.shapes.small);
        content = theme.color(colour::Role::onSecondaryContainer);
    }
    if (underMouse() || hasFocus()) {
        QColor layer = content;
        // Focus wins when the pointer is over the toggle as well, so one layer is drawn and not
        // two.
        layer.setAlphaF(static_cast<float>(hasFocus() ? theme.states.focus : theme.states.hover));
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawRoundedRect(box, theme.shapes.small, theme.shapes.small);
    }
    painter.setPen(content);
    painter.setFont(theme.text[kit::TextRole::bodySmall].font());
    painter.drawText(box, Qt::AlignCenter, text());
}

// Members are initialized in the order the header declares them, and several take an earlier one
// as parent: m_input must stay before m_fieldBox, and m_row before the position text and the
// buttons. m_listener comes last, so the widgets its callback rearranges exist by then.
FindPanel::FindPanel(FindController &controller, bool isMobile, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_mobile(isMobile)
    , m_outer(new QBoxLayout(QBoxLayout::LeftToRight, this))
    , m_input(new QWidget(this))
    , m_fieldBox(new FindFieldBox(m_input))
    , m_field(new QLineEdit(m_fieldBox))
    , m_case(new FindToggle(QStringLiteral("Aa"), QString(), m_input))
    , m_regex(new FindToggle(QStringLiteral(".*"), QString(), m_input))
    , m_row(new QWidget(this))
    , m_position(new EditorText([](const kit::Theme &theme) { return theme.text[kit::TextRole::bodyMedium]; },
          [](const kit::Theme &theme) { return theme.color(colour::Role::onSurface); }, false, m_row))
    , m_previous(new kit::IconButton(
          kit::IconButtonKind::standard, QStringLiteral("arrow_upward"), QString(), m_row))
    , m_next(new kit::IconButton(
          kit::IconButtonKind::standard, QStringLiteral("arrow_downward"), QString(), m_row))
    , m_close(new kit::IconButton(kit::IconButtonKind::tonal, QStringLiteral("close"), QString(), m_row))
    , m_listener(new kit::ThemeListener(this, [this] {
        arrange();
        update();
    }))
{
    setObjectName(QStringLiteral("findPanel"));
    kit::CommonMinIconButtonTheme::apply(this);
    m_outer->setContentsMargins(kSidePadding, kVerticalPadding, kSidePadding, kVerticalPadding + kBottomGap);

    // The controls are named for screen readers in the current language.
    const auto name = [](QWidget *control, i18n::TextOf text) {
        i18n::bindText(control, std::move(text), [control](const QString &value) {
            control->setAccessibleName(value);
            control->setToolTip(value);
        });
    };
    name(m_case, [](const i18n::AppLocalizations &l) { return l.matchCase(); });
    name(m_regex, [](const i18n::AppLocalizations &l) { return l.regularExpression(); });
    name(m_previous, [](const i18n::AppLocalizations &l) { return l.previousMatch(); });
    name(m_next, [](const i18n::AppLocalizations &l) { return l.nextMatch(); });
    name(m_close, [](const i18n::AppLocalizations &l) { return l.close(); });

    m_field->setFrame(false);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Lets eventFilter see Escape and the focus changes before the field handles them.
    m_field->installEventFilter(this);
    auto *fieldLayout = new QHBoxLayout(m_fieldBox);
    fieldLayout->setContentsMargins(kFieldInnerPadding, 0, kFieldInnerPadding, 0);
    fieldLayout->addWidget(m_field);

    auto *inputLayout = new QHBoxLayout(m_input);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    inputLayout->setSpacing(8);
    inputLayout->addWidget(m_fieldBox, 1);
    inputLayout->addWidget(m_case);
    inputLayout->addWidget(m_regex);
    inputLayout->addSpacing(4);

    auto *rowLayout = new QHBoxLayout(m_row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(2);
    rowLayout->addWidget(m_position);
    rowLayout->addStretch(1);
    rowLayout->addWidget(m_previous);
    rowLayout->addWidget(m_next);
    rowLayout->addSpacing(2);
    rowLayout->addWidget(m_close);

    // textEdited fires for the user's edits but not for setText, so refresh can write the
    // controller's pattern into the field without sending it back.
    connect(m_field, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_controller.setPattern(text); });
    connect(m_field, &QLineEdit::returnPressed, this, &FindPanel::enterPressed);
    // The checkable button has already flipped itself when clicked arrives. The next refresh sets
    // it from the controller's flag, so the controller has the last word, and setChecked emits no
    // clicked that would toggle it again.
    connect(m_case, &QAbstractButton::clicked, this, [this] { m_controller.toggleCaseSensitive(); });
    connect(m_regex, &QAbstractButton::clicked, this, [this] { m_controller.toggleRegex(); });
    connect(m_previous, &QAbstractButton::clicked, this, [this] { m_controller.previousMatch(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_controller.nextMatch(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_controller.close(); });
    connect(&m_controller, &FindController::changed, this, &FindPanel::refresh);
    // refresh writes the text for a missing result directly and not through a binding, so a new
    // language has to run it again.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, &FindPanel::refresh);

    arrange();
    refresh();
}

void FindPanel::setMobile(bool isMobile)
{
    if (isMobile == m_mobile) {
        return;
    }
    m_mobile = isMobile;
    arrange();
}

int FindPanel::panelHeight() const
{
    if (!m_controller.isOpen()) {
        return 0;
    }
    return m_mobile ? kMobileHeight : kDesktopHeight;
}

QSize FindPanel::sizeHint() const
{
    return {0, panelHeight()};
}

// Rebuilds the outer layout from nothing, which lets it run again after each theme or mode change.
// The height of a text line comes from the theme, so the field height is worked out anew too.
void FindPanel::arrange()
{
    // Deleting a layout item frees the item or spacer but not its widget; m_input and m_row remain
    // children of the panel and are added again below.
    while (QLayoutItem *item = m_outer->takeAt(0)) {
        delete item;
    }
    const kit::Theme &theme = m_listener->theme();
    const int line = static_cast<int>(
        std::ceil(kit::layOutText(QStringLiteral("A"), theme.text[kit::TextRole::bodyMedium]).height()));
    const int height = m_mobile ? kMobileHeight : kDesktopHeight;
    const int room = height - 2 * kVerticalPadding - kBottomGap;
    const int fieldHeight = m_mobile ? line + 16 : std::min(line + 16, room);
    m_fieldBox->setFixedHeight(fieldHeight);
    m_field->setFont(theme.text[kit::TextRole::bodyMedium].font());
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme.color(colour::Role::onSurface));
    palette.setColor(QPalette::Highlight, theme.color(colour::Role::primaryContainer));
    palette.setColor(QPalette::HighlightedText, theme.color(colour::Role::onPrimaryContainer));
    m_field->setPalette(palette);
    if (m_mobile) {
        m_outer->setDirection(QBoxLayout::TopToBottom);
        m_outer->setSpacing(0);
        // Lifts the cap set by the desktop branch, which would otherwise survive a switch to
        // mobile.
        m_input->setMaximumWidth(QWIDGETSIZE_MAX);
        m_outer->addWidget(m_row);
        m_outer->addSpacing(4);
        m_outer->addWidget(m_input);
        m_outer->addStretch(1);
    } else {
        m_outer->setDirection(QBoxLayout::LeftToRight);
        m_outer->setSpacing(0);
        m_input->setMaximumWidth(kMaxFieldWidth);
        // Both halves have stretch 1, but the input stops at kMaxFieldWidth and the row takes what
        // remains.
        m_outer->addWidget(m_input, 1, Qt::AlignVCenter);
        m_outer->addSpacing(12);
        m_outer->addWidget(m_row, 1, Qt::AlignVCenter);
    }
    // Goes through panelHeight and not the local height, so a theme or mode change cannot give a
    // closed panel its height back.
    setFixedHeight(panelHeight());
    updateGeometry();
}

// Each step sets a value outright, so this can run any number of times for the same state. Only
// the step from closed to open also moves the focus.
void FindPanel::refresh()
{
    const bool open = m_controller.isOpen();
    setVisible(open);
    setFixedHeight(panelHeight());
    const auto &result = m_controller.result();
    if (result) {
        // The index counts from 0 and the display from 1: index 2 among 10 matches shows as 3/10.
        m_position->setText(QString::number(result->index + 1) + u'/'
            + QString::number(static_cast<qsizetype>(result->matches.size())));
    } else {
        m_position->setText(i18n::appLocalizations().none());
    }
    m_previous->setEnabled(result.has_value());
    m_next->setEnabled(result.has_value());
    m_case->setChecked(m_controller.caseSensitive());
    m_regex->setChecked(m_controller.regex());
    // setText moves the cursor to the end, so it is skipped when the field already shows the
    // pattern. Without the check, typing in the middle of the text would lose its place.
    if (m_field->text() != m_controller.pattern()) {
        m_field->setText(m_controller.pattern());
    }
    // Selecting on every refresh would make the next keystroke replace the whole pattern, so
    // m_wasOpen limits it to the moment of opening.
    if (open && !m_wasOpen) {
        m_field->setFocus(Qt::ShortcutFocusReason);
        m_field->selectAll();
    }
    m_wasOpen = open;
}

void FindPanel::enterPressed()
{
    // Without a result Enter does nothing, and the focus goes nowhere.
    if (!m_controller.result()) {
        return;
    }
    m_controller.nextMatch();
    // Brings the focus back to the field, so that Enter can be pressed repeatedly to walk through
    // the matches.
    m_field->setFocus(Qt::OtherFocusReason);
}

bool FindPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_controller.close();
            // Consumed here, so neither the field nor a parent widget acts on the same Escape.
            return true;
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The frame is a separate widget and gets no focus event of its own. update only
            // schedules the repaint, and the event still goes on to the field.
            m_fieldBox->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindPanel::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), height() - kBottomGap), theme.color(colour::Role::surface));
}

} // namespace vantrel::ui::editor
