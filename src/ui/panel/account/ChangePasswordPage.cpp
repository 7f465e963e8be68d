#include "ui/panel/account/ChangePasswordPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/PasswordPolicy.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/panel/account/AccountParts.h"
#include "ui/panel/common/PanelSnackBar.h"
#include "ui/panel/common/V2bInputField.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace vantrel::ui::panel {

using colour::Role;

namespace {

// The round primary badge with the lock-reset glyph.
class PasswordBadge final : public QWidget {
public:
    explicit PasswordBadge(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_listener->theme().color(Role::primary));
        painter.drawEllipse(QRectF(rect()));
        kit::paintIcon(painter, QRectF(20, 20, 32, 32), QStringLiteral("lock_reset"), Qt::white);
    }

private:
    kit::ThemeListener *m_listener;
};

} // namespace

ChangePasswordPage::ChangePasswordPage(PanelScreenContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("changePasswordPage"));
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new PasswordBadge, 0, Qt::AlignHCenter);
    auto *heading = new PanelLabel(kit::TextRole::headlineSmall, Role::onSurface);
    heading->setBold(true);
    heading->setAlignment(Qt::AlignHCenter);
    i18n::bindText(heading, [](const i18n::AppLocalizations &all) { return all.changePassword(); });
    column->addWidget(heading);
    auto *subtitle = new PanelLabel(kit::TextRole::bodyMedium, Role::onSurfaceVariant);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    i18n::bindText(subtitle, [](const i18n::AppLocalizations &all) { return all.changePasswordSubtitle(); });
    column->addWidget(subtitle);
    column->addSpacing(8);

    m_current = buildPasswordField(QStringLiteral("lock_outline"));
    m_current->setObjectName(QStringLiteral("currentPasswordField"));
    m_new = buildPasswordField(QStringLiteral("lock"));
    m_new->setObjectName(QStringLiteral("newPasswordField"));
    m_confirm = buildPasswordField(QStringLiteral("lock"));
    m_confirm->setObjectName(QStringLiteral("confirmPasswordField"));
    const auto hint = [](V2bInputField *field, i18n::TextOf text) {
        i18n::bindText(field, std::move(text), [field](const QString &value) {
            field->setHintText(value);
            field->setSemanticLabel(value);
        });
    };
    hint(m_current, [](const i18n::AppLocalizations &all) { return all.currentPassword(); });
    hint(m_new, [](const i18n::AppLocalizations &all) { return all.newPassword(); });
    hint(m_confirm, [](const i18n::AppLocalizations &all) { return all.confirmNewPassword(); });
    column->addWidget(m_current);
    column->addWidget(m_new);
    column->addWidget(m_confirm);
    column->addSpacing(8);

    m_submit = new AccountButton(kit::ButtonKind::filled, texts.confirmChange());
    m_submit->setObjectName(QStringLiteral("confirmChangeButton"));
    m_submit->setIconName(QStringLiteral("published_with_changes"));
    m_submit->setStyleAdjust([](kit::ButtonStyle &style, const kit::Theme &) {
        style.height = 48;
        style.radius = 24;
    });
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    i18n::bindText(m_submit, [](const i18n::AppLocalizations &all) { return all.confirmChange(); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { async::detach(handleSubmit()); });
    column->addWidget(m_submit);
    column->addStretch();

    kit::ScaffoldProps props;
    props.body = accountScrollArea(content);
    props.title = texts.changePassword();
    m_scaffold = new kit::CommonScaffold(std::move(props), m_context.clock, this);
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &all) { return all.changePassword(); },
        [scaffold = m_scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);
}

V2bInputField *ChangePasswordPage::buildPasswordField(const QString &icon)
{
    auto *field = new V2bInputField;
    field->setPrefixIcon(icon);
    field->setObscureText(true);
    field->setInputFilters({denyWhitespace()});
    useDotPasswordCharacter(field->editor());
    QLineEdit *editor = field->editor();
    editor->setInputMethodHints(editor->inputMethodHints() | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
        | Qt::ImhSensitiveData | Qt::ImhHiddenText);
    auto *toggle = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("visibility_off"),
        i18n::appLocalizations().showPassword());
    toggle->setObjectName(QStringLiteral("passwordVisibility"));
    i18n::bindText(
        toggle, [](const i18n::AppLocalizations &l) { return l.showPassword(); },
        [toggle](const QString &name) { toggle->setAccessibleName(name); });
    connect(toggle, &QAbstractButton::clicked, field, [field, toggle, editor] {
        const bool hidden = editor->echoMode() == QLineEdit::Password;
        field->setObscureText(!hidden);
        toggle->setIconName(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
    });
    field->setSuffixWidget(toggle);
    connect(field, &V2bInputField::submitted, this, [this] { async::detach(handleSubmit()); });
    return field;
}

void ChangePasswordPage::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_submit->setBusy(submitting);
    // Pressed once per change: a second press while the first is sent would send it again.
    m_submit->setEnabled(!submitting);
}

QCoro::Task<void> ChangePasswordPage::handleSubmit()
{
    if (m_submitting) {
        co_return;
    }
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const QString current = m_current->text();
    const QString fresh = m_new->text();
    const QString confirm = m_confirm->text();
    if (current.isEmpty()) {
        showPanelSnackBar(m_context, texts.inputOldPassword(), accountHintSnack());
        co_return;
    }
    if (const auto problem
        = vantrel::panel::validatePanelPasswordInput(texts, fresh, texts.passwordLengthTip())) {
        showPanelSnackBar(m_context, *problem, accountHintSnack());
        co_return;
    }
    if (fresh != confirm) {
        showPanelSnackBar(m_context, texts.passwordMismatch(), accountHintSnack());
        co_return;
    }
    QPointer<ChangePasswordPage> self(this);
    // Nothing is asked before the panel answers: a refused change leaves every page as it was.
    // An accepted one ends the session, and what was left open on the pages is asked about then
    // (Save or let go), as for any session that ended.
    setSubmitting(true);
    const PanelScreenContext context = m_context;
    std::exception_ptr failure;
    bool changed = false;
    try {
        // The session ends with an accepted change: every page is asked as a session that ended
        // asks, before the panel's profiles go.
        auto changing = context.user.changePassword(fresh, current, [self]() -> QCoro::Task<void> {
            if (!self.isNull()) {
                auto ending = kit::LeaveGate::end(self);
                co_await ending;
            }
        });
        changed = co_await changing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    const i18n::AppLocalizations &now = i18n::appLocalizations();
    if (failure) {
        showPanelSnackBar(context,
            now.other() + QStringLiteral(": ") + vantrel::panel::formatPanelError(now, failure),
            accountErrorSnack());
    } else if (changed) {
        self->setSubmitting(false);
        kit::Navigator::closeRouteOf(self);
        showPanelSnackBar(context, now.changePasswordSuccess(), accountSuccessSnack());
        co_return;
    } else {
        // The refusal as the account state recorded it: the panel's own text unchanged, an error
        // key as its localised message.
        showPanelSnackBar(
            context, accountStateErrorText(now, context.user.state().error), accountErrorSnack());
    }
    self->setSubmitting(false);
}

} // namespace vantrel::ui::panel
