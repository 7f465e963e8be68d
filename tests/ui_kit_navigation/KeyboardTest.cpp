#include "NavigationTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/controls/Radio.h"
#include "ui/kit/navigation/OpenContainer.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/CommonPopupMenu.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/OptionsDialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace vantrel::ui::kit;
using vantrel::async::testing::resultOf;
using vantrel::test::FlatPage;
using vantrel::test::NavigatorWindow;

namespace {

// A key pressed and released where the keyboard is now, as a user does.
void typeKey(Qt::Key key)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the keyboard";
    QTest::keyClick(focus, key);
}

TEST(KeyboardTest, OpenContainerOpensWithEnterAndSpaceAndGetsTheKeyboardBack)
{
    NavigatorWindow window({500, 600});
    window.scope->setReducedMotion(true);
    auto *before = new QPushButton(QStringLiteral("Before"), window.home);
    before->setGeometry(20, 10, 120, 30);
    OpenContainer::Close closePage;
    std::vector<std::optional<int>> closedWith;
    auto *container = new OpenContainer(
        [](const OpenContainer::Open &) {
            auto *row = new QLabel(QStringLiteral("Profile row"));
            row->setAccessibleName(QStringLiteral("Profile row"));
            return row;
        },
        [&closePage](OpenContainer::Close close) {
            closePage = std::move(close);
            return new FlatPage(QStringLiteral("Opened"));
        },
        [&closedWith](
            std::optional<std::any> value) { closedWith.push_back(resultAs<int>(std::move(value))); },
        window.home);
    container->setGeometry(20, 60, 220, 48);
    ASSERT_TRUE(window.showActive());
    EXPECT_EQ(container->accessibleName(), QStringLiteral("Profile row"));

    before->setFocus(Qt::OtherFocusReason);
    typeKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), container) << "Tab reaches the row";
    vantrel::test::saveWidgetShot(window, QStringLiteral("open-container-keyboard-focus"));
    int value = 1;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        typeKey(key);
        ASSERT_EQ(window.navigator->routes().size(), 2) << "opened by key " << key;
        closePage(std::any(value));
        vantrel::test::finishAnimations(window);
        EXPECT_EQ(QApplication::focusWidget(), container) << "the keyboard is back on the row";
        ++value;
    }
    EXPECT_EQ(closedWith, (std::vector<std::optional<int>> {1, 2}));
}

TEST(KeyboardTest, OptionsDialogIsWalkedWithTheArrowsAndPickedWithEnter)
{
    NavigatorWindow window({600, 400});
    window.scope->setReducedMotion(true);
    auto *opener = new QPushButton(QStringLiteral("Mode"), window.home);
    opener->setGeometry(20, 20, 120, 30);
    QList<int> options;
    for (int i = 0; i < 30; ++i) {
        options.append(i * 10);
    }
    OptionsDialogView *view = nullptr;
    std::optional<QCoro::Task<std::optional<int>>> shown;
    QObject::connect(opener, &QPushButton::clicked, opener, [&] {
        const std::function<QString(const int &)> text
            = [](const int &v) { return QStringLiteral("Option %1").arg(v); };
        view = makeOptionsDialog<int>(QStringLiteral("Pick"), options, 20, text);
        shown.emplace(showCommonDialogAs<int>(window.navigator, view));
    });
    ASSERT_TRUE(window.showActive());
    opener->setFocus(Qt::TabFocusReason);
    typeKey(Qt::Key_Space);
    ASSERT_NE(view, nullptr) << "Space on the opener shows the dialog";
    const auto radioOf = [&view](int row) { return view->rows()[row]->findChild<Radio *>(); };

    struct Step {
        Qt::Key key;
        int focusedRow;
    };
    for (const Step step : {Step {Qt::Key_Down, 0}, Step {Qt::Key_Down, 1}, Step {Qt::Key_Down, 2},
             Step {Qt::Key_End, 29}, Step {Qt::Key_Down, 29}, Step {Qt::Key_Home, 0}, Step {Qt::Key_Up, 0},
             Step {Qt::Key_Right, 1}, Step {Qt::Key_Left, 0}, Step {Qt::Key_Down, 1}}) {
        typeKey(step.key);
        EXPECT_EQ(QApplication::focusWidget(), radioOf(step.focusedRow))
            << "after key " << step.key << " row " << step.focusedRow;
        if (step.focusedRow == 29) {
            EXPECT_GT(view->dialog()->scrollArea()->verticalScrollBar()->value(), 0)
                << "the list scrolls with the keyboard";
        }
    }
    EXPECT_FALSE(shown->isReady()) << "moving picks nothing";
    typeKey(Qt::Key_Return);
    ASSERT_TRUE(shown->isReady());
    EXPECT_EQ(resultOf(*shown), 10);
    EXPECT_EQ(QApplication::focusWidget(), opener) << "the keyboard goes back to the opener";
}

TEST(KeyboardTest, TwoLevelMenuIsWalkedWithTheArrowsAndFocusGoesBackEachTime)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    QString picked;
    const auto pick = [&picked](const QString &name) { return [&picked, name] { picked = name; }; };
    const QList<PopupMenuItemData> items {
        PopupMenuItemData {QStringLiteral("Edit"), pick(QStringLiteral("Edit"))},
        PopupMenuItemData {QStringLiteral("Move to"), {}, {}, false,
            {PopupMenuItemData {QStringLiteral("Group A"), pick(QStringLiteral("Group A"))},
                PopupMenuItemData {QStringLiteral("Group B")},
                PopupMenuItemData {QStringLiteral("Group C"), pick(QStringLiteral("Group C"))}}},
        PopupMenuItemData {QStringLiteral("Delete"), pick(QStringLiteral("Delete")), {}, true},
    };
    QPushButton *target = nullptr;
    auto *box = new CommonPopupBox(
        [&target](CommonPopupBox::Open open) {
            target = new QPushButton(QStringLiteral("More"));
            QObject::connect(target, &QPushButton::clicked, target, [open] { open({}); });
            return target;
        },
        [items] { return new CommonPopupMenu(items); }, window.home);
    box->setGeometry(QRect(QPoint(400, 100), QSize(40, 40)));
    ASSERT_TRUE(window.showActive());
    target->setFocus(Qt::TabFocusReason);
    typeKey(Qt::Key_Space);
    auto *route = dynamic_cast<OverlayRoute *>(window.navigator->top());
    ASSERT_NE(route, nullptr);
    PopupMenuItems *list = qobject_cast<CommonPopupMenu *>(route->content())->items();
    const QList<PopupMenuEntry *> entries = list->entries();

    for (const auto &[key, index] : std::vector<std::pair<Qt::Key, int>> {
             {Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_End, 2}, {Qt::Key_Home, 0}, {Qt::Key_Down, 1}}) {
        typeKey(key);
        EXPECT_EQ(QApplication::focusWidget(), entries[index]) << "after key " << key;
    }

    typeKey(Qt::Key_Right);
    ASSERT_TRUE(list->isSubMenuShown());
    ASSERT_NE(list->subMenu(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), list->subMenu()->entries()[0]) << "the first sub-entry has focus";
    typeKey(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), list->subMenu()->entries()[2]) << "a disabled entry is passed";
    QCoreApplication::processEvents();
    vantrel::test::saveWidgetShot(window, QStringLiteral("popup-submenu-keyboard"));
    for (const Qt::Key back : {Qt::Key_Left, Qt::Key_Escape}) {
        typeKey(back);
        EXPECT_FALSE(list->isSubMenuShown()) << "closed by key " << back;
        EXPECT_EQ(QApplication::focusWidget(), entries[1]) << "focus back on the entry that opened it";
        EXPECT_EQ(window.navigator->routes().size(), 2) << "the menu itself stays";
        typeKey(Qt::Key_Right);
        ASSERT_TRUE(list->isSubMenuShown());
    }
    typeKey(Qt::Key_End);
    typeKey(Qt::Key_Space);
    EXPECT_EQ(picked, QStringLiteral("Group C"));
    EXPECT_EQ(window.navigator->routes().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), target) << "the keyboard goes back to the menu button";

    // Escape on the main list closes the menu and gives focus back as well.
    typeKey(Qt::Key_Space);
    ASSERT_EQ(window.navigator->routes().size(), 2);
    typeKey(Qt::Key_Down);
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(window.navigator->routes().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), target);
    vantrel::test::finishAnimations(window);
}

} // namespace
