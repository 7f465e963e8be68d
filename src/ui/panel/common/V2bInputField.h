#pragma once

#include "ui/kit/controls/OutlinedTextField.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::panel {

// Turns the text the user typed or pasted into the text the field keeps.
using InputFilter = std::function<QString(const QString &)>;

// Drops spaces, tabs and line breaks: a password or a code never holds them, and a pasted
// one often brings a stray one along.
InputFilter denyWhitespace();

enum class PanelKeyboardType { text, email, number };

struct V2bInputFieldStyle {
    double height = 56;
    double radius = 12;
    double padding = 16;
    double iconSize = 22;
    double iconGap = 12;
    double outlineWidth = 1;
    double focusOutlineWidth = 2;
    double errorGap = 6;
    // The hint is the on-surface-variant colour faded to this.
    double hintOpacity = 0.6;
    QColor fill;
    QColor outline;
    QColor focusOutline;
    QColor error;
    QColor text;
    QColor hint;
    QColor icon;
    kit::TextStyle input;
    kit::TextStyle errorText;
};

V2bInputFieldStyle v2bInputFieldStyle(const kit::Theme &theme);

// The filled, rounded text field of the panel's sign-in and account forms: a prefix icon, the
// line editor, an optional trailing widget (a send-code button, a show-password toggle) and an
// error line under it. It checks itself only when its form asks.
class V2bInputField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V2bInputField)

public:
    explicit V2bInputField(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setHintText(const QString &hint);
    QString hintText() const { return m_hint; }
    // An icon font name; empty for none.
    void setPrefixIcon(const QString &iconName);
    // The field takes the widget over; null removes the current one.
    void setSuffixWidget(QWidget *widget);
    QWidget *suffixWidget() const { return m_suffix; }
    void setObscureText(bool obscure);
    void setKeyboardType(PanelKeyboardType type);
    void setInputFilters(QList<InputFilter> filters);
    void setValidator(kit::Validator validator);
    // The name assistive technology reads for the field.
    void setSemanticLabel(const QString &label);

    // Checks the text now and shows the error (or clears it); true when acceptable.
    bool validate();
    std::optional<QString> errorText() const { return m_error; }
    void setErrorText(std::optional<QString> error);

    QLineEdit *editor() const { return m_editor; }
    V2bInputFieldStyle style() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString &text);
    // Enter in the field.
    void submitted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStyle();
    void layoutParts();
    void filterEdit();

    QLineEdit *m_editor;
    kit::ThemeListener *m_listener = nullptr;
    QPointer<QWidget> m_suffix;
    QString m_hint;
    QString m_prefixIcon;
    QList<InputFilter> m_filters;
    kit::Validator m_validator;
    std::optional<QString> m_error;
};

// The fields of one panel form. Enter in any of them submits: every field is checked, and
// only when all pass does the submit action run; otherwise the first field at fault takes the
// keyboard focus.
class PanelForm final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelForm)

public:
    explicit PanelForm(QObject *parent = nullptr);

    void addField(V2bInputField *field);
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }

    // Checks every field and shows every error; the first field at fault, or null when all pass.
    V2bInputField *validate();
    // True when the form passed and its action ran.
    bool submit();

private:
    QList<QPointer<V2bInputField>> m_fields;
    std::function<void()> m_onSubmit;
};

} // namespace vantrel::ui::panel
