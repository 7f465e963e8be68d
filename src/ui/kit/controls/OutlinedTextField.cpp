/*
 * Draws a text field whose label floats up onto its outline, and edits the text in a QLineEdit or,
 * once more than one line is allowed, in a QPlainTextEdit. The line edit then stays as a hidden
 * copy that still holds the length limit, and m_settingText and signal blockers keep the copying
 * between the two from passing for a user's edit. Changes run through floatLabel, refitLines and,
 * depending on the mode, validate; whatever alters the height calls updateGeometry. Form gives its
 * fields one validation mode and checks them together.
 */
#include "ui/kit/controls/OutlinedTextField.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/Measure.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::kit {

namespace {

const QString kShowIcon = QStringLiteral("visibility");
const QString kHideIcon = QStringLiteral("visibility_off");

double lerp(double from, double to, double t)
{
    return from + (to - from) * t;
}

} // namespace

OutlinedTextField::OutlinedTextField(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_editor(new QLineEdit(this))
    , m_label(label)
{
    m_editor->setFrame(false);
    m_editor->setAccessibleName(label);
    m_editor->installEventFilter(this);
    // Focus given to the field goes to the editor, so focus changes are seen through the event
    // filter and not by the field itself.
    setFocusProxy(m_editor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    // QLineEdit sends textEdited for the user's typing but not for setText, so only typing is
    // validated and announced here. The label follows textChanged below, which covers both.
    connect(m_editor, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_lines != nullptr) {
            // Keys typed into the hidden one-line editor (a test, an input
            // method) still reach the shown text before it is checked.
            m_settingText = true;
            m_lines->setPlainText(text);
            m_settingText = false;
            refitLines();
        }
        m_edited = true;
        if (m_mode == ValidationMode::onInteraction) {
            validate();
        }
        update();
        emit textEdited(text);
    });
    connect(m_editor, &QLineEdit::textChanged, this, [this] {
        floatLabel();
        update();
    });
    connect(m_editor, &QLineEdit::returnPressed, this, [this] { emit submitted(); });
    // Made last, because the listener calls applyStyle during its own construction and that needs
    // the editor to exist.
    m_listener = new ThemeListener(this, [this] { applyStyle(); });
}

QString OutlinedTextField::text() const
{
    // A one-line editor would not keep the line breaks of a longer field.
    return m_lines != nullptr ? m_lines->toPlainText() : m_editor->text();
}

void OutlinedTextField::setText(const QString &text)
{
    // The shown editor is filled first, since the line edit's textChanged runs floatLabel, which
    // reads text() from m_lines. Neither step counts as an edit: the flag reduces the m_lines
    // handler to a refit, and the line edit sends no textEdited.
    if (m_lines != nullptr) {
        m_settingText = true;
        m_lines->setPlainText(text);
        m_settingText = false;
    }
    m_editor->setText(text);
}

void OutlinedTextField::setLabel(const QString &label)
{
    m_label = label;
    m_editor->setAccessibleName(label);
    if (m_lines != nullptr) {
        m_lines->setAccessibleName(label);
    }
    floatLabel();
    update();
}

void OutlinedTextField::setHint(const QString &hint)
{
    m_hint = hint;
    // Only a field without a label is announced by its hint.
    if (m_editor->accessibleName().isEmpty()) {
        m_editor->setAccessibleName(hint);
    }
    floatLabel();
}

void OutlinedTextField::setPrefixText(const QString &prefix)
{
    m_prefix = prefix;
    // The prefix takes its width from the editor, so the parts have to be placed again and not
    // only repainted.
    layoutParts();
    update();
}

void OutlinedTextField::setSuffixText(const QString &suffix)
{
    m_suffix = suffix;
    layoutParts();
    update();
}

void OutlinedTextField::setMaxLength(int maxLength)
{
    // QLineEdit's own default limit stands for "none".
    m_editor->setMaxLength(maxLength > 0 ? maxLength : 32767);
    // A limit brings in the counter, whose width comes off the error's, so the error may now wrap
    // into a different number of lines.
    refitError();
    update();
}

void OutlinedTextField::setLineRange(int minLines, int maxLines)
{
    // The range is forced into order: 0 and 0 give one line, 3 and 2 give three to three. Once
    // made, m_lines is kept even if a later call goes back to one line, so its being non-null, and
    // not m_maxLines, tells which editor is in use.
    m_minLines = std::max(1, minLines);
    m_maxLines = std::max(m_minLines, maxLines);
    if (m_maxLines > 1 && m_lines == nullptr) {
        m_lines = new QPlainTextEdit(this);
        m_lines->setFrameShape(QFrame::NoFrame);
        m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_lines->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_lines->setTabChangesFocus(true);
        // Without a margin the editor's height is just its lines, as layoutParts sizes it, and the
        // viewport's width is the width refitLines wraps at.
        m_lines->document()->setDocumentMargin(0);
        m_lines->viewport()->setAutoFillBackground(false);
        m_lines->setAccessibleName(m_editor->accessibleName());
        m_settingText = true;
        m_lines->setPlainText(m_editor->text());
        m_settingText = false;
        m_lines->installEventFilter(this);
        // The one-line editor keeps the text, so everything that reads or
        // limits it works the same for both forms.
        m_editor->hide();
        setFocusProxy(m_lines);
        connect(m_lines, &QPlainTextEdit::textChanged, this, [this] {
            QString text = m_lines->toPlainText();
            // A fill by the field itself, or a text the line edit already holds, may change the
            // number of lines but is not an edit.
            if (m_settingText || text == m_editor->text()) {
                refitLines();
                return;
            }
            // QPlainTextEdit has no length limit, so the line edit's is applied here: with a limit
            // of 10, a pasted text of 14 characters keeps its first 10 and the cursor goes to the
            // end. The blocker keeps setPlainText from entering this handler again.
            if (text.size() > m_editor->maxLength()) {
                text.truncate(m_editor->maxLength());
                const QSignalBlocker quiet(m_lines);
                m_lines->setPlainText(text);
                m_lines->moveCursor(QTextCursor::End);
            }
            {
                // The hidden one-line editor follows without calling it an edit.
                const QSignalBlocker quiet(m_editor);
                m_editor->setText(text);
            }
            m_edited = true;
            if (m_mode == ValidationMode::onInteraction) {
                validate();
            }
            // The blocked line edit sent no textChanged, so the label has to be updated from here.
            floatLabel();
            refitLines();
            update();
            emit textEdited(text);
        });
        // Gives the new editor its font and palette and, through layoutParts, its place. It also
        // needs the explicit show below, as a child added to a visible widget starts hidden.
        applyStyle();
        m_lines->show();
    }
    refitLines();
}

QWidget *OutlinedTextField::activeEditor() const
{
    return m_lines != nullptr ? static_cast<QWidget *>(m_lines) : m_editor;
}

int OutlinedTextField::shownLines() const
{
    return m_shownLines;
}

// Wraps the text in the input font and holds the count within the range: with 2 to 5 lines, a text
// of one line takes 2, and a text of nine takes 5 and scrolls. The width is kept at 1 or more
// because the viewport may have none yet.
int OutlinedTextField::linesFor(double width) const
{
    if (m_lines == nullptr) {
        return 1;
    }
    const auto lines = static_cast<int>(wrapText(text(), style().input.font(), std::max(1.0, width)).size());
    return std::clamp(lines, m_minLines, m_maxLines);
}

void OutlinedTextField::refitLines()
{
    const int lines = m_lines != nullptr ? linesFor(m_lines->viewport()->width()) : 1;
    // Acting only on a changed count also ends the round in which a new height resizes the field
    // and resizeEvent calls this again.
    if (lines != m_shownLines) {
        m_shownLines = lines;
        updateGeometry();
        layoutParts();
        update();
    }
}

void OutlinedTextField::setPassword(bool password)
{
    // A second call with true makes no second eye, but it hides the text again if the user had
    // revealed it. A call with false removes the eye and shows the text.
    if (password && m_eye == nullptr) {
        m_eye = new IconButton(IconButtonKind::standard, kShowIcon, QString(), this);
        // The name says what a press does, in the current language.
        i18n::bindText(
            m_eye,
            [this](const i18n::AppLocalizations &l) {
                return isTextHidden() ? l.showPassword() : l.hidePassword();
            },
            [eye = m_eye](const QString &name) { eye->setAccessibleName(name); });
        connect(m_eye, &QAbstractButton::clicked, this, [this] { setTextHidden(!isTextHidden()); });
        m_eye->show();
    } else if (!password && m_eye != nullptr) {
        delete m_eye;
        m_eye = nullptr;
    }
    setTextHidden(password);
    layoutParts();
}

bool OutlinedTextField::isTextHidden() const
{
    return m_editor->echoMode() == QLineEdit::Password;
}

void OutlinedTextField::setTextHidden(bool hidden)
{
    m_editor->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    if (m_eye != nullptr) {
        m_eye->setIconName(hidden ? kShowIcon : kHideIcon);
        // A toggle changes what the next press does, so the name is set here as well as by the
        // binding in setPassword.
        const i18n::AppLocalizations &texts = i18n::appLocalizations();
        m_eye->setAccessibleName(hidden ? texts.showPassword() : texts.hidePassword());
    }
}

void OutlinedTextField::setValidator(Validator validator)
{
    m_validator = std::move(validator);
}

void OutlinedTextField::setValidationMode(ValidationMode mode)
{
    m_mode = mode;
}

bool OutlinedTextField::validate()
{
    // Without a validator this clears the error, including one given through setError, and the
    // field counts as valid.
    setError(m_validator ? m_validator(text()) : std::nullopt);
    return !m_error.has_value();
}

void OutlinedTextField::setError(std::optional<QString> error)
{
    if (error == m_error) {
        return;
    }
    m_error = std::move(error);
    m_editor->setAccessibleDescription(m_error.value_or(QString()));
    m_errorLineCount = m_error ? errorLines(width()).size() : 0;
    // Needed even if the error takes no extra line, because hasHeightForWidth changes its answer
    // when an error comes or goes.
    updateGeometry();
    update();
}

double OutlinedTextField::counterWidth() const
{
    const int limit = m_editor->maxLength();
    if (limit >= 32767) {
        return 0;
    }
    // The widest the count gets, so that typing never rewraps the error.
    const TextFieldStyle style = this->style();
    // Both places take the limit: for 50 the room is that of "50/50", even while "3/50" is shown.
    // The padding keeps the error and the counter apart.
    return QFontMetricsF(style.supportingText.font()).horizontalAdvance(QStringLiteral("%1/%1").arg(limit))
        + style.padding;
}

QStringList OutlinedTextField::errorLines(double width) const
{
    if (!m_error) {
        return {};
    }
    const TextFieldStyle style = this->style();
    // Takes the width of the whole field and removes the padding and the counter here: 300 with a
    // padding of 16 and a counter of 50 leaves 218. paintEvent arrives at the same width, and the
    // two must agree or the drawn lines would not fit the height reserved for them.
    return wrapText(*m_error, style.supportingText.font(), width - 2 * style.padding - counterWidth());
}

TextFieldStyle OutlinedTextField::style() const
{
    // The listener reports once while it is being made, before it is stored.
    return textFieldStyle(m_listener != nullptr ? m_listener->theme() : themeOf(this));
}

void OutlinedTextField::applyStyle()
{
    const TextFieldStyle style = this->style();
    m_editor->setFont(style.input.font());
    QPalette palette = m_editor->palette();
    // Transparent backgrounds let the fill that paintEvent draws show through both editors.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, style.text);
    palette.setColor(QPalette::Disabled, QPalette::Text, style.disabled);
    palette.setColor(QPalette::Highlight, style.selection);
    palette.setColor(QPalette::HighlightedText, style.text);
    palette.setColor(QPalette::PlaceholderText, style.hint);
    m_editor->setPalette(palette);
    if (m_lines != nullptr) {
        m_lines->setFont(style.input.font());
        m_lines->setPalette(palette);
    }
    // A new theme may bring another font or padding, so the error is wrapped again before the
    // height is asked for.
    m_errorLineCount = errorLines(width()).size();
    updateGeometry();
    layoutParts();
    update();
}

QSize OutlinedTextField::sizeHint() const
{
    const TextFieldStyle style = this->style();
    // Until a layout has given the field its width, the error is taken as
    // one line; the resize that follows refits it.
    const int height = testAttribute(Qt::WA_Resized) ? heightForWidth(width()) : heightForWidth(-1);
    return QSize(static_cast<int>(std::ceil(style.height * 5)), height);
}

QSize OutlinedTextField::minimumSizeHint() const
{
    // The minimum keeps the full height, so a layout may narrow the field but not cut off its
    // error.
    const QSize hint = sizeHint();
    return QSize(static_cast<int>(std::ceil(style().height * 2)), hint.height());
}

bool OutlinedTextField::hasHeightForWidth() const
{
    // Only the error's wrapping depends on the width being asked about. The lines of text enter
    // the height through m_shownLines, which refitLines keeps for the actual width.
    return m_error.has_value();
}

int OutlinedTextField::heightForWidth(int width) const
{
    const TextFieldStyle style = this->style();
    // The line under the field is kept when empty, so an error appearing
    // moves nothing unless it needs more than one line.
    const qsizetype lines = width < 0 ? 1 : std::max<qsizetype>(1, errorLines(width).size());
    // For example, a floating label line of 16, a box of 56, a gap of 4 and one supporting line of
    // 16 make 8 + 56 + 4 + 16 = 84; an error of two lines makes 100. A negative width stands for
    // one not known yet and counts one line.
    const double height = style.floatingLabel.lineHeight / 2 + boxHeight() + style.supportingGap
        + static_cast<double>(lines) * style.supportingText.lineHeight;
    return static_cast<int>(std::ceil(height));
}

QRectF OutlinedTextField::outlineRect() const
{
    const TextFieldStyle style = this->style();
    // The box starts half a label line down, so a floated label centred on its top edge still fits
    // inside the widget: with a line of 16 the box starts at 8 and the label at 0.
    return QRectF(0, style.floatingLabel.lineHeight / 2, width(), boxHeight());
}

double OutlinedTextField::boxHeight() const
{
    // Each line past the first adds one line of text to the outline.
    return style().height + (m_shownLines - 1) * lineStep();
}

double OutlinedTextField::lineStep() const
{
    // The outline and the multi-line editor both grow by this step, so they have to share it to
    // stay in line.
    return std::ceil(QFontMetricsF(style().input.font()).lineSpacing());
}

// Places the editors between a left and a right end that move inward for the padding, the affixes
// and the eye. It reads m_shownLines, so it has to run again when that changes.
void OutlinedTextField::layoutParts()
{
    const TextFieldStyle style = this->style();
    const QRectF box = outlineRect();
    const QFontMetricsF affix(style.input.font());
    double left = style.padding;
    if (!m_prefix.isEmpty()) {
        left += affix.horizontalAdvance(m_prefix);
    }
    double right = box.right() - style.padding;
    if (!m_suffix.isEmpty()) {
        right -= affix.horizontalAdvance(m_suffix);
    }
    if (m_eye != nullptr) {
        // The eye's 24 icon sits 12 from the right edge, as a trailing icon.
        const QSize eye = m_eye->sizeHint();
        const double iconRight = box.right() - style.iconGap;
        // The button is larger or smaller than its icon as its style decides, so it is centred on
        // the icon's middle: in a box 300 wide that is at 276. With a padding of 16 and no suffix,
        // the text then ends at 252 instead of 284.
        m_eye->setGeometry(static_cast<int>(std::round(iconRight - style.iconSize / 2 - eye.width() / 2.0)),
            static_cast<int>(std::round(box.center().y() - eye.height() / 2.0)), eye.width(), eye.height());
        right = std::min(right, iconRight - style.iconSize - style.iconGap);
    }
    const double lineHeight = std::ceil(style.input.lineHeight) + 4;
    // The first line sits where a one-line field has its line; more lines
    // run down from it.
    const double firstTop = box.top() + (style.height - lineHeight) / 2;
    // Placed even while hidden, because paintEvent takes the affixes' position from this geometry.
    m_editor->setGeometry(static_cast<int>(std::round(left)), static_cast<int>(std::round(firstTop)),
        static_cast<int>(std::max(0.0, right - left)), static_cast<int>(lineHeight));
    if (m_lines != nullptr) {
        // Exactly the shown lines at the editor's own spacing, the first one
        // centred where a one-line field has its text: no part of a further
        // line peeks in under the last.
        const double step = lineStep();
        const double top = box.top() + (style.height - step) / 2;
        m_lines->setGeometry(static_cast<int>(std::round(left)), static_cast<int>(std::round(top)),
            static_cast<int>(std::max(0.0, right - left)), static_cast<int>(std::ceil(m_shownLines * step)));
    }
}

void OutlinedTextField::resizeEvent(QResizeEvent *event)
{
    // The order matters: refitLines measures the viewport that layoutParts has just given its new
    // width.
    layoutParts();
    refitLines();
    refitError();
    QWidget::resizeEvent(event);
}

void OutlinedTextField::refitError()
{
    const qsizetype lines = errorLines(width()).size();
    if (lines != m_errorLineCount) {
        m_errorLineCount = lines;
        updateGeometry();
    }
}

bool OutlinedTextField::floated() const
{
    // A field without a label counts as floated, so its hint and affixes show from the start.
    return m_label.isEmpty() || activeEditor()->hasFocus() || !text().isEmpty();
}

void OutlinedTextField::floatLabel()
{
    const double target = floated() ? 1.0 : 0.0;
    // A hint under a resting label would collide with it.
    m_editor->setPlaceholderText(target > 0 ? m_hint : QString());
    if (m_lines != nullptr) {
        m_lines->setPlaceholderText(target > 0 ? m_hint : QString());
    }
    // Stopped before the comparison below: an animation that has only just started may still stand
    // at the new target and would otherwise run on to the old one.
    if (m_floatAnimation != nullptr) {
        m_floatAnimation->stop();
    }
    if (target == m_float) {
        return;
    }
    // A field filled before it is shown starts with its label in place.
    if (!isVisible()) {
        m_float = target;
        update();
        return;
    }
    // Starting from the present position lets a change of direction go on without a jump: a label
    // caught at 0.4 when focus leaves runs from 0.4 back to 0.
    const double from = m_float;
    m_floatAnimation
        = motion::animate(this, motion::short4, motion::standard(), [this, from, target](double t) {
              m_float = lerp(from, target, t);
              update();
          });
}

bool OutlinedTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lines && m_lines != nullptr && event->type() == QEvent::KeyPress && !m_enterNewLine) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A plain Enter submits, while one with Shift or another modifier goes on to the editor.
        // The keypad flag is masked out because the keypad's Enter carries it. The one-line editor
        // submits through returnPressed instead.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            emit submitted();
            return true;
        }
    }
    if (watched == activeEditor()
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        floatLabel();
        update();
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Leaving the window or opening a pop-up does not leave the field.
        if (event->type() == QEvent::FocusOut && m_mode == ValidationMode::onFocusLoss
            && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            validate();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OutlinedTextField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void OutlinedTextField::mousePressEvent(QMouseEvent *event)
{
    // Presses on the padding, the label or the error text land on the field and not on the editor,
    // so they are turned into focus here.
    activeEditor()->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void OutlinedTextField::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void OutlinedTextField::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void OutlinedTextField::paintEvent(QPaintEvent *)
{
    const TextFieldStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool focused = activeEditor()->hasFocus();
    const bool error = m_error.has_value();

    QColor outline = style.outline;
    QColor labelColour = style.label;
    // The first state that applies wins: disabled, then error, then focus, then hover. An error
    // therefore keeps its colour while the field has focus.
    if (!enabled) {
        outline = withOpacity(style.text, style.states.disabledContainer);
        labelColour = style.disabled;
    } else if (error) {
        outline = style.errorColor;
        labelColour = style.errorColor;
    } else if (focused) {
        outline = style.focusOutline;
        labelColour = style.focusLabel;
    } else if (m_hovered) {
        outline = style.hoverOutline;
    }
    double lineWidth = style.outlineWidth;
    if (enabled && error) {
        // Focus still shows on a field with an error through the wider line: widths of 1 for an
        // error and 2 for focus give 2 with focus and 1 without.
        lineWidth = std::max(style.errorOutlineWidth, focused ? style.focusOutlineWidth : 0.0);
    } else if (enabled && focused) {
        lineWidth = style.focusOutlineWidth;
    }

    // The floating label sits on the outline, in a gap cut out of it.
    const QRectF box = outlineRect();
    // The label shrinks as it rises: from 16 to 12 the full scale is 0.75, and halfway it is
    // 0.875, a size of 14.
    const TextStyle labelStyle
        = style.input.scaled(lerp(1.0, style.floatingLabel.size / style.input.size, m_float));
    const double labelWidth = QFontMetricsF(labelStyle.font()).horizontalAdvance(m_label);
    const double labelX = style.padding;
    const double restingY = box.top() + (style.height - style.input.lineHeight) / 2;
    const double floatingY = box.top() - style.floatingLabel.lineHeight / 2;
    const QRectF labelBox(labelX, lerp(restingY, floatingY, m_float), labelWidth + 1,
        lerp(style.input.lineHeight, style.floatingLabel.lineHeight, m_float));

    if (style.filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? style.fill : style.disabledFill);
        painter.drawRoundedRect(box, style.radius, style.radius);
    }
    painter.save();
    if (!m_label.isEmpty() && m_float > 0) {
        // The gap opens along with the label: a width of 40 with 4 on each side cuts 48 when
        // floated and 24 halfway. Only the outline is drawn under this clip; the fill comes before
        // it and the label after the restore.
        const double gap = (labelWidth + 2 * style.labelGap) * m_float;
        const QRectF cut(labelX - style.labelGap, box.top() - lineWidth, gap, 2 * lineWidth + 1);
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(cut.toAlignedRect())));
    }
    // A pen of width 0 would still draw a hairline in Qt, so no outline has to mean no drawing.
    if (lineWidth > 0) {
        // The pen runs centred on its path, so moving the path in by half its width keeps the
        // whole line inside the box.
        const double inset = lineWidth / 2;
        painter.setPen(QPen(outline, lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), style.radius, style.radius);
    }
    painter.restore();

    if (!m_label.isEmpty()) {
        paintTextLine(painter, labelBox, labelStyle, m_label, labelColour);
    }
    // A resting label takes the place of the affixes, so they wait until it has floated.
    if (floated()) {
        const QColor affixColour = enabled ? style.affix : style.disabled;
        // The affixes stand beside the first line.
        const QRect editor = m_editor->geometry();
        if (!m_prefix.isEmpty()) {
            const double prefixWidth = QFontMetricsF(style.input.font()).horizontalAdvance(m_prefix) + 1;
            paintTextLine(painter, QRectF(style.padding, editor.y(), prefixWidth, editor.height()),
                style.input, m_prefix, affixColour);
        }
        if (!m_suffix.isEmpty()) {
            const double suffixWidth = QFontMetricsF(style.input.font()).horizontalAdvance(m_suffix) + 1;
            paintTextLine(painter, QRectF(editor.right() + 1, editor.y(), suffixWidth, editor.height()),
                style.input, m_suffix, affixColour);
        }
    }

    // Under the field: the error (or nothing) on the left, wrapped when it
    // is long, the count of characters on the right when there is a limit.
    const double lineHeight = style.supportingText.lineHeight;
    const QRectF supporting(
        style.padding, box.bottom() + style.supportingGap, width() - 2 * style.padding, lineHeight);
    if (error) {
        const double errorWidth = supporting.width() - counterWidth();
        const QStringList lines = errorLines(width());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // A pixel of slack: the break and the painter measure apart.
            paintTextLine(painter,
                QRectF(supporting.left(), supporting.top() + static_cast<double>(i) * lineHeight,
                    errorWidth + 1, lineHeight),
                style.supportingText, lines[i], enabled ? style.errorColor : style.disabled);
        }
    }
    if (m_editor->maxLength() < 32767) {
        const QString counter = QStringLiteral("%1/%2").arg(text().size()).arg(m_editor->maxLength());
        paintTextLine(painter, supporting, style.supportingText, counter,
            enabled ? style.supporting : style.disabled, Qt::AlignRight | Qt::AlignVCenter);
    }
}

Form::Form(ValidationMode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
}

void Form::addField(OutlinedTextField *field)
{
    // The form's mode replaces the one the field had. The fields are held as QPointers, so one
    // deleted before the form is simply skipped.
    field->setValidationMode(m_mode);
    m_fields.append(field);
    connect(field, &OutlinedTextField::submitted, this, [this] { submit(); });
}

bool Form::validate()
{
    bool valid = true;
    // The loop does not stop at the first failure, so each living field gets to show its own
    // error. A form without fields is valid.
    for (const QPointer<OutlinedTextField> &field : std::as_const(m_fields)) {
        if (field != nullptr && !field->validate()) {
            valid = false;
        }
    }
    return valid;
}

void Form::submit()
{
    // The fields are not validated on this path; the callback runs whatever they hold, and without
    // a callback nothing happens.
    if (m_onSubmit) {
        m_onSubmit();
    }
}

} // namespace vantrel::ui::kit
