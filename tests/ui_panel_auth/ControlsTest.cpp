#include "PanelUiSupport.h"
#include "support/WidgetShot.h"

#include "async/VirtualClock.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/AuthEmailSuffixSelector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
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

// The registration's domain picker in a window with its navigator, as the sign-in frame has it.
class SuffixPicker : public ::testing::Test {
protected:
    SuffixPicker()
    {
        window.resize(420, 640);
        home = new QWidget;
        auto *row = new QHBoxLayout(home);
        row->setContentsMargins(16, 16, 16, 16);
        field = new QLineEdit(home);
        row->addWidget(field, 1);
        picker = new AuthEmailSuffixSelector(home);
        row->addWidget(picker, 0, Qt::AlignTop);
        navigator = new kit::Navigator(home, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
    }

    template <typename T> T *shown(const QString &name) const
    {
        for (T *each : window.findChildren<T *>(name)) {
            if (each->isVisible()) {
                return each;
            }
        }
        return nullptr;
    }

    QList<AuthEmailSuffixRow *> rows() const { return window.findChildren<AuthEmailSuffixRow *>(); }

    PanelWindow window;
    QWidget *home;
    QLineEdit *field;
    AuthEmailSuffixSelector *picker;
    kit::Navigator *navigator;
};

TEST_F(SuffixPicker, AnEmptyListCannotOpenAndItemsFollowTheSelection)
{
    ASSERT_TRUE(window.showActive());
    EXPECT_FALSE(picker->isEnabled());
    picker->openMenu();
    EXPECT_FALSE(navigator->canPop()) << "nothing opens without domains";

    picker->setSuffixes({QStringLiteral("a.test"), QStringLiteral("b.test")}, QStringLiteral("b.test"));
    const int builds = picker->itemBuilds();
    picker->setSuffixes({QStringLiteral("a.test"), QStringLiteral("b.test")}, QStringLiteral("b.test"));
    EXPECT_EQ(picker->itemBuilds(), builds) << "an equal list keeps the items";
    picker->setSuffixes({QStringLiteral("a.test"), QStringLiteral("b.test")}, QStringLiteral("a.test"));
    EXPECT_EQ(picker->itemBuilds(), builds + 1);
    EXPECT_EQ(picker->menuItems(),
        (QList<SuffixMenuItem> {{QStringLiteral("a.test"), true}, {QStringLiteral("b.test"), false}}));
    picker->setSuffixes({QStringLiteral("a.test")}, QStringLiteral("elsewhere.test"));
    EXPECT_FALSE(picker->menuItems().front().selected) << "a domain off the list marks no row";

    // The picker keeps to its share of the row.
    picker->followRowWidth(home, 0.45);
    window.resize(400, 640);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return picker->maximumWidth() == static_cast<int>(home->width() * 0.45); }, 2000));
}

TEST_F(SuffixPicker, TheMenuOpensBelowWithTheCheckAfterTheChosenDomain)
{
    ASSERT_TRUE(window.showActive());
    picker->setSuffixes(
        {QStringLiteral("a.test"), QStringLiteral("b.test"), QStringLiteral("a-long-name.test")},
        QStringLiteral("b.test"));
    QSignalSpy chosen(picker, &AuthEmailSuffixSelector::suffixSelected);
    QTest::mouseClick(picker, Qt::LeftButton);
    auto *route = qobject_cast<AuthEmailSuffixMenuRoute *>(navigator->top());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->enterDuration(), std::chrono::milliseconds(120));
    EXPECT_EQ(route->exitDuration(), std::chrono::milliseconds(90));
    auto *menu = shown<QWidget>(QStringLiteral("authEmailSuffixMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->width(), AuthEmailSuffixSelector::kMenuMinWidth);
    EXPECT_LE(menu->width(), AuthEmailSuffixSelector::kMenuMaxWidth);
    const QPoint below
        = picker->mapTo(&window, QPoint(0, picker->height() + AuthEmailSuffixSelector::kMenuGap));
    EXPECT_EQ(menu->mapTo(&window, QPoint(0, 0)).y(), below.y()) << "8 below the label";
    ASSERT_EQ(rows().size(), 3);
    for (const AuthEmailSuffixRow *row : rows()) {
        EXPECT_EQ(row->height(), AuthEmailSuffixRow::kHeight);
        if (row->item().suffix == QStringLiteral("b.test")) {
            // The mark follows the text: the row's free width lies between them.
            const QFont font = kit::themeOf(row).text[kit::TextRole::bodyLarge].font();
            const double textEnd = 16 + QFontMetricsF(font).horizontalAdvance(row->text());
            EXPECT_EQ(row->checkBox().width(), 18);
            EXPECT_EQ(row->checkBox().right(), row->width() - 16);
            EXPECT_GT(row->checkBox().left(), textEnd);
        } else {
            EXPECT_TRUE(row->checkBox().isEmpty());
        }
    }
    vantrel::test::saveWidgetShot(window, QStringLiteral("panel-email-suffix-menu-light"));

    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !navigator->canPop(); }, 2000));
    EXPECT_TRUE(chosen.isEmpty()) << "a dismissed menu chooses nothing";

    picker->openMenu();
    for (AuthEmailSuffixRow *row : rows()) {
        if (row->isVisible() && row->item().suffix == QStringLiteral("a-long-name.test")) {
            row->click();
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return chosen.size() == 1; }, 2000));
    EXPECT_EQ(chosen.front().front().toString(), QStringLiteral("a-long-name.test"));
}

TEST_F(SuffixPicker, TheCompactSheetHasAHandleAndHighlightsTheChosenRow)
{
    ASSERT_TRUE(window.showActive());
    QStringList many;
    for (int n = 0; n < 14; ++n) {
        many.append(QStringLiteral("domain-%1.test").arg(n));
    }
    picker->setSuffixes(many, QStringLiteral("domain-1.test"));
    picker->setCompact(true);
    QSignalSpy chosen(picker, &AuthEmailSuffixSelector::suffixSelected);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    picker->click();
    EXPECT_FALSE(field->hasFocus()) << "the keyboard goes before the sheet opens";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown<QWidget>(QStringLiteral("authEmailSuffixSheet")) != nullptr; }, 2000));
    EXPECT_NE(shown<QWidget>(QStringLiteral("authEmailSuffixSheetHandle")), nullptr);
    auto *list = shown<QWidget>(QStringLiteral("authEmailSuffixSheetList"));
    ASSERT_NE(list, nullptr);
    EXPECT_LE(
        list->height(), static_cast<int>(navigator->height() * AuthEmailSuffixSelector::kSheetListShare));
    AuthEmailSuffixRow *selected = nullptr;
    for (AuthEmailSuffixRow *row : rows()) {
        EXPECT_EQ(row->isChecked(), row->item().suffix == QStringLiteral("domain-1.test"));
        if (row->isChecked()) {
            selected = row;
        }
    }
    ASSERT_NE(selected, nullptr);
    // The chosen row is filled: its middle differs from a plain row's.
    const QImage picture = list->grab().toImage();
    const auto middleOf = [&](const AuthEmailSuffixRow *row) {
        return picture.pixel(selected->mapTo(list, QPoint(4, 4)).x(), row->mapTo(list, QPoint(4, 4)).y());
    };
    EXPECT_NE(middleOf(selected), middleOf(rows().front()));
    for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        window.fill(mode);
        QCoreApplication::processEvents();
        vantrel::test::saveWidgetShot(window,
            QStringLiteral("panel-email-suffix-sheet-")
                + (mode == kit::ThemeMode::dark ? u"dark" : u"light"));
    }

    navigator->pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !navigator->canPop(); }, 2000));
    EXPECT_TRUE(chosen.isEmpty()) << "a sheet closed without a choice chooses nothing";
}

} // namespace
} // namespace vantrel::ui::panel::test
