// The management screens as a user reaches them: from the dashboard's
// options button through the drawer's cards by keyboard, and the script
// editor's URL import over the client's own HTTP helper.
#include "DashboardFixture.h"

#include "ui/dashboard/DashboardEndDrawer.h"
#include "ui/editor/EditorPage.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/landing/LandingProxyView.h"
#include "ui/rules/AddedRulesView.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageArea.h"

#include <QApplication>
#include <QTest>

namespace vantrel::ui::dashboard::test {
namespace {

// The screen of this type that is the route shown on top, or null.
template <typename Screen> Screen *screenOnTop(QWidget &window)
{
    for (Screen *screen : window.findChildren<Screen *>()) {
        kit::Route *route = kit::Route::of(screen);
        if (screen->isVisible() && route != nullptr && route->isCurrent()) {
            return screen;
        }
    }
    return nullptr;
}

class ReachTest : public DashboardTest {
protected:
    // Opens the drawer from the options button with the keyboard.
    DashboardEndDrawer *openDrawerByKeyboard()
    {
        QAbstractButton *options = view()->findChild<QAbstractButton *>(QStringLiteral("optionsButton"));
        EXPECT_NE(options, nullptr);
        if (options == nullptr) {
            return nullptr;
        }
        shell->window().activateWindow();
        options->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), options);
        QTest::keyClick(options, Qt::Key_Space);
        EXPECT_TRUE(until([&] { return view()->drawer() != nullptr && view()->drawer()->isVisible(); }));
        return view()->drawer();
    }

    // Tabs from the focus until this card has it; false when it never does.
    bool tabTo(FeatureCard *card)
    {
        for (int step = 0; step < 30 && QApplication::focusWidget() != card; ++step) {
            QWidget *focus = QApplication::focusWidget();
            if (focus == nullptr) {
                return false;
            }
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return QApplication::focusWidget() == card;
    }

    // Tabs to the card, presses Enter and waits for its screen on top; closes
    // it with the window's back key and waits until the drawer shows again.
    template <typename Screen> bool opensByKeyboard(DashboardEndDrawer *drawer, const QString &cardName)
    {
        FeatureCard *card = drawer->card(cardName);
        if (card == nullptr || !tabTo(card)) {
            ADD_FAILURE() << "Tab never reached " << cardName.toStdString();
            return false;
        }
        QTest::keyClick(card, Qt::Key_Return);
        if (!until([&] { return screenOnTop<Screen>(shell->window()) != nullptr; })) {
            ADD_FAILURE() << cardName.toStdString() << " opened nothing";
            return false;
        }
        QTest::keyClick(&shell->window(), Qt::Key_Left, Qt::AltModifier);
        return until([&] {
            kit::Route *route = kit::Route::of(drawer);
            return screenOnTop<Screen>(shell->window()) == nullptr && route != nullptr && route->isCurrent();
        });
    }
};

TEST_F(ReachTest, RebuildingThePageLeavesTheWindowActiveAndTheFocusInPlace)
{
    // Each visit builds the page afresh; none of its parts may open as a
    // window of its own, which would take the activation and the keyboard.
    shell->window().activateWindow();
    ASSERT_TRUE(until([&] { return QApplication::activeWindow() == &shell->window(); }));
    for (const model::PageLabel page : {model::PageLabel::profiles, model::PageLabel::dashboard}) {
        app.controller->toPage(page);
        ASSERT_TRUE(until([&] { return shell->homePage().pageArea()->current() == page; }));
        EXPECT_EQ(QApplication::activeWindow(), &shell->window());
    }
    ASSERT_TRUE(until([&] { return view() != nullptr && view()->isVisible(); }));
    for (QWidget *top : QApplication::topLevelWidgets()) {
        EXPECT_TRUE(top == &shell->window() || !top->isVisible()) << top->metaObject()->className();
    }
    view()->statusChip()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), view()->statusChip());
}

TEST_F(ReachTest, DrawerCardsOpenRulesScriptsAndLandingProxiesByKeyboard)
{
    DashboardEndDrawer *drawer = openDrawerByKeyboard();
    ASSERT_NE(drawer, nullptr);
    EXPECT_TRUE(opensByKeyboard<rules::AddedRulesView>(drawer, QStringLiteral("addedRulesCard")));
    drawer->card(QStringLiteral("addedRulesCard"))->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(opensByKeyboard<editor::ScriptsView>(drawer, QStringLiteral("scriptsCard")));
    drawer->card(QStringLiteral("addedRulesCard"))->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(opensByKeyboard<landing::LandingProxyView>(drawer, QStringLiteral("landingCard")));
}

TEST_F(ReachTest, ScriptEditorImportsAUrlOverTheClientsHttpHelper)
{
    shellFacilities.request = app.request.get();
    DashboardEndDrawer *drawer = openDrawer();
    ASSERT_NE(drawer, nullptr);
    QTest::mouseClick(drawer->card(QStringLiteral("scriptsCard")), Qt::LeftButton);
    editor::ScriptsView *scripts = nullptr;
    ASSERT_TRUE(until([&] {
        scripts = screenOnTop<editor::ScriptsView>(shell->window());
        return scripts != nullptr;
    }));
    QTest::mouseClick(scripts->mainButton(), Qt::LeftButton);
    editor::EditorPage *page = nullptr;
    ASSERT_TRUE(until([&] {
        page = screenOnTop<editor::EditorPage>(shell->window());
        return page != nullptr;
    }));

    const QByteArray body
        = QStringLiteral("const main = (config) => {\n  // 远程\n  return config;\n}\n").toUtf8();
    app.server.setAnswer(vantrel::test::FakeAnswer::text(body));
    auto importing = page->handleImportFormUrl();
    kit::InputDialog *dialog = nullptr;
    ASSERT_TRUE(until([&] {
        dialog = screenOnTop<kit::InputDialog>(shell->window());
        return dialog != nullptr;
    }));
    dialog->field()->setText(app.server.url(QStringLiteral("/script.js")));
    dialog->submit();
    ASSERT_TRUE(until([&] { return importing.isReady(); }));
    EXPECT_EQ(page->text(), QString::fromUtf8(body));
    EXPECT_EQ(app.server.requests(), 1);
}

} // namespace
} // namespace vantrel::ui::dashboard::test
