#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "colour/ColorScheme.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/controls/ButtonBase.h"
#include "ui/panel/auth/AuthContext.h"
#include "ui/panel/common/PanelLabel.h"
#include "ui/panel/common/V2bInputField.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QBoxLayout;
class QPainter;
class QSpacerItem;
class QVariantAnimation;

namespace vantrel::ui::kit {
class CommonCheckBox;
class ThemeListener;
struct Theme;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

// A label whose font and colour follow the theme through `style`.
class AuthText final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthText)

public:
    using StyleOf = std::function<kit::TextStyle(const kit::Theme &)>;

    AuthText(const QString &text, StyleOf style, QWidget *parent = nullptr);
    void setStyleOf(StyleOf style);

private:
    void applyStyle();

    StyleOf m_style;
    kit::ThemeListener *m_listener = nullptr;
};

using AuthIcon = PanelIcon;

// The caption above a field of the sign-in forms.
AuthText *buildAuthFieldLabel(const QString &text, QWidget *parent = nullptr);

// Empty → "Please enter email"; not an address → "Please enter a valid email".
std::optional<QString> validateAuthEmailInput(const QString &value);
// One "@" with something on both sides; nothing else is checked, the panel decides the rest.
bool isValidAuthEmail(const QString &value);
std::optional<QString> validateAuthPasswordInput(
    const QString &value, const std::optional<QString> &emptyMessage = std::nullopt);

struct AuthSnackBarOptions {
    std::optional<QColor> backgroundColor;
    bool isError = false;
};
// The sign-in screens' notice: replaces the one on show.
void showAuthSnackBar(
    kit::SnackBarHost &host, const QString &message, const AuthSnackBarOptions &options = {});

// Asks the panel for a code for the address; true only when it was sent. `alive` tells
// whether the asking page is still shown once the panel has answered.
QCoro::Task<bool> sendAuthEmailCode(vantrel::panel::UserNotifier &user, kit::SnackBarHost &snackBars,
    QPointer<QWidget> alive, QString email, bool isForgetPassword = false);

// A captioned column around one field.
class AuthFieldColumn : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthFieldColumn)

public:
    V2bInputField *field() const { return m_field; }
    AuthText *caption() const { return m_caption; }

protected:
    // No caption when `caption` is empty.
    AuthFieldColumn(const QString &caption, QWidget *parent);

private:
    V2bInputField *m_field;
    AuthText *m_caption = nullptr;
};

class AuthEmailField final : public AuthFieldColumn {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthEmailField)

public:
    explicit AuthEmailField(kit::Validator validator, QWidget *parent = nullptr);
};

// The password field with its show/hide eye; whitespace can be neither typed nor pasted.
class AuthPasswordField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthPasswordField)

public:
    AuthPasswordField(const QString &hint, const QString &semanticLabel,
        std::optional<QString> emptyMessage = std::nullopt, QWidget *parent = nullptr);

    V2bInputField *field() const { return m_field; }
    QString text() const { return m_field->text(); }
    void setText(const QString &text) { m_field->setText(text); }
    bool validate() { return m_field->validate(); }

    bool passwordVisible() const { return m_visible; }
    void setPasswordVisible(bool visible);
    QAbstractButton *eyeButton() const { return m_eye; }

private:
    void refreshEye();

    V2bInputField *m_field;
    QAbstractButton *m_eye;
    bool m_visible = false;
};

// The outlined send button of a code field: counts 60 s down on the clock after a code was
// sent, and stays idle after a send that failed.
class AuthCountdownButton final : public kit::ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthCountdownButton)

public:
    static constexpr int kSeconds = 60;
    using Send = std::function<QCoro::Task<bool>()>;

    AuthCountdownButton(
        async::Clock &clock, kit::SnackBarHost &snackBars, Send send, QWidget *parent = nullptr);

    int secondsLeft() const { return m_secondsLeft; }
    bool sending() const { return m_sending; }
    // The label as shown: "Send", or the seconds left.
    QString shownLabel() const;

    kit::ButtonStyle style() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> press();
    void startCountdown();
    void refresh();

    async::Clock &m_clock;
    kit::SnackBarHost &m_snackBars;
    Send m_send;
    int m_secondsLeft = 0;
    bool m_sending = false;
    async::TimerHandle m_timer;
};

class AuthVerificationCodeField final : public AuthFieldColumn {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthVerificationCodeField)

public:
    AuthVerificationCodeField(async::Clock &clock, kit::SnackBarHost &snackBars,
        AuthCountdownButton::Send send, QWidget *parent = nullptr);

    AuthCountdownButton *sendButton() const { return m_button; }

private:
    AuthCountdownButton *m_button;
};

// The full-width submit button: pressable only when ready, not waiting and not busy.
class AuthSubmitButton final : public kit::ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthSubmitButton)

public:
    explicit AuthSubmitButton(const QString &label, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setWaitingLabel(const QString &label);
    void setReady(bool ready);
    void setWaiting(bool waiting);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    bool waiting() const { return m_waiting; }
    // What the button reads now.
    QString shownLabel() const;

    kit::ButtonStyle style() const override;
    QSize sizeHint() const override;

protected:
    bool showsLabel() const override { return false; }
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QString m_label;
    QString m_waitingLabel;
    bool m_ready = true;
    bool m_waiting = false;
    bool m_busy = false;
    QVariantAnimation *m_spin;
};

// A check box with its label; a press anywhere on the row flips it.
class AuthCheckboxOption final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthCheckboxOption)

public:
    explicit AuthCheckboxOption(const QString &label, QWidget *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    kit::CommonCheckBox *box() const { return m_box; }
    void setLabel(const QString &label);
    // Off: the label keeps to one line and the option is as wide as it needs.
    void setLabelWraps(bool wraps);

signals:
    void valueChanged(bool value);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    kit::CommonCheckBox *m_box;
    AuthText *m_label;
    bool m_value = false;
};

// Back to the sign-in page from the registration or reset page.
class AuthBackToLoginButton final : public kit::ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthBackToLoginButton)

public:
    explicit AuthBackToLoginButton(QWidget *parent = nullptr);
    kit::ButtonStyle style() const override;
};

// The heading of a form: the wide one, or the smaller one of the compact card.
class AuthPageHeading final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthPageHeading)

public:
    AuthPageHeading(QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    void setCompact(bool compact);
    void setCentred(bool centred);

private:
    void restyle();

    AuthText *m_title;
    AuthText *m_subtitle;
    QWidget *m_gap;
    bool m_compact = false;
    bool m_centred = false;
};

// How far the shared refresh spin has turned, in degrees; 0 while it stands.
double authSpinAngle(const QVariantAnimation *spin);
// The refresh glyph in `box`, turned about its centre.
void paintAuthTurnedIcon(QPainter &painter, const QRectF &box, const QColor &colour, double angle);

// The wide form's 48 x 48 configuration refresh; its icon turns with the shared spin while loading.
class AuthRefreshButton final : public kit::ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthRefreshButton)

public:
    explicit AuthRefreshButton(QVariantAnimation *spin, QWidget *parent = nullptr);
    kit::ButtonStyle style() const override;

protected:
    bool showsLabel() const override { return false; }
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_spin;
};

// The primary pill with the retry countdown or the stopped status.
class AuthRetryPill final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthRetryPill)

public:
    AuthRetryPill(QVariantAnimation *spin, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QVariantAnimation *m_spin;
    kit::ThemeListener *m_listener;
};

class AuthMobileTopActions;
class AuthPanelFrame;

// The spaces of a form whose height differs between the wide and the compact layout.
class AuthFormGaps {
public:
    QSpacerItem *add(QBoxLayout *column, int wide, int compact);
    void apply(bool compact) const;

private:
    struct Gap {
        QSpacerItem *item;
        int wide;
        int compact;
    };
    QList<Gap> m_gaps;
};

// Puts a page's form into the sign-in frame that fills the page. The gaps and then
// `onCompact` follow the layout now and at every change.
AuthPanelFrame *fillAuthPanelFrame(QWidget *page, AuthScreenContext &context, QWidget *form,
    AuthMobileTopActions *topActions, AuthFormGaps gaps, std::function<void(bool compact)> onCompact = {});

// Runs a form's submission with its button busy and `submitting` set, so a second press
// waits. Nothing when the page went while it ran (its flag is then left alone); a failure
// clears the busy state first and is passed on.
QCoro::Task<std::optional<bool>> runAuthSubmit(QPointer<QWidget> page, bool &submitting,
    AuthSubmitButton *button, std::function<QCoro::Task<bool>()> work);

} // namespace vantrel::ui::panel
