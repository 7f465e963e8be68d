/*
 * Checks how the switch, the radio group and the check box change value, and what they report when
 * they do. Each test builds its controls in its own window, sends key or mouse events straight to
 * them, and compares the recorded signals with the state the control shows afterwards. The signal
 * counts build up through a test, so the steps depend on their order.
 */
#include "ControlTestSupport.h"

#include "ui/kit/controls/CommonCheckBox.h"
#include "ui/kit/controls/Radio.h"
#include "ui/kit/controls/StateLayer.h"
#include "ui/kit/controls/Switch.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel::ui::kit;
using vantrel::test::ControlWindow;

// Turns the switch on with Space and off with Return, then on from code, and finally tries a key
// press while it is disabled.
TEST(SelectionTest, SpaceTogglesASwitchAndReportsTheNewValue)
{
    ControlWindow window;
    auto *toggle = new Switch(QStringLiteral("Allow LAN"), &window);
    QSignalSpy toggled(toggle, &QAbstractButton::toggled);
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    // Read straight after the key press with no event loop in between, so the handle has to be at
    // its end position already.
    EXPECT_DOUBLE_EQ(toggle->handlePosition(), 1.0);
    QTest::keyClick(toggle, Qt::Key_Return);
    ASSERT_EQ(toggled.size(), 2);
    EXPECT_FALSE(toggled.at(1).at(0).toBool());

    // Set from code, the handle moves without a report of a press.
    QSignalSpy clicked(toggle, &QAbstractButton::clicked);
    // The switch is off at this point, so this is a real change of value; the click spy must still
    // stay empty.
    toggle->setChecked(true);
    EXPECT_DOUBLE_EQ(toggle->handlePosition(), 1.0);
    EXPECT_EQ(clicked.size(), 0);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(toggle);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Allow LAN"));
    EXPECT_TRUE(accessible->state().checked);

    toggle->setEnabled(false);
    QTest::keyClick(toggle, Qt::Key_Space);
    // The switch was left on, so a key press that got through while it is disabled would show up
    // here as off.
    EXPECT_TRUE(toggle->isChecked());
}

TEST(SelectionTest, RadioGroupSelectsOneValueAndAToggleableGroupClears)
{
    ControlWindow window;
    auto *layout = new QHBoxLayout(&window);
    RadioGroup group;
    // The value is set before the group has a radio, so adding the matching radio later has to
    // mark it as chosen.
    group.setValue(QStringLiteral("rule"));
    QList<Radio *> radios;
    for (const QString &mode : {QStringLiteral("rule"), QStringLiteral("global"), QStringLiteral("direct")}) {
        auto *radio = new Radio(mode, mode, &window);
        layout->addWidget(radio);
        group.addRadio(radio);
        radios.append(radio);
    }
    window.show();
    EXPECT_TRUE(radios[0]->isChecked());
    QSignalSpy changed(&group, &RadioGroup::valueChanged);

    QTest::mouseClick(radios[2], Qt::LeftButton);
    // One press moves the choice from "rule" to "direct" and must be reported once, not once for
    // the radio switched off and again for the one switched on.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("direct"));
    EXPECT_FALSE(radios[0]->isChecked());
    EXPECT_TRUE(radios[2]->isChecked());

    // Pressing the chosen radio again keeps it chosen and still reports it.
    QTest::keyClick(radios[2], Qt::Key_Space);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_TRUE(radios[2]->isChecked());

    // From here on, pressing the chosen radio clears the choice. "direct" is still chosen, so the
    // next Space leaves the group without a value.
    group.setToggleable(true);
    QTest::keyClick(radios[2], Qt::Key_Space);
    ASSERT_EQ(changed.size(), 3);
    // No choice is reported as an invalid QVariant, which differs from an empty string.
    EXPECT_FALSE(changed.at(2).at(0).isValid());
    for (Radio *radio : radios) {
        EXPECT_FALSE(radio->isChecked());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(radios[1])->role(), QAccessible::RadioButton);
}

// An empty optional stands for the mixed state. One press leads from mixed to true and the next to
// false, so a press does not bring the mixed state back here.
TEST(SelectionTest, CheckBoxFromMixedGoesToTicked)
{
    ControlWindow window;
    auto *box = new CommonCheckBox(QStringLiteral("Select"), &window);
    box->setValue(std::nullopt);
    // Created after the mixed value is set, so the count covers the key presses alone.
    QSignalSpy changed(box, &CommonCheckBox::valueChanged);
    QTest::keyClick(box, Qt::Key_Space);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_EQ(box->value(), std::optional<bool>(true));
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(box->value(), std::optional<bool>(false));
}
