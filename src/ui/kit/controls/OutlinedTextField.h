#pragma once

#include "ui/kit/controls/ControlStyles.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QVariantAnimation;

namespace vantrel::ui::kit {

class IconButton;
class ThemeListener;

// When a field checks its text by itself; a form's validate() checks it in
// every mode.
enum class ValidationMode {
    // Only when the form is submitted.
    onSubmit,
    // After the user first changes the text, on every change.
    onInteraction,
    // Each time the field loses the keyboard focus.
    onFocusLoss,
};

// The text of an error, or nothing when the text is acceptable.
using Validator = std::function<std::optional<QString>(const QString &)>;

// A one-line text field in an outline, with a label that floats onto the
// outline, a hint, prefix and suffix texts, an error under it (wrapped onto
// more lines when it is too long, the field growing to hold them), an
// optional character limit with its counter, and a password form whose eye
// button hides and shows the text.
class OutlinedTextField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutlinedTextField)

public:
    explicit OutlinedTextField(const QString &label = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    void setHint(const QString &hint);
    void setPrefixText(const QString &prefix);
    void setSuffixText(const QString &suffix);
    // A limit of characters, counted under the field; 0 for none.
    void setMaxLength(int maxLength);

    // A field of more than one line wraps its text and grows with it from
    // `minLines` to `maxLines` lines, then scrolls. Enter submits it unless
    // it is told to start a new line instead.
    void setLineRange(int minLines, int maxLines);
    void setEnterStartsNewLine(bool newLine) { m_enterNewLine = newLine; }
    int maxLines() const { return m_maxLines; }
    // How many lines the field shows now.
    int shownLines() const;
    // The editor of a field of more than one line (its text is also kept in
    // editor(), which is then hidden); none for a one-line field.
    QPlainTextEdit *lineEditor() const { return m_lines; }

    // A password field hides its text behind an eye button that shows it.
    void setPassword(bool password);
    bool isTextHidden() const;
    void setTextHidden(bool hidden);

    void setValidator(Validator validator);
    void setValidationMode(ValidationMode mode);
    ValidationMode validationMode() const { return m_mode; }
    // Checks the text now and shows the error (or clears it). True when the
    // text is acceptable.
    bool validate();
    std::optional<QString> errorText() const { return m_error; }
    // The user has changed the text since it was set.
    bool isEdited() const { return m_edited; }

    // Where the label is drawn now: 0 inside the field, 1 on the outline.
    double labelPosition() const { return m_float; }

    TextFieldStyle style() const;
    QLineEdit *editor() const { return m_editor; }
    IconButton *visibilityButton() const { return m_eye; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Only a field showing an error depends on its width: the error wraps.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    // The user changed the text.
    void textEdited(const QString &text);
    // Enter in the field.
    void submitted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool floated() const;
    void floatLabel();
    void applyStyle();
    void layoutParts();
    QRectF outlineRect() const;
    double boxHeight() const;
    // The distance between two lines of a field of several lines.
    double lineStep() const;
    void setError(std::optional<QString> error);
    // The error broken into the lines it takes in a field `width` wide.
    QStringList errorLines(double width) const;
    double counterWidth() const;
    // Asks the layout again when the error now takes another number of lines.
    void refitError();

    QWidget *activeEditor() const;
    // The lines the text takes at the editor's width, held to the range.
    int linesFor(double width) const;
    void refitLines();

    QLineEdit *m_editor;
    QPlainTextEdit *m_lines = nullptr;
    int m_minLines = 1;
    int m_maxLines = 1;
    int m_shownLines = 1;
    bool m_enterNewLine = false;
    bool m_settingText = false;
    IconButton *m_eye = nullptr;
    ThemeListener *m_listener = nullptr;
    QString m_label;
    QString m_hint;
    QString m_prefix;
    QString m_suffix;
    Validator m_validator;
    ValidationMode m_mode = ValidationMode::onSubmit;
    std::optional<QString> m_error;
    // How many lines the error took at the last width, to refit the field
    // when a resize changes it.
    qsizetype m_errorLineCount = 0;
    bool m_edited = false;
    bool m_hovered = false;
    // How far the label has floated, 0 (inside) to 1 (on the outline).
    double m_float = 0;
    QPointer<QVariantAnimation> m_floatAnimation;
};

// The fields of one form: they share a validation mode, validate together
// and Enter in any of them runs the form's submit action.
class Form final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form)

public:
    explicit Form(ValidationMode mode = ValidationMode::onSubmit, QObject *parent = nullptr);

    void addField(OutlinedTextField *field);
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }

    // Checks every field and shows every error; true when all are valid.
    bool validate();
    // What Enter in a field does: the submit action, which decides itself
    // whether to validate.
    void submit();

private:
    ValidationMode m_mode;
    QList<QPointer<OutlinedTextField>> m_fields;
    std::function<void()> m_onSubmit;
};

} // namespace vantrel::ui::kit
