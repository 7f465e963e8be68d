#include "PanelUiSupport.h"

#include "async/VirtualClock.h"
#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/panel/auth/AuthControls.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>

#include <stdexcept>

namespace vantrel::ui::panel::test {
namespace {

using namespace std::chrono_literals;

TEST(AuthControlsTest, EmailRule)
{
    struct Row {
        const char *value;
        bool valid;
    };
    const Row rows[] = {{"a@b", true}, {"  a@b  ", true}, {"demo@vantrel.test", true}, {"@b", false},
        {"a@", false}, {"a@b@c", false}, {"  ", false}, {"", false}, {"ab", false}};
    for (const Row &row : rows) {
        EXPECT_EQ(isValidAuthEmail(QString::fromUtf8(row.value)), row.valid) << row.value;
    }
    EXPECT_EQ(validateAuthEmailInput(QStringLiteral(" ")), QStringLiteral("Please enter email"));
    EXPECT_EQ(validateAuthEmailInput(QStringLiteral("a@")), QStringLiteral("Please enter a valid email"));
    EXPECT_EQ(validateAuthEmailInput(QStringLiteral(" a@b ")), std::nullopt);
}

TEST(AuthControlsTest, PasswordFieldRefusesWhitespaceAndTogglesItsEye)
{
    PanelWindow window;
    auto *layout = new QVBoxLayout(&window);
    auto *password = new AuthPasswordField(QStringLiteral("Password"), QStringLiteral("Password"));
    auto *reset = new AuthPasswordField(QStringLiteral("New"), QStringLiteral("New"),
        QStringLiteral("Password length cannot be less than 8 characters"));
    layout->addWidget(password);
    layout->addWidget(reset);
    ASSERT_TRUE(window.showActive());

    password->field()->editor()->setFocus();
    QTest::keyClicks(password->field()->editor(), QStringLiteral("a b"));
    EXPECT_EQ(password->text(), QStringLiteral("ab"));

    EXPECT_EQ(password->field()->editor()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->eyeButton()->toolTip(), QStringLiteral("Show password"));
    password->eyeButton()->click();
    EXPECT_EQ(password->field()->editor()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password->eyeButton()->toolTip(), QStringLiteral("Hide password"));

    password->setText(QString());
    EXPECT_FALSE(password->validate());
    EXPECT_EQ(password->field()->errorText(), QStringLiteral("Please enter password"));
    EXPECT_FALSE(reset->validate());
    EXPECT_EQ(
        reset->field()->errorText(), QStringLiteral("Password length cannot be less than 8 characters"));
    password->setText(QStringLiteral("1234567"));
    EXPECT_FALSE(password->validate());
    EXPECT_EQ(
        password->field()->errorText(), QStringLiteral("Password length cannot be less than 8 characters"));
    password->setText(QStringLiteral("12345678"));
    EXPECT_TRUE(password->validate());
}

// The button counts down only after a send that reports success, and a send that fails in
// any way leaves it ready for another try.
TEST(AuthControlsTest, CodeButtonCountsDownOnlyAfterATrueSend)
{
    PanelWindow window;
    window.resize(300, 200);
    async::VirtualClock clock;
    kit::SnackBarHost snackBars(&window, clock);
    int sends = 0;
    bool answer = true;
    bool fail = false;
    AuthCountdownButton button(
        clock, snackBars,
        [&]() -> QCoro::Task<bool> {
            ++sends;
            if (fail) {
                throw std::runtime_error("network down");
            }
            co_return answer;
        },
        &window);
    window.show();

    answer = false;
    button.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button.sending(); }, 2000));
    EXPECT_EQ(button.shownLabel(), QStringLiteral("Send"));
    EXPECT_TRUE(button.isEnabled());

    fail = true;
    button.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button.sending(); }, 2000));
    EXPECT_EQ(button.shownLabel(), QStringLiteral("Send"));
    ASSERT_NE(snackBars.current(), nullptr);
    EXPECT_EQ(snackBars.current()->message(), QStringLiteral("Send failed"));

    fail = false;
    answer = true;
    button.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.secondsLeft() == 60; }, 2000));
    EXPECT_EQ(button.shownLabel(), QStringLiteral("60s"));
    EXPECT_FALSE(button.isEnabled());
    button.click();
    clock.advance(1s);
    EXPECT_EQ(button.shownLabel(), QStringLiteral("59s"));
    clock.advance(58s);
    EXPECT_EQ(button.shownLabel(), QStringLiteral("1s"));
    EXPECT_FALSE(button.isEnabled());
    clock.advance(1s);
    EXPECT_EQ(button.shownLabel(), QStringLiteral("Send"));
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(sends, 3) << "a press during the countdown sends nothing";
}

TEST(AuthControlsTest, SubmitButtonFollowsReadyWaitingAndBusy)
{
    PanelWindow window;
    AuthSubmitButton button(QStringLiteral("Login"), &window);
    button.setWaitingLabel(QStringLiteral("Loading configuration..."));
    button.setReady(false);
    button.setWaiting(true);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.shownLabel(), QStringLiteral("Loading configuration..."));
    button.setWaiting(false);
    button.setReady(true);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.shownLabel(), QStringLiteral("Login"));
    button.setBusy(true);
    EXPECT_FALSE(button.isEnabled());
    const kit::ButtonStyle style = button.style();
    EXPECT_EQ(style.disabledContainer.alphaF(), 0.6f * style.container.alphaF());
}

TEST(AuthControlsTest, CheckboxRowFlipsOnAPressAnywhere)
{
    PanelWindow window;
    window.resize(300, 80);
    auto *option = new AuthCheckboxOption(QStringLiteral("Autologin"), &window);
    option->resize(option->sizeHint());
    ASSERT_TRUE(window.showActive());
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(option->width() - 4, option->height() / 2));
    EXPECT_TRUE(option->value());
    QTest::mouseClick(option->box(), Qt::LeftButton);
    EXPECT_FALSE(option->value());
}

} // namespace
} // namespace vantrel::ui::panel::test
