#include "NavigationTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/CommonPopupMenu.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/kit/overlay/Sheets.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPushButton>

using namespace vantrel::ui::kit;
using vantrel::test::finishAnimations;
using vantrel::test::NavigatorWindow;

namespace {

// A page with something to see behind the overlays: rows of text on the
// theme's surface.
class BusyPage final : public QWidget {
public:
    BusyPage()
    {
        auto *layout = new QVBoxLayout(this);
        for (int i = 0; i < 14; ++i) {
            auto *label = new QLabel(
                QStringLiteral("Proxy group %1 · 42 ms · selected node %2").arg(i).arg(i * 7), this);
            layout->addWidget(label);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), themeOf(this).color(vantrel::colour::Role::surface));
    }
};

QString modeName(ThemeMode mode)
{
    return mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
}

class OverlayShotsTest : public ::testing::TestWithParam<ThemeMode> {
protected:
    void SetUp() override
    {
        window = std::make_unique<NavigatorWindow>(QSize(900, 600), GetParam(), new BusyPage);
        window->scope->setReducedMotion(true);
        // The plain labels of this page and of the sheets' bodies read the
        // window's palette.
        QPalette palette = window->palette();
        palette.setColor(
            QPalette::WindowText, window->scope->theme().color(vantrel::colour::Role::onSurface));
        window->setPalette(palette);
        window->show();
        QCoreApplication::processEvents();
    }

    void shot(const QString &name)
    {
        finishAnimations(*window);
        QCoreApplication::processEvents();
        const QString path
            = vantrel::test::saveWidgetShot(*window, name + QLatin1Char('-') + modeName(GetParam()));
        EXPECT_FALSE(path.isEmpty());
    }

    void closeAll()
    {
        while (window->navigator->pop()) { }
        finishAnimations(*window);
    }

    std::unique_ptr<NavigatorWindow> window;
};

TEST_P(OverlayShotsTest, SheetsDialogsAndMenus)
{
    auto side = showSheet(window->home, [](SheetType type) {
        auto *body = new QLabel(QStringLiteral("Sort by delay, then by name."));
        body->setContentsMargins(16, 8, 16, 8);
        body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        return new AdaptiveSheetScaffold(type, body, QStringLiteral("Proxy settings"));
    });
    shot(QStringLiteral("overlay-side-sheet"));
    closeAll();

    window->setWidth(480);
    auto bottom = showSheet(window->home, [](SheetType type) {
        auto *body = new QLabel(QStringLiteral("Sort by delay, then by name."));
        body->setContentsMargins(16, 8, 16, 24);
        return new AdaptiveSheetScaffold(type, body, QStringLiteral("Proxy settings"));
    });
    shot(QStringLiteral("overlay-bottom-sheet"));
    closeAll();
    window->setWidth(900);

    auto message = showMessage(window->navigator,
        {QStringLiteral("The profile could not be updated: the server answered 403."), {}, {}, {}, true});
    shot(QStringLiteral("overlay-message"));
    closeAll();

    const std::function<QString(const QString &)> same = [](const QString &s) { return s; };
    auto options = showCommonDialog(window->navigator,
        makeOptionsDialog<QString>(QStringLiteral("Mode"),
            {QStringLiteral("Rule"), QStringLiteral("Global"), QStringLiteral("Direct")},
            QStringLiteral("Global"), same));
    shot(QStringLiteral("overlay-options"));
    closeAll();

    InputDialogProps props;
    props.title = QStringLiteral("Mixed port");
    props.value = QStringLiteral("7891");
    props.labelText = QStringLiteral("Port");
    props.resetValue = QStringLiteral("7890");
    auto input = showCommonInputDialog(window->navigator, new InputDialog(props));
    shot(QStringLiteral("overlay-input"));
    closeAll();

    auto *box = new CommonPopupBox(
        [](CommonPopupBox::Open open) {
            auto *button = new QPushButton(QStringLiteral("⋮"));
            QObject::connect(button, &QPushButton::clicked, button, [open] { open({}); });
            return button;
        },
        [] {
            return new CommonPopupMenu({PopupMenuItemData(
                                            QStringLiteral("Edit"), [] {}, QStringLiteral("edit")),
                PopupMenuItemData(QStringLiteral("Sort"), {}, QStringLiteral("sort"), false,
                    {PopupMenuItemData(QStringLiteral("By delay"), [] {}),
                        PopupMenuItemData(QStringLiteral("By name"), [] {})}),
                PopupMenuItemData(QStringLiteral("Disabled entry")),
                PopupMenuItemData(
                    QStringLiteral("Delete"), [] {}, QStringLiteral("delete"), true)});
        },
        window->home);
    box->setGeometry(840, 20, 40, 40);
    box->show();
    QTest::mouseClick(box->target(), Qt::LeftButton);
    shot(QStringLiteral("overlay-menu"));
    auto *route = dynamic_cast<OverlayRoute *>(window->navigator->top());
    ASSERT_NE(route, nullptr);
    auto *menu = qobject_cast<CommonPopupMenu *>(route->content());
    QTest::mouseClick(menu->items()->entries()[1], Qt::LeftButton);
    finishAnimations(*window);
    shot(QStringLiteral("overlay-submenu"));
    closeAll();
}

INSTANTIATE_TEST_SUITE_P(Modes, OverlayShotsTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    [](const auto &row) { return modeName(row.param).toStdString(); });

} // namespace
