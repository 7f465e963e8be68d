/*
 * Declares the password reset page, whose child widgets are created in the constructor and then
 * read by resetPassword() or reached through plain getters.
 */
#pragma once

#include "ui/panel/auth/AuthContext.h"

#include <QWidget>

#include <QCoroTask>

namespace vantrel::ui::panel {

class AuthEmailField;
class AuthPageHeading;
class AuthPanelFrame;
class AuthPasswordField;
class AuthSubmitButton;
class AuthVerificationCodeField;

// Sets a new panel password with a code the panel mails; closes itself after success.
class V2boardForgetPasswordPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V2boardForgetPasswordPage)

public:
    explicit V2boardForgetPasswordPage(AuthScreenContext context, QWidget *parent = nullptr);

    // Ends without a request when one is already under way or a field fails its check.
    QCoro::Task<void> resetPassword();

    // The getters lend pointers to widgets that belong to the page's widget tree; callers must not
    // delete them.
    AuthEmailField *emailField() const { return m_email; }
    AuthVerificationCodeField *codeField() const { return m_code; }
    AuthPasswordField *passwordField() const { return m_password; }
    AuthSubmitButton *submitButton() const { return m_submit; }
    AuthPanelFrame *panelFrame() const { return m_frame; }

private:
    // A copy of the context given to the constructor, used by callbacks long after it returns.
    AuthScreenContext m_context;
    AuthPanelFrame *m_frame = nullptr;
    AuthPageHeading *m_heading = nullptr;
    AuthEmailField *m_email = nullptr;
    AuthVerificationCodeField *m_code = nullptr;
    AuthPasswordField *m_password = nullptr;
    AuthSubmitButton *m_submit = nullptr;
    QWidget *m_back = nullptr;
    bool m_submitting = false;
};

} // namespace vantrel::ui::panel
