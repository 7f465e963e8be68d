#include "ControlTestSupport.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/controls/StateLayer.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace vantrel::ui::kit;
using vantrel::colour::Role;
using vantrel::test::ControlWindow;
using vantrel::test::pixelOf;

TEST(ButtonsTest, SpaceAndEnterPressAndDisabledButtonsIgnoreBoth)
{
    ControlWindow window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new Button(ButtonKind::filled, QStringLiteral("Submit"), &window);
    layout->addWidget(button);
    window.show();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(button, key);
    }
    EXPECT_EQ(clicked.size(), 3);

    button->setEnabled(false);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 3);
}

TEST(ButtonsTest, StateLayerShowsForHoverFocusAndPress)
{
    ControlWindow window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new Button(ButtonKind::text, QStringLiteral("Reset"), &window);
    layout->addWidget(button);
    ASSERT_TRUE(window.showActive());
    const QPoint corner(3, button->height() / 2);
    const QColor rest = pixelOf(*button, corner);

    vantrel::test::hover(button, true, corner);
    EXPECT_DOUBLE_EQ(button->stateLayer().layerOpacity(), 0.08);
    const QColor hovered = pixelOf(*button, corner);
    EXPECT_NE(hovered, rest);

    // A pointer press spreads the ripple over the hover layer; the release
    // lets it fade.
    QTest::mousePress(button, Qt::LeftButton, {}, corner);
    EXPECT_NE(pixelOf(*button, corner), hovered);
    QTest::mouseRelease(button, Qt::LeftButton, {}, corner);
    EXPECT_EQ(pixelOf(*button, corner), hovered);

    vantrel::test::hover(button, false);
    EXPECT_DOUBLE_EQ(button->stateLayer().layerOpacity(), 0.0);

    // A click leaves the focus without a ring; Tab focus shows it.
    EXPECT_FALSE(button->stateLayer().focusVisible());
    button->clearFocus();
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->stateLayer().focusVisible());
    EXPECT_DOUBLE_EQ(button->stateLayer().layerOpacity(), 0.10);
}

TEST(ButtonsTest, CompactThemesReachOnlyTheButtonsBelowThem)
{
    ControlWindow window;
    auto *layout = new QHBoxLayout(&window);
    auto *compactRow = new QWidget(&window);
    auto *compactLayout = new QHBoxLayout(compactRow);
    CommonMinFilledButtonTheme::apply(compactRow);
    CommonMinIconButtonTheme::apply(compactRow);
    auto *compactFilled = new Button(ButtonKind::filled, QStringLiteral("Select all"), compactRow);
    auto *compactOutlined = new Button(ButtonKind::outlined, QStringLiteral("Add"), compactRow);
    auto *compactIcon = new IconButton(
        IconButtonKind::outlined, QStringLiteral("delete"), QStringLiteral("Delete"), compactRow);
    compactLayout->addWidget(compactFilled);
    compactLayout->addWidget(compactOutlined);
    compactLayout->addWidget(compactIcon);
    auto *filled = new Button(ButtonKind::filled, QStringLiteral("Select all"), &window);
    auto *icon = new IconButton(
        IconButtonKind::outlined, QStringLiteral("delete"), QStringLiteral("Delete"), &window);
    layout->addWidget(compactRow);
    layout->addWidget(filled);
    layout->addWidget(icon);

    EXPECT_EQ(filled->sizeHint().height(), 40);
    EXPECT_EQ(compactFilled->sizeHint().height(), 32);
    EXPECT_DOUBLE_EQ(compactFilled->style().radius, 8);
    EXPECT_DOUBLE_EQ(compactFilled->style().padding, 8);
    EXPECT_EQ(compactFilled->sizeHint().width(), filled->sizeHint().width() - 2 * (24 - 8));
    EXPECT_EQ(compactOutlined->sizeHint().height(), 40) << "the filled theme leaves outlined buttons alone";

    EXPECT_EQ(icon->sizeHint(), QSize(40, 40));
    EXPECT_EQ(compactIcon->sizeHint(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(compactIcon->style().iconSize, 20);
    EXPECT_DOUBLE_EQ(compactIcon->style().radius, 8);
}

TEST(ButtonsTest, IconOnlyButtonsAnnounceTheirNameAndToggleState)
{
    ControlWindow window;
    auto *toggle = new IconButton(
        IconButtonKind::standard, QStringLiteral("push_pin"), QStringLiteral("Pin"), &window);
    toggle->setCheckable(true);
    auto *fab = new Fab(QStringLiteral("save"), QStringLiteral("Save"), FabSize::regular, &window);
    auto *extended = new ExtendedFab(QStringLiteral("add"), QStringLiteral("New profile"), &window);
    EXPECT_EQ(fab->sizeHint(), QSize(56, 56));
    EXPECT_EQ(extended->sizeHint().height(), 56);
    EXPECT_GT(extended->sizeHint().width(), 56);

    QAccessibleInterface *pin = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->role(), QAccessible::Button);
    EXPECT_EQ(pin->text(QAccessible::Name), QStringLiteral("Pin"));
    EXPECT_TRUE(pin->state().checkable);
    EXPECT_FALSE(pin->state().checked);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(pin->state().checked);
    EXPECT_EQ(toggle->style().selectedContent, window.scope->theme().color(Role::primary));

    QAccessibleInterface *extendedAccessible = QAccessible::queryAccessibleInterface(extended);
    EXPECT_EQ(extendedAccessible->text(QAccessible::Name), QStringLiteral("New profile"));
    QSignalSpy clicked(extended, &QAbstractButton::clicked);
    extendedAccessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.size(), 1);
}

TEST(ButtonsTest, ThemeChangeRepaintsTheSameButtonsInTheNewColours)
{
    ControlWindow window;
    auto *layout = new QHBoxLayout(&window);
    auto *filled = new Button(ButtonKind::filled, QStringLiteral("Submit"), &window);
    layout->addWidget(filled);
    window.show();
    const QPoint inside(filled->width() / 2, 3);
    EXPECT_EQ(pixelOf(*filled, inside), window.scope->theme().color(Role::primary));

    window.scope->setTheme(vantrel::test::controlTheme(ThemeMode::dark));
    EXPECT_EQ(filled->style().container, window.scope->theme().color(Role::primary));
    EXPECT_EQ(pixelOf(*filled, inside), window.scope->theme().color(Role::primary));

    // A larger text scale grows the button through its style.
    const QSize before = filled->sizeHint();
    window.scope->setTheme(
        buildClientTheme(vantrel::colour::makeScheme(0xFF4A90E2u, vantrel::colour::Variant::tonalSpot, true),
            ThemeMode::dark, 1.4));
    EXPECT_GT(filled->sizeHint().width(), before.width());
    EXPECT_GT(filled->sizeHint().height(), before.height());
}

TEST(ButtonsTest, ClientButtonsAreRoundedAndTheOutlinedOneTurnsPrimaryOnHover)
{
    ControlWindow window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new Button(ButtonKind::outlined, QStringLiteral("Import"), &window);
    layout->addWidget(button);
    ASSERT_TRUE(window.showActive());
    for (const ButtonKind kind :
        {ButtonKind::text, ButtonKind::filled, ButtonKind::tonal, ButtonKind::outlined}) {
        EXPECT_DOUBLE_EQ(buttonStyle(window.scope->theme(), kind).radius, 12);
    }
    // The left edge's middle: on the outline, away from the rounded corners.
    const QPoint edge(0, button->height() / 2);
    const QColor primary = window.scope->theme().color(Role::primary);
    EXPECT_NE(pixelOf(*button, edge), primary);
    vantrel::test::hover(button, true, QPoint(button->width() / 2, button->height() / 2));
    EXPECT_EQ(pixelOf(*button, edge).rgb(), primary.rgb());
    vantrel::test::hover(button, false);
    EXPECT_NE(pixelOf(*button, edge).rgb(), primary.rgb());
}

// A busy button's indicator is a child widget: it stands 16 square over the icon's place as
// soon as the button is busy, before any paint, and keeps that place when the button resizes.
TEST(ButtonsTest, ABusyButtonPlacesItsIndicatorOverTheIconWithoutAPaint)
{
    ControlWindow window;
    auto *button = new Button(ButtonKind::text, QStringLiteral("Update Node"), &window);
    button->setIconName(QStringLiteral("sync"));
    button->resize(button->sizeHint());
    button->setBusy(true);
    ASSERT_TRUE(button->isBusy());
    const QRect busy = button->busyIndicator()->geometry();
    EXPECT_EQ(busy.size(), QSize(16, 16));
    EXPECT_LE(std::abs(busy.center().y() - button->rect().center().y()), 1);
    EXPECT_GE(busy.left(), 0);
    EXPECT_LT(busy.center().x(), button->width() / 3) << "where the icon leads the label";

    // Wider than it needs: icon and label are centred together, the indicator with them.
    window.show();
    button->resize(button->sizeHint().width() + 100, button->height());
    const QRect wider = button->busyIndicator()->geometry();
    button->resize(button->sizeHint().width() + 200, button->height());
    EXPECT_EQ(button->busyIndicator()->geometry(), wider.translated(50, 0));
    button->setBusy(false);
    EXPECT_FALSE(button->isBusy());
}
