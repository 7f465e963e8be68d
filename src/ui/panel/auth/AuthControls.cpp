#include "ui/panel/auth/AuthControls.h"

#include "ui/panel/auth/AuthFrame.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/PasswordPolicy.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/controls/Tooltip.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/panel/auth/AuthFrame.h"
#include "ui/panel/common/PanelSnackBar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <stdexcept>

namespace vantrel::ui::panel {

namespace {

// Paints a quarter-and-more arc that turns with `phase` (0..1).
void paintAuthSpinner(QPainter &painter, const QRectF &box, QColor colour, double stroke, double phase)
{
    QPen pen(colour, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const int start = static_cast<int>(-phase * 360 * 16);
    painter.drawArc(ring, start, 270 * 16);
}

} // namespace

AuthText::AuthText(const QString &text, StyleOf style, QWidget *parent)
    : QLabel(text, parent)
    , m_style(std::move(style))
{
    m_listener = new kit::ThemeListener(this, [this] { applyStyle(); });
    applyStyle();
}

void AuthText::setStyleOf(StyleOf style)
{
    m_style = std::move(style);
    applyStyle();
}

void AuthText::applyStyle()
{
    // The listener reports the theme once while it is being made, before it is stored here.
    if (!m_style || m_listener == nullptr) {
        return;
    }
    const kit::TextStyle style = m_style(m_listener->theme());
    setFont(style.font());
    QPalette shades = palette();
    shades.setColor(
        QPalette::WindowText, style.color.value_or(m_listener->theme().color(colour::Role::onSurface)));
    setPalette(shades);
}

AuthText *buildAuthFieldLabel(const QString &text, QWidget *parent)
{
    return new AuthText(
        text,
        [](const kit::Theme &theme) {
            kit::TextStyle style = theme.text.bodyMedium();
            style.weight = 500;
            return style.withColor(theme.color(colour::Role::onSurface));
        },
        parent);
}

bool isValidAuthEmail(const QString &value)
{
    const QString email = value.trimmed();
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at >= 1 && at < email.size() - 1 && email.indexOf(QLatin1Char('@'), at + 1) < 0;
}

std::optional<QString> validateAuthEmailInput(const QString &value)
{
    const auto &texts = i18n::appLocalizations();
    const QString email = value.trimmed();
    if (email.isEmpty()) {
        return texts.inputEmail();
    }
    if (!isValidAuthEmail(email)) {
        return texts.inputValidEmail();
    }
    return std::nullopt;
}

std::optional<QString> validateAuthPasswordInput(
    const QString &value, const std::optional<QString> &emptyMessage)
{
    return vantrel::panel::validatePanelPasswordInput(i18n::appLocalizations(), value, emptyMessage);
}

void showAuthSnackBar(kit::SnackBarHost &host, const QString &message, const AuthSnackBarOptions &options)
{
    PanelSnackBarOptions shown;
    shown.tone = options.isError ? PanelSnackBarTone::error : PanelSnackBarTone::neutral;
    shown.backgroundColor = options.backgroundColor;
    if (options.backgroundColor) {
        shown.foregroundColor = QColor(Qt::white);
    }
    shown.hideCurrent = true;
    showPanelSnackBar(host, message, shown);
}

QCoro::Task<bool> sendAuthEmailCode(vantrel::panel::UserNotifier &user, kit::SnackBarHost &snackBars,
    QPointer<QWidget> alive, QString email, bool isForgetPassword)
{
    const auto &texts = i18n::appLocalizations();
    email = email.trimmed();
    if (!isValidAuthEmail(email)) {
        showAuthSnackBar(snackBars, texts.inputValidEmail(), AuthSnackBarOptions {std::nullopt, true});
        co_return false;
    }
    auto sending = user.sendEmailVerify(email, isForgetPassword);
    const bool sent = co_await std::move(sending);
    if (alive == nullptr) {
        co_return sent;
    }
    if (sent) {
        showAuthSnackBar(snackBars, i18n::appLocalizations().verificationCodeSent());
        co_return true;
    }
    const std::runtime_error failure(user.state().error.value_or(QString()).toStdString());
    showAuthSnackBar(snackBars,
        vantrel::panel::formatPanelError(
            i18n::appLocalizations(), &failure, i18n::appLocalizations().sendFailed()),
        AuthSnackBarOptions {std::nullopt, true});
    co_return false;
}

AuthFieldColumn::AuthFieldColumn(const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_field(new V2bInputField(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!caption.isEmpty()) {
        m_caption = buildAuthFieldLabel(caption, this);
        column->addWidget(m_caption);
    }
    column->addWidget(m_field);
    setFocusProxy(m_field);
}

AuthEmailField::AuthEmailField(kit::Validator validator, QWidget *parent)
    : AuthFieldColumn(i18n::appLocalizations().email(), parent)
{
    setObjectName(QStringLiteral("authEmailField"));
    V2bInputField *input = field();
    i18n::bindText(caption(), [](const i18n::AppLocalizations &texts) { return texts.email(); });
    i18n::bindText(
        input, [](const i18n::AppLocalizations &texts) { return texts.inputEmail(); },
        [input](const QString &hint) {
            input->setHintText(hint);
            input->setSemanticLabel(i18n::appLocalizations().email());
        });
    input->setPrefixIcon(QStringLiteral("email"));
    input->setKeyboardType(PanelKeyboardType::email);
    input->setValidator(std::move(validator));
}

AuthPasswordField::AuthPasswordField(
    const QString &hint, const QString &semanticLabel, std::optional<QString> emptyMessage, QWidget *parent)
    : QWidget(parent)
    , m_field(new V2bInputField(this))
{
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_field);
    setFocusProxy(m_field);
    m_field->setHintText(hint);
    m_field->setSemanticLabel(semanticLabel);
    m_field->setPrefixIcon(QStringLiteral("lock"));
    m_field->setObscureText(true);
    m_field->setInputFilters({denyWhitespace()});
    m_field->setValidator(
        [emptyMessage](const QString &value) { return validateAuthPasswordInput(value, emptyMessage); });
    auto *eye
        = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("visibility_off"), QString());
    eye->setObjectName(QStringLiteral("passwordEye"));
    // The eye is reached by the mouse; Tab goes on to the next field.
    eye->setFocusPolicy(Qt::NoFocus);
    m_eye = eye;
    m_field->setSuffixWidget(eye);
    connect(eye, &QAbstractButton::clicked, this, [this] { setPasswordVisible(!m_visible); });
    connect(
        &i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] { refreshEye(); });
    refreshEye();
}

void AuthPasswordField::setPasswordVisible(bool visible)
{
    if (m_visible == visible) {
        return;
    }
    m_visible = visible;
    m_field->setObscureText(!visible);
    refreshEye();
}

void AuthPasswordField::refreshEye()
{
    const auto &texts = i18n::appLocalizations();
    auto *eye = static_cast<kit::IconButton *>(m_eye);
    eye->setIconName(m_visible ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
    const QString tip = m_visible ? texts.hidePassword() : texts.showPassword();
    eye->setAccessibleName(tip);
    eye->setToolTip(tip);
}

AuthCountdownButton::AuthCountdownButton(
    async::Clock &clock, kit::SnackBarHost &snackBars, Send send, QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
    , m_clock(clock)
    , m_snackBars(snackBars)
    , m_send(std::move(send))
{
    setObjectName(QStringLiteral("authCountdownButton"));
    connect(this, &QAbstractButton::clicked, this, [this] { async::detach(press()); });
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] { refresh(); });
    refresh();
}

QString AuthCountdownButton::shownLabel() const
{
    if (m_secondsLeft >= 1 && !m_sending) {
        return QString::number(m_secondsLeft) + QLatin1Char('s');
    }
    return i18n::appLocalizations().send();
}

kit::ButtonStyle AuthCountdownButton::style() const
{
    kit::ButtonStyle style = kit::buttonStyle(theme(), kit::ButtonKind::outlined);
    style.minWidth = 80;
    style.height = 40;
    style.padding = 12;
    style.radius = 12;
    style.label.size = 12;
    style.label.weight = 700;
    return style;
}

QSize AuthCountdownButton::sizeHint() const
{
    const QSize base = ButtonBase::sizeHint();
    return {std::max(base.width(), 80), std::max(base.height(), 40)};
}

void AuthCountdownButton::paintEvent(QPaintEvent *event)
{
    ButtonBase::paintEvent(event);
    if (!m_sending) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(width() / 2.0 - 8, height() / 2.0 - 8), QSizeF(16, 16));
    paintAuthSpinner(painter, box, style().content, 2, 0);
}

QCoro::Task<void> AuthCountdownButton::press()
{
    if (m_sending || m_secondsLeft > 0 || !m_send) {
        co_return;
    }
    QPointer<AuthCountdownButton> self(this);
    m_sending = true;
    refresh();
    bool sent = false;
    bool threw = false;
    try {
        auto sending = m_send();
        sent = co_await std::move(sending);
    } catch (...) {
        threw = true;
    }
    if (self == nullptr) {
        co_return;
    }
    m_sending = false;
    if (threw) {
        showAuthSnackBar(
            m_snackBars, i18n::appLocalizations().sendFailed(), AuthSnackBarOptions {std::nullopt, true});
    } else if (sent) {
        startCountdown();
    }
    refresh();
}

void AuthCountdownButton::startCountdown()
{
    m_timer.cancel();
    m_secondsLeft = kSeconds;
    m_timer = m_clock.every(std::chrono::seconds(1), this, [this] {
        if (m_secondsLeft == 0) {
            m_timer.cancel();
            return;
        }
        --m_secondsLeft;
        refresh();
    });
}

void AuthCountdownButton::refresh()
{
    // While sending the text is drawn as a spinner, but assistive technology still reads "Send".
    setText(m_sending ? QString() : shownLabel());
    setAccessibleName(shownLabel());
    setEnabled(m_secondsLeft == 0 && !m_sending);
    updateGeometry();
    update();
}

AuthVerificationCodeField::AuthVerificationCodeField(
    async::Clock &clock, kit::SnackBarHost &snackBars, AuthCountdownButton::Send send, QWidget *parent)
    : AuthFieldColumn(i18n::appLocalizations().verificationCode(), parent)
    , m_button(new AuthCountdownButton(clock, snackBars, std::move(send)))
{
    setObjectName(QStringLiteral("authCodeField"));
    V2bInputField *input = field();
    const auto &texts = i18n::appLocalizations();
    input->setHintText(texts.inputVerificationCode());
    input->setSemanticLabel(texts.verificationCode());
    input->setPrefixIcon(QStringLiteral("pin"));
    input->setKeyboardType(PanelKeyboardType::number);
    input->setValidator([](const QString &value) -> std::optional<QString> {
        if (value.trimmed().isEmpty()) {
            return i18n::appLocalizations().inputVerificationCode();
        }
        return std::nullopt;
    });
    auto *inset = new QWidget;
    auto *row = new QHBoxLayout(inset);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(m_button);
    input->setSuffixWidget(inset);
}

AuthSubmitButton::AuthSubmitButton(const QString &label, QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
    , m_label(label)
    , m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("authSubmitButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    refresh();
}

void AuthSubmitButton::setLabel(const QString &label)
{
    m_label = label;
    refresh();
}

void AuthSubmitButton::setWaitingLabel(const QString &label)
{
    m_waitingLabel = label;
    refresh();
}

void AuthSubmitButton::setReady(bool ready)
{
    m_ready = ready;
    refresh();
}

void AuthSubmitButton::setWaiting(bool waiting)
{
    m_waiting = waiting;
    refresh();
}

void AuthSubmitButton::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

QString AuthSubmitButton::shownLabel() const
{
    return m_waiting && !m_waitingLabel.isEmpty() && !m_busy ? m_waitingLabel : m_label;
}

void AuthSubmitButton::refresh()
{
    setEnabled(m_ready && !m_waiting && !m_busy);
    setAccessibleName(shownLabel());
    const bool spinning = (m_busy || (m_waiting && !m_waitingLabel.isEmpty()))
        && kit::motion::motionDuration(this, kit::motion::Duration(900)).count() > 0;
    if (spinning && m_spin->state() != QAbstractAnimation::Running) {
        m_spin->start();
    } else if (!spinning) {
        m_spin->stop();
    }
    update();
}

kit::ButtonStyle AuthSubmitButton::style() const
{
    const kit::Theme &shown = theme();
    kit::ButtonStyle style = kit::buttonStyle(shown, kit::ButtonKind::filled);
    style.height = 64;
    style.radius = 12;
    style.container = shown.color(colour::Role::primary);
    style.content = shown.color(colour::Role::onPrimary);
    style.disabledContainer = kit::withOpacity(style.container, 0.6);
    style.disabledContent = kit::withOpacity(style.content, 0.85);
    style.label.size = 16;
    style.label.weight = 700;
    return style;
}

QSize AuthSubmitButton::sizeHint() const
{
    return {200, static_cast<int>(style().height)};
}

void AuthSubmitButton::paintEvent(QPaintEvent *event)
{
    ButtonBase::paintEvent(event);
    const kit::ButtonStyle shown = style();
    const QColor content = isEnabled() ? shown.content : shown.disabledContent;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const double phase
        = m_spin->state() == QAbstractAnimation::Running ? m_spin->currentValue().toDouble() : 0.25;
    if (m_busy) {
        paintAuthSpinner(
            painter, QRectF(area.center() - QPointF(12, 12), QSizeF(24, 24)), content, 2.5, phase);
        return;
    }
    const QString label = shownLabel();
    const QFontMetricsF metrics(shown.label.font());
    const double textWidth = std::min(metrics.horizontalAdvance(label), area.width() - 80);
    if (m_waiting && !m_waitingLabel.isEmpty()) {
        const double total = 20 + 12 + textWidth;
        const double left = area.center().x() - total / 2;
        paintAuthSpinner(painter, QRectF(left, area.center().y() - 10, 20, 20), content, 2.2, phase);
        kit::paintTextLine(
            painter, QRectF(left + 32, 0, textWidth + 1, area.height()), shown.label, label, content);
        return;
    }
    const double total = textWidth + 8 + 20;
    const double left = area.center().x() - total / 2;
    kit::paintTextLine(painter, QRectF(left, 0, textWidth + 1, area.height()), shown.label, label, content);
    kit::paintIcon(painter, QRectF(left + textWidth + 8, area.center().y() - 10, 20, 20),
        QStringLiteral("arrow_forward"), content);
}

AuthCheckboxOption::AuthCheckboxOption(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_box(new kit::CommonCheckBox(label, this))
    , m_label(new AuthText(
          label, [](const kit::Theme &theme) { return theme.text.bodyMedium(); }, this))
{
    m_label->setWordWrap(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 14, 4, 14);
    row->setSpacing(8);
    row->addWidget(m_box);
    row->addWidget(m_label, 1);
    setCursor(Qt::PointingHandCursor);
    setFocusProxy(m_box);
    m_box->setValue(false);
    connect(m_box, &kit::CommonCheckBox::valueChanged, this, [this](bool value) { setValue(value); });
}

void AuthCheckboxOption::setValue(bool value)
{
    if (m_box->value() != value) {
        m_box->setValue(value);
    }
    if (m_value == value) {
        return;
    }
    m_value = value;
    emit valueChanged(value);
}

void AuthCheckboxOption::setLabel(const QString &label)
{
    m_label->setText(label);
    m_box->setAccessibleName(label);
}

void AuthCheckboxOption::setLabelWraps(bool wraps)
{
    m_label->setWordWrap(wraps);
    updateGeometry();
}

void AuthCheckboxOption::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        setValue(!m_value);
    }
}

AuthBackToLoginButton::AuthBackToLoginButton(QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
{
    setObjectName(QStringLiteral("authBackToLogin"));
    setIconName(QStringLiteral("arrow_back"));
    i18n::bindText(this, [](const i18n::AppLocalizations &texts) { return texts.login(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Back as any back: what was typed into the form is asked about first.
        if (kit::Navigator *navigator = kit::Navigator::of(this)) {
            navigator->maybePop();
        }
    });
}

kit::ButtonStyle AuthBackToLoginButton::style() const
{
    kit::ButtonStyle style = kit::buttonStyle(theme(), kit::ButtonKind::text);
    style.iconSize = 18;
    style.content = theme().color(colour::Role::primary);
    return style;
}

AuthPageHeading::AuthPageHeading(QWidget *parent)
    : QWidget(parent)
    , m_title(new AuthText(QString(), {}, this))
    , m_subtitle(new AuthText(QString(), {}, this))
    , m_gap(new QWidget(this))
{
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addWidget(m_gap);
    column->addWidget(m_subtitle);
    restyle();
}

void AuthPageHeading::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

void AuthPageHeading::setCompact(bool compact)
{
    if (m_compact != compact) {
        m_compact = compact;
        restyle();
    }
}

void AuthPageHeading::setCentred(bool centred)
{
    m_centred = centred;
    restyle();
}

void AuthPageHeading::restyle()
{
    const bool compact = m_compact;
    m_title->setStyleOf([compact](const kit::Theme &theme) {
        if (compact) {
            return theme.text[kit::TextRole::titleLarge].toBold().withColor(
                theme.color(colour::Role::onSurface));
        }
        kit::TextStyle style = theme.text[kit::TextRole::headlineMedium];
        style.size = 32;
        style.lineHeight = 40;
        style.weight = 700;
        return style.withColor(theme.color(colour::Role::primary));
    });
    m_subtitle->setStyleOf([compact](const kit::Theme &theme) {
        const kit::TextStyle style = compact ? theme.text.bodyMedium() : theme.text[kit::TextRole::bodyLarge];
        return style.withColor(theme.color(colour::Role::onSurfaceVariant));
    });
    const Qt::Alignment align = (m_centred && !compact ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    m_title->setAlignment(align);
    m_subtitle->setAlignment(align);
    m_gap->setFixedHeight(compact ? 6 : 12);
}

double authSpinAngle(const QVariantAnimation *spin)
{
    return spin != nullptr && spin->state() == QAbstractAnimation::Running
        ? spin->currentValue().toDouble() * 360
        : 0;
}

void paintAuthTurnedIcon(QPainter &painter, const QRectF &box, const QColor &colour, double angle)
{
    painter.save();
    painter.translate(box.center());
    painter.rotate(angle);
    kit::paintIcon(painter, box.translated(-box.center()), QStringLiteral("refresh"), colour);
    painter.restore();
}

AuthRefreshButton::AuthRefreshButton(QVariantAnimation *spin, QWidget *parent)
    : ButtonBase(parent, QAccessible::Button)
    , m_spin(spin)
{
    setObjectName(QStringLiteral("authRefresh"));
    connect(spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

kit::ButtonStyle AuthRefreshButton::style() const
{
    kit::ButtonStyle style = kit::iconButtonStyle(theme(), kit::IconButtonKind::filled);
    style.width = 48;
    style.height = style.width;
    style.radius = 12;
    style.iconSize = 22;
    style.disabledContainer = kit::withOpacity(style.container, 0.5);
    style.disabledContent = kit::withOpacity(style.content, 0.5);
    return style;
}

void AuthRefreshButton::paintEvent(QPaintEvent *event)
{
    ButtonBase::paintEvent(event);
    const kit::ButtonStyle shown = style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = shown.iconSize;
    const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    paintAuthTurnedIcon(
        painter, box, isEnabled() ? shown.content : shown.disabledContent, authSpinAngle(m_spin));
}

AuthRetryPill::AuthRetryPill(QVariantAnimation *spin, QWidget *parent)
    : QWidget(parent)
    , m_spin(spin)
{
    setObjectName(QStringLiteral("authRetryPill"));
    m_listener = new kit::ThemeListener(this, [this] { update(); });
    connect(spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AuthRetryPill::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize AuthRetryPill::sizeHint() const
{
    const kit::TextStyle style = m_listener->theme().text.labelLarge();
    return {static_cast<int>(QFontMetricsF(style.font()).horizontalAdvance(m_text)) + 12 + 18 + 8 + 14, 36};
}

void AuthRetryPill::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -3), 12, 12);
    const QColor primary = theme.color(colour::Role::primary);
    painter.fillPath(shape.translated(0, 2), kit::withOpacity(primary, 0.25));
    painter.fillPath(shape, primary);
    paintAuthTurnedIcon(painter, QRectF(12, height() / 2.0 - 10, 18, 18), Qt::white, authSpinAngle(m_spin));
    kit::paintTextLine(
        painter, QRectF(38, 0, width() - 50, height() - 2), theme.text.labelLarge(), m_text, Qt::white);
}

QSpacerItem *AuthFormGaps::add(QBoxLayout *column, int wide, int compact)
{
    auto *item = new QSpacerItem(0, wide, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(item);
    m_gaps.append({item, wide, compact});
    return item;
}

void AuthFormGaps::apply(bool compact) const
{
    for (const Gap &gap : m_gaps) {
        gap.item->changeSize(0, compact ? gap.compact : gap.wide, QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
}

AuthPanelFrame *fillAuthPanelFrame(QWidget *page, AuthScreenContext &context, QWidget *form,
    AuthMobileTopActions *topActions, AuthFormGaps gaps, std::function<void(bool compact)> onCompact)
{
    auto *frame = new AuthPanelFrame(context, form, topActions, page);
    auto *fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(frame);
    auto follow = [gaps = std::move(gaps), onCompact = std::move(onCompact)](bool compact) {
        gaps.apply(compact);
        if (onCompact) {
            onCompact(compact);
        }
    };
    QObject::connect(frame, &AuthPanelFrame::compactChanged, page, follow);
    follow(frame->compact());
    return frame;
}

QCoro::Task<std::optional<bool>> runAuthSubmit(QPointer<QWidget> page, bool &submitting,
    AuthSubmitButton *button, std::function<QCoro::Task<bool>()> work)
{
    submitting = true;
    button->setBusy(true);
    bool done = false;
    std::exception_ptr failure;
    try {
        auto running = work();
        done = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (page == nullptr) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return std::nullopt;
    }
    submitting = false;
    button->setBusy(false);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return done;
}

} // namespace vantrel::ui::panel
