/*
 * Draws a rounded input box around a frameless QLineEdit and groups such fields into a form that
 * submits together. A user edit goes through the filters in filterEdit(), while text set from code
 * does not. Theme changes arrive through the listener and applyStyle(), which restyles the editor
 * and repositions the parts; paintEvent() draws the box, icon and error around them. Enter emits
 * submitted(), which PanelForm answers by validating its fields, then focusing the first failing
 * one or running its action.
 */
#include "ui/panel/common/V2bInputField.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::panel {

InputFilter denyWhitespace()
{
    return [](const QString &text) {
        QString kept;
        kept.reserve(text.size());
        for (const QChar c : text) {
            // isSpace() also covers Unicode separators such as the no-break space.
            if (!c.isSpace()) {
                kept.append(c);
            }
        }
        return kept;
    };
}

V2bInputFieldStyle v2bInputFieldStyle(const kit::Theme &theme)
{
    V2bInputFieldStyle style;
    style.fill = theme.color(colour::Role::surfaceContainerLow);
    style.outline = theme.color(colour::Role::outline);
    style.focusOutline = theme.color(colour::Role::primary);
    style.error = theme.color(colour::Role::error);
    style.text = theme.color(colour::Role::onSurface);
    style.icon = theme.color(colour::Role::onSurfaceVariant);
    style.hint = kit::withOpacity(style.icon, style.hintOpacity);
    style.input = theme.text[kit::TextRole::bodyLarge];
    style.errorText = theme.text.bodySmall();
    return style;
}

V2bInputField::V2bInputField(QWidget *parent)
    : QWidget(parent)
    , m_editor(new QLineEdit(this))
{
    m_editor->setFrame(false);
    // Suggestions and corrections would alter addresses, codes and passwords.
    m_editor->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_editor->installEventFilter(this);
    // Focus given to the field, as PanelForm::submit() does, lands in the editor.
    setFocusProxy(m_editor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    // textEdited fires for user edits only, so the setText() inside filterEdit() does not call it
    // again.
    connect(m_editor, &QLineEdit::textEdited, this, [this] { filterEdit(); });
    connect(m_editor, &QLineEdit::textChanged, this, [this](const QString &text) {
        update();
        emit textChanged(text);
    });
    connect(m_editor, &QLineEdit::returnPressed, this, [this] { emit submitted(); });
    // Made last because it calls applyStyle() during its own construction, and that needs the
    // editor.
    m_listener = new kit::ThemeListener(this, [this] { applyStyle(); });
}

QString V2bInputField::text() const
{
    return m_editor->text();
}

void V2bInputField::setText(const QString &text)
{
    m_editor->setText(text);
}

void V2bInputField::setHintText(const QString &hint)
{
    m_hint = hint;
    m_editor->setPlaceholderText(hint);
    // A name from setSemanticLabel() is kept, whichever of the two is called first.
    if (m_editor->accessibleName().isEmpty()) {
        m_editor->setAccessibleName(hint);
    }
}

void V2bInputField::setPrefixIcon(const QString &iconName)
{
    m_prefixIcon = iconName;
    layoutParts();
    update();
}

void V2bInputField::setSuffixWidget(QWidget *widget)
{
    // Setting the same widget again must stop here, or the delete below would destroy it.
    if (m_suffix == widget) {
        return;
    }
    delete m_suffix;
    m_suffix = widget;
    if (widget != nullptr) {
        widget->setParent(this);
        // setParent() hides a widget, so it has to be shown again.
        widget->show();
    }
    layoutParts();
}

void V2bInputField::setObscureText(bool obscure)
{
    m_editor->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void V2bInputField::setKeyboardType(PanelKeyboardType type)
{
    // The full set is rebuilt on each call, so the digits hint does not linger after a change to
    // email. Hints only guide input methods; dropping characters is left to the filters.
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (type == PanelKeyboardType::email) {
        hints |= Qt::ImhEmailCharactersOnly;
    } else if (type == PanelKeyboardType::number) {
        hints |= Qt::ImhDigitsOnly;
    }
    m_editor->setInputMethodHints(hints);
}

void V2bInputField::setInputFilters(QList<InputFilter> filters)
{
    m_filters = std::move(filters);
}

void V2bInputField::setValidator(kit::Validator validator)
{
    m_validator = std::move(validator);
}

void V2bInputField::setSemanticLabel(const QString &label)
{
    m_editor->setAccessibleName(label);
    setAccessibleName(label);
}

bool V2bInputField::validate()
{
    // Without a validator any text passes, and an error set earlier is cleared.
    setErrorText(m_validator ? m_validator(text()) : std::nullopt);
    return !m_error.has_value();
}

// Typing does not clear the error; it stays until the next validate() or setErrorText() changes
// it.
void V2bInputField::setErrorText(std::optional<QString> error)
{
    if (error == m_error) {
        return;
    }
    m_error = std::move(error);
    m_editor->setAccessibleDescription(m_error.value_or(QString()));
    // The error line counts in sizeHint(), so the surrounding layout has to ask for it again.
    updateGeometry();
    update();
}

V2bInputFieldStyle V2bInputField::style() const
{
    // The listener reports once while it is being made, before it is stored.
    return v2bInputFieldStyle(m_listener != nullptr ? m_listener->theme() : kit::themeOf(this));
}

void V2bInputField::filterEdit()
{
    const QString typed = m_editor->text();
    QString kept = typed;
    for (const InputFilter &filter : std::as_const(m_filters)) {
        kept = filter(kept);
    }
    if (kept == typed) {
        return;
    }
    // The cursor stays after what the user put in, less what the filters took out before it.
    QString head = typed.left(m_editor->cursorPosition());
    // With whitespace denied, "ab cd" typed and the cursor after the c, the head "ab c" becomes
    // "abc" and the cursor goes to 3 in "abcd".
    for (const InputFilter &filter : std::as_const(m_filters)) {
        head = filter(head);
    }
    m_editor->setText(kept);
    m_editor->setCursorPosition(static_cast<int>(std::min(head.size(), kept.size())));
}

void V2bInputField::applyStyle()
{
    const V2bInputFieldStyle style = this->style();
    m_editor->setFont(style.input.font());
    QPalette palette = m_editor->palette();
    // Transparent, so the fill painted by the field shows behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, style.text);
    palette.setColor(QPalette::PlaceholderText, style.hint);
    m_editor->setPalette(palette);
    updateGeometry();
    layoutParts();
    update();
}

QSize V2bInputField::sizeHint() const
{
    const V2bInputFieldStyle style = this->style();
    double height = style.height;
    if (m_error) {
        height += style.errorGap + style.errorText.lineHeight;
    }
    return QSize(static_cast<int>(style.height * 5), static_cast<int>(std::ceil(height)));
}

QSize V2bInputField::minimumSizeHint() const
{
    return QSize(static_cast<int>(style().height * 2), sizeHint().height());
}

// Parts are centred on style.height, not on the widget's height, so an error line below moves
// nothing. At a width of 300 with an icon, the editor runs from 16 + 22 + 12 = 50 to 284; a suffix
// 40 wide takes 252 to 292 and ends the editor at 246.
void V2bInputField::layoutParts()
{
    const V2bInputFieldStyle style = this->style();
    const double centre = style.height / 2;
    double left = style.padding;
    if (!m_prefixIcon.isEmpty()) {
        left += style.iconSize + style.iconGap;
    }
    double right = width() - style.padding;
    if (m_suffix != nullptr) {
        const QSize hint = m_suffix->sizeHint();
        const int suffixWidth = std::min(hint.width(), width() / 2);
        const int suffixHeight = std::min(hint.height(), static_cast<int>(style.height));
        // A trailing button sits closer to the edge than text would.
        const double suffixRight = width() - style.padding / 2;
        m_suffix->setGeometry(static_cast<int>(std::round(suffixRight - suffixWidth)),
            static_cast<int>(std::round(centre - suffixHeight / 2.0)), suffixWidth, suffixHeight);
        right = suffixRight - suffixWidth - style.iconGap / 2;
    }
    const double lineHeight = std::ceil(style.input.lineHeight) + 4;
    m_editor->setGeometry(static_cast<int>(std::round(left)),
        static_cast<int>(std::round(centre - lineHeight / 2)), static_cast<int>(std::max(0.0, right - left)),
        static_cast<int>(lineHeight));
}

void V2bInputField::resizeEvent(QResizeEvent *event)
{
    layoutParts();
    QWidget::resizeEvent(event);
}

void V2bInputField::mousePressEvent(QMouseEvent *event)
{
    // A press on the icon, the padding or the error line also starts editing.
    m_editor->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool V2bInputField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The outline follows the editor's focus but is painted by the field, which must therefore
        // repaint.
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void V2bInputField::paintEvent(QPaintEvent *)
{
    const V2bInputFieldStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_editor->hasFocus();
    // An error keeps its colour under focus, while focus still widens the outline.
    const QColor outline = m_error ? style.error : (focused ? style.focusOutline : style.outline);
    const double lineWidth = focused ? style.focusOutlineWidth : style.outlineWidth;
    const QRectF box(0, 0, width(), style.height);
    // A pen straddles its path, so half its width is taken off to keep the stroke inside the box.
    const double inset = lineWidth / 2;
    painter.setPen(QPen(outline, lineWidth));
    painter.setBrush(style.fill);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), style.radius, style.radius);
    if (!m_prefixIcon.isEmpty()) {
        const QRectF icon(
            style.padding, box.center().y() - style.iconSize / 2, style.iconSize, style.iconSize);
        kit::paintIcon(painter, icon, m_prefixIcon, style.icon);
    }
    if (m_error) {
        const QRectF line(style.padding, box.bottom() + style.errorGap, width() - 2 * style.padding,
            style.errorText.lineHeight);
        kit::paintTextLine(painter, line, style.errorText, *m_error, style.error);
    }
}

PanelForm::PanelForm(QObject *parent)
    : QObject(parent)
{
}

// The order of adding decides which failing field gets the focus. Add a field once: a second
// connection would submit twice on Enter.
void PanelForm::addField(V2bInputField *field)
{
    m_fields.append(field);
    connect(field, &V2bInputField::submitted, this, [this] { submit(); });
}

V2bInputField *PanelForm::validate()
{
    V2bInputField *first = nullptr;
    for (const QPointer<V2bInputField> &field : std::as_const(m_fields)) {
        // validate() stands before the test of first, so fields after a failing one are still
        // checked and show their errors. A destroyed field reads as null and is skipped.
        if (field != nullptr && !field->validate() && first == nullptr) {
            first = field;
        }
    }
    return first;
}

bool PanelForm::submit()
{
    if (V2bInputField *fault = validate()) {
        fault->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Without an action the result is still true.
    if (m_onSubmit) {
        m_onSubmit();
    }
    return true;
}

} // namespace vantrel::ui::panel
