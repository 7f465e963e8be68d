/*
 * Checks the outlined text field alone and inside a form: when errors appear, what Enter does,
 * password hiding, the label, the character limit and growth for long errors. Typing goes to the
 * field's inner editor, while the results are read from the field around it. Tests that depend on
 * focus first wait for their window to become active.
 */
#include "ControlTestSupport.h"

#include "support/WidgetShot.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel::ui::kit;
using vantrel::test::ControlWindow;

namespace {

// An empty optional means the text is valid. The text is trimmed first, so a field holding just
// spaces counts as empty, while "7" passes.
std::optional<QString> notEmpty(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("Value cannot be empty");
    }
    return std::nullopt;
}

// Two fields with the same validator in one form, so a test can move focus between them. The
// window owns the fields and is declared before the form, so the form is destroyed first, while
// its fields still exist.
struct FormFixture {
    explicit FormFixture(ValidationMode mode)
        : form(mode)
    {
        auto *layout = new QVBoxLayout(&window);
        // The loop variable is a reference to the pointer, so each assignment lands in the array
        // itself.
        for (OutlinedTextField *&field : fields) {
            field = new OutlinedTextField(QStringLiteral("Port"), &window);
            field->setValidator(notEmpty);
            layout->addWidget(field);
            form.addField(field);
        }
    }

    ControlWindow window;
    Form form;
    std::array<OutlinedTextField *, 2> fields {};
};

} // namespace

// Runs one block per mode, each with a fresh fixture. The fields start out empty and therefore
// invalid, yet each mode has its own moment for showing that.
TEST(TextFieldTest, EachValidationModeShowsTheErrorAtItsOwnMoment)
{
    {
        FormFixture onInteraction(ValidationMode::onInteraction);
        ASSERT_TRUE(onInteraction.window.showActive());
        OutlinedTextField *field = onInteraction.fields[0];
        field->setFocus();
        // Focus and leaving an untouched field show nothing.
        onInteraction.fields[1]->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(field->errorText().has_value());
        field->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("7"));
        EXPECT_FALSE(field->errorText().has_value());
        // Deleting the "7" leaves the field empty after an edit, which in this mode shows the
        // error at once, without leaving the field.
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
        EXPECT_EQ(field->errorText(), QStringLiteral("Value cannot be empty"));
        QTest::keyClicks(field->editor(), QStringLiteral("8"));
        EXPECT_FALSE(field->errorText().has_value());
    }
    {
        FormFixture onFocusLoss(ValidationMode::onFocusLoss);
        ASSERT_TRUE(onFocusLoss.window.showActive());
        OutlinedTextField *field = onFocusLoss.fields[0];
        field->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("7"));
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
        EXPECT_FALSE(field->errorText().has_value()) << "no error while the user is still in the field";
        onFocusLoss.fields[1]->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(field->errorText(), QStringLiteral("Value cannot be empty"));
    }
    {
        // The first field gets valid text, while the second is typed in, emptied and left. That
        // would show an error in the two modes above, but here it must wait for validate().
        FormFixture onSubmit(ValidationMode::onSubmit);
        ASSERT_TRUE(onSubmit.window.showActive());
        onSubmit.fields[0]->setText(QStringLiteral("7890"));
        onSubmit.fields[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(onSubmit.fields[1]->editor(), QStringLiteral("x"));
        QTest::keyClick(onSubmit.fields[1]->editor(), Qt::Key_Backspace);
        onSubmit.fields[0]->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(onSubmit.fields[1]->errorText().has_value());
        // The form fails because of the second field alone; the valid one must stay without an
        // error.
        EXPECT_FALSE(onSubmit.form.validate());
        EXPECT_FALSE(onSubmit.fields[0]->errorText().has_value());
        EXPECT_TRUE(onSubmit.fields[1]->errorText().has_value());
    }
}

// Submits twice: first with both fields empty, then with both filled. Return is pressed in the
// second field and the keypad's Enter in the first, so both keys and both fields are covered.
TEST(TextFieldTest, EnterInAnyFieldRunsTheSubmitAction)
{
    FormFixture fixture(ValidationMode::onInteraction);
    ASSERT_TRUE(fixture.window.showActive());
    int submits = 0;
    // Starts as true so that the false expected after the first submit can only come from the
    // callback.
    bool lastValid = true;
    fixture.form.setOnSubmit([&] {
        ++submits;
        lastValid = fixture.form.validate();
    });
    fixture.fields[1]->setFocus();
    QTest::keyClick(fixture.fields[1]->editor(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_FALSE(lastValid);
    EXPECT_TRUE(fixture.fields[0]->errorText().has_value())
        << "a submit shows the errors of untouched fields";

    fixture.fields[0]->setText(QStringLiteral("7890"));
    fixture.fields[1]->setText(QStringLiteral("7891"));
    QTest::keyClick(fixture.fields[0]->editor(), Qt::Key_Enter);
    EXPECT_EQ(submits, 2);
    EXPECT_TRUE(lastValid);
    EXPECT_FALSE(fixture.fields[0]->errorText().has_value());
}

// Goes from hidden to shown with the mouse and back to hidden with Space, checking the displayed
// text and the button's name along the way.
TEST(TextFieldTest, PasswordFieldHidesAndShowsItsText)
{
    ControlWindow window;
    auto *layout = new QVBoxLayout(&window);
    auto *password = new OutlinedTextField(QStringLiteral("Password"), &window);
    password->setPassword(true);
    layout->addWidget(password);
    window.show();
    password->setText(QStringLiteral("s3cret"));
    EXPECT_TRUE(password->isTextHidden());
    // The password has 6 characters, so the display must be 6 copies of one character. Taking that
    // character from the display keeps the test free of the mask sign the style uses.
    EXPECT_EQ(password->editor()->displayText(), QString(6, password->editor()->displayText().at(0)));
    EXPECT_NE(password->editor()->displayText(), QStringLiteral("s3cret"));
    ASSERT_NE(password->visibilityButton(), nullptr);
    EXPECT_EQ(password->visibilityButton()->accessibleName(), QStringLiteral("Show password"));
    EXPECT_TRUE(password->visibilityButton()->geometry().intersects(password->rect()));

    QTest::mouseClick(password->visibilityButton(), Qt::LeftButton);
    EXPECT_FALSE(password->isTextHidden());
    EXPECT_EQ(password->editor()->displayText(), QStringLiteral("s3cret"));
    EXPECT_EQ(password->visibilityButton()->accessibleName(), QStringLiteral("Hide password"));
    // The editor must end before the button starts, or long text would run beneath it.
    EXPECT_FALSE(password->editor()->geometry().intersects(password->visibilityButton()->geometry()));

    QTest::keyClick(password->visibilityButton(), Qt::Key_Space);
    EXPECT_TRUE(password->isTextHidden());
    // Hiding changes what is displayed; the stored text stays as it was.
    EXPECT_EQ(password->text(), QStringLiteral("s3cret"));
}

TEST(TextFieldTest, LabelRestsInAnEmptyFieldAndFloatsOverText)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *filled = new OutlinedTextField(QStringLiteral("Password"), &window);
    filled->setText(QStringLiteral("hunter22"));
    auto *empty = new OutlinedTextField(QStringLiteral("E-mail"), &window);
    layout->addWidget(filled);
    layout->addWidget(empty);
    // No reduced motion here: a field filled before it is shown must not
    // paint its label over the text while a float animation catches up.
    window.show();
    // 1.0 is the floating label and 0.0 the resting one. Both are read right after show(), before
    // an animation could have run.
    EXPECT_DOUBLE_EQ(filled->labelPosition(), 1.0);
    EXPECT_DOUBLE_EQ(empty->labelPosition(), 0.0);
}

TEST(TextFieldTest, CharacterLimitStopsTypingAndLabelNamesTheEditor)
{
    ControlWindow window;
    auto *field = new OutlinedTextField(QStringLiteral("Code"), &window);
    // With a limit of 4, typing "123456" keeps "1234" and drops the last two characters.
    field->setMaxLength(4);
    QTest::keyClicks(field->editor(), QStringLiteral("123456"));
    EXPECT_EQ(field->text(), QStringLiteral("1234"));
    EXPECT_TRUE(field->isEdited());
    EXPECT_EQ(field->editor()->accessibleName(), QStringLiteral("Code"));
    // Through the proxy, giving focus to the field puts it in the editor.
    EXPECT_EQ(field->focusProxy(), field->editor());
}

// Takes one field through a short error, a wrapped one, a wider window and no error, comparing its
// height each time with the height before any error.
TEST(TextFieldTest, LongErrorWrapsAndTheFieldGrowsToHoldIt)
{
    ControlWindow window;
    window.resize(220, 400);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *field = new OutlinedTextField(QStringLiteral("Mixed Port"), &window);
    auto *below = new OutlinedTextField(QStringLiteral("Port"), &window);
    layout->addWidget(field);
    layout->addWidget(below);
    layout->addStretch(1);
    QString error = QStringLiteral("Port cannot be empty");
    // The validator rejects whatever text it gets and reads the message by reference, so assigning
    // a new message is enough to change the next error.
    field->setValidator([&error](const QString &) { return std::optional<QString>(error); });
    ASSERT_TRUE(window.showActive());
    const int oneLine = field->height();

    // A short error keeps the single-line look: the line under the field is
    // always there.
    field->validate();
    // Lets pending layout work run first; otherwise the old height could be read before a wrong
    // change took effect.
    QCoreApplication::processEvents();
    EXPECT_EQ(field->height(), oneLine);

    error = QStringLiteral("Mixed Port must be between 1024 and 49151");
    field->setText(QStringLiteral("80"));
    field->validate();
    // The layout reacts to the new height through the event loop, so the test polls for up to a
    // second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->height() > oneLine; }, 1000));
    const double lineHeight = field->style().supportingText.lineHeight;
    // The wrapped error needs at least one more line. The 1 pixel taken off allows for rounding of
    // a fractional line height.
    EXPECT_GE(field->height(), oneLine + static_cast<int>(lineHeight) - 1);
    EXPECT_EQ(field->height(), field->heightForWidth(field->width()));
    // bottom() is the field's last row, so the next field may start one row below it at the
    // earliest; the layout's spacing is 0.
    EXPECT_GE(below->y(), field->geometry().bottom() + 1) << "the next field moves down, not under the error";

    // The last line is painted inside the field: error-coloured pixels in
    // the bottom line band.
    const QImage image = field->grab().toImage();
    const QColor red = field->style().errorColor;
    bool painted = false;
    for (int y = field->height() - static_cast<int>(lineHeight); y < field->height() && !painted; ++y) {
        for (int x = 0; x < image.width() && !painted; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Adds up the differences of the three colour channels and accepts a sum below 60,
            // since the smoothed edges of letters are rarely the exact colour. Being off by 15 in
            // each channel gives 45 and matches; off by 20 gives 60 and does not.
            painted = std::abs(pixel.red() - red.red()) + std::abs(pixel.green() - red.green())
                    + std::abs(pixel.blue() - red.blue())
                < 60;
        }
    }
    EXPECT_TRUE(painted);
    vantrel::test::saveWidgetShot(window, QStringLiteral("text-field-wrapped-error"));

    // Wide enough again, or without the error, it shrinks back.
    window.resize(900, 400);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->height() == oneLine; }, 1000));
    // Back to the narrow width, so that the height now depends on the error being gone and not on
    // the room for it.
    window.resize(220, 400);
    error.clear();
    // Without a validator the following validate() has nothing to report, so the old error goes
    // away.
    field->setValidator({});
    field->validate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->height() == oneLine; }, 1000));
}
