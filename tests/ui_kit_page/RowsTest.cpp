#include "PageTestSupport.h"
#include "support/WidgetShot.h"
#include "ui/kit/controls/Divider.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ListHeader.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/lists/SelectableRows.h"
#include "ui/kit/navigation/OpenContainer.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/kit/overlay/OverlayRoute.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

using namespace vantrel;
using namespace vantrel::ui::kit;
using test::finishAnimations;
using test::NavigatorWindow;

namespace {

// A window with a navigator whose home page holds one row.
struct RowWindow {
    explicit RowWindow(int width, ListItemProps props)
        : window(QSize(width, 500))
    {
        window.scope->setReducedMotion(true);
        item = new ListItem(std::move(props), window.home);
        item->setGeometry(0, 40, width, 56);
        window.show();
        QCoreApplication::processEvents();
    }

    void tap()
    {
        QTest::mouseClick(item->tile(), Qt::LeftButton, {}, QPoint(20, 20));
        QCoreApplication::processEvents();
    }

    NavigatorWindow window;
    ListItem *item;
};

TEST(Rows, SwitchRowReportsTheNegationAndLeavesTheSwitchAlone)
{
    QList<bool> reports;
    ListItemProps props;
    props.title = QStringLiteral("Allow LAN");
    props.delegate = SwitchDelegate {true, [&reports](bool value) { reports.append(value); }};
    RowWindow row(500, std::move(props));
    row.tap();
    QTest::mouseClick(row.item->switchControl(), Qt::LeftButton);
    EXPECT_EQ(reports, (QList<bool> {false, false}));
    EXPECT_TRUE(row.item->switchControl()->isChecked());

    // The owner's new value is what the switch then shows.
    row.item->setDelegate(SwitchDelegate {false, [&reports](bool value) { reports.append(value); }});
    EXPECT_FALSE(row.item->switchControl()->isChecked());
    row.tap();
    EXPECT_EQ(reports.last(), true);
}

TEST(Rows, PlainRowRunsItsTapByMouseAndKeyboard)
{
    int taps = 0;
    ListItemProps props;
    props.title = QStringLiteral("About");
    props.onTap = [&taps] { ++taps; };
    RowWindow row(500, std::move(props));
    row.tap();
    row.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&row.window));
    row.item->tile()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row.item->tile(), Qt::Key_Return);
    QTest::keyClick(row.item->tile(), Qt::Key_Space);
    EXPECT_EQ(taps, 3);
}

struct OpenCase {
    const char *name;
    int width;
    std::optional<double> maxWidth;
    bool forceFull;
    RouteKind kind;
    double widthAtMost;
};

class OpenRow : public ::testing::TestWithParam<OpenCase> { };

TEST_P(OpenRow, OpensByTheWidthAtTheTap)
{
    const OpenCase &c = GetParam();
    QList<std::optional<QString>> results;
    QPointer<QWidget> page;
    OpenDelegate open = OpenDelegate::typed<QString>(
        [&page] {
            page = new test::FlatPage(QStringLiteral("Sub-page"));
            return page.data();
        },
        [&results](std::optional<QString> value) { results.append(value); });
    open.maxWidth = c.maxWidth;
    open.forceFull = c.forceFull;
    ListItemProps props;
    props.title = QStringLiteral("Hosts");
    props.delegate = open;
    RowWindow row(c.width, std::move(props));
    row.tap();
    finishAnimations(row.window);
    ASSERT_NE(page, nullptr);
    Route *route = row.window.navigator->top();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->kind(), c.kind);
    EXPECT_LE(page->width(), c.widthAtMost);

    // Closed with a value, the row reports it; dismissed, it reports nothing.
    Navigator::closeRouteOf(page, std::any(QStringLiteral("done")));
    finishAnimations(row.window);
    QCoreApplication::processEvents();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first(), QStringLiteral("done"));

    row.tap();
    finishAnimations(row.window);
    row.window.navigator->pop();
    finishAnimations(row.window);
    QCoreApplication::processEvents();
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results.last().has_value());
}

INSTANTIATE_TEST_SUITE_P(Widths, OpenRow,
    ::testing::Values(OpenCase {"morphAt600", 600, std::nullopt, false, RouteKind::page, 600},
        OpenCase {"sideSheetAt601", 601, std::nullopt, false, RouteKind::sideSheet, 360},
        OpenCase {"ownMaxWidth", 900, 420.0, false, RouteKind::sideSheet, 420},
        OpenCase {"forceFull", 900, std::nullopt, true, RouteKind::page, 900}),
    [](const ::testing::TestParamInfo<OpenCase> &row) { return std::string(row.param.name); });

TEST(Rows, OpenRowAtNarrowWidthGrowsOutOfTheRow)
{
    ListItemProps props;
    props.title = QStringLiteral("Hosts");
    props.delegate = OpenDelegate {[] { return new QWidget; }, std::nullopt, false, false, {}};
    RowWindow row(600, std::move(props));
    row.tap();
    EXPECT_FALSE(row.item->container()->isContentVisible());
    finishAnimations(row.window);
    row.window.navigator->pop();
    finishAnimations(row.window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(row.item->container()->isContentVisible());
}

TEST(Rows, AnOpenRowIsOneTabStopAndEnterDoesWhatAClickDoes)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        NavigatorWindow window(QSize(900, 500), mode);
        window.scope->setReducedMotion(true);
        auto *before = new QPushButton(QStringLiteral("before"), window.home);
        before->setGeometry(0, 0, 100, 32);
        QList<std::optional<QString>> results;
        QPointer<QWidget> page;
        ListItemProps props;
        props.title = QStringLiteral("Hosts");
        props.subtitle = QStringLiteral("Opened from the keyboard");
        props.delegate = OpenDelegate::typed<QString>(
            [&page] {
                page = new test::FlatPage(QStringLiteral("Sub-page"));
                return page.data();
            },
            [&results](std::optional<QString> value) { results.append(value); });
        auto *item = new ListItem(std::move(props), window.home);
        item->setGeometry(0, 40, 900, 64);
        auto *after = new QPushButton(QStringLiteral("after"), window.home);
        after->setGeometry(0, 120, 100, 32);
        ASSERT_TRUE(window.showActive());
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), item->tile());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after) << "the row is one Tab stop";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), item->tile());

        // Wide window: Enter opens the side sheet, as a click would, not the morph.
        QTest::keyClick(item->tile(), Qt::Key_Return);
        QCoreApplication::processEvents();
        finishAnimations(window);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(window.navigator->top(), nullptr);
        EXPECT_EQ(window.navigator->top()->kind(), RouteKind::sideSheet);
        EXPECT_TRUE(item->container()->isContentVisible());
        vantrel::test::saveWidgetShot(
            window, QStringLiteral("kit-open-row-keyboard-") + test::modeText(mode));

        window.navigator->pop();
        finishAnimations(window);
        QCoreApplication::processEvents();
        ASSERT_EQ(results.size(), 1);
        EXPECT_FALSE(results.first().has_value());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == item->tile(); }))
            << "the keyboard comes back to the row";
    }
}

TEST(Scrolling, FiveLineInputAndADialogScrolledWithTheClientsBar)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        // Installed as the application root installs it, before the dialogs show.
        BaseScrollBehaviorInstallation scrolling;
        NavigatorWindow window(QSize(900, 600), mode);
        window.scope->setReducedMotion(true);
        window.show();
        QCoreApplication::processEvents();
        const QString suffix = QLatin1Char('-') + test::modeText(mode);

        InputDialogProps props;
        props.title = QStringLiteral("Subscription address");
        props.labelText = QStringLiteral("URL");
        props.value = QStringLiteral("https://sub.example.test/api/v1/client/subscribe?token=")
            + QStringLiteral("0123456789abcdef").repeated(12);
        auto *dialog = new InputDialog(props);
        auto input = showCommonInputDialog(window.navigator, dialog);
        finishAnimations(window);
        EXPECT_EQ(dialog->field()->shownLines(), InputDialog::kMaxLines);
        EXPECT_TRUE(dialog->field()->lineEditor()->isVisible());
        // Content that fits has no bar to narrow it: the field's outline is whole, its right
        // edge with the viewport's.
        QScrollArea *area = dialog->dialog()->scrollArea();
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        EXPECT_EQ(area->viewport()->width(), area->width());
        EXPECT_EQ(dialog->field()->mapTo(area->viewport(), QPoint(dialog->field()->width(), 0)).x(),
            area->viewport()->width());
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(window, QStringLiteral("kit-input-five-lines") + suffix).isEmpty());
        window.navigator->pop();
        finishAnimations(window);

        auto *rows = new QWidget;
        auto *column = new QVBoxLayout(rows);
        for (int i = 1; i <= 40; ++i) {
            column->addWidget(
                new QLabel(QStringLiteral("Rule %1: DOMAIN-SUFFIX,example%1.test,Proxy").arg(i)));
        }
        auto *tall = new CommonDialog(QStringLiteral("Rules"), rows);
        auto shown = showCommonDialog(window.navigator, tall, false);
        finishAnimations(window);
        QScrollBar *bar = tall->scrollArea()->verticalScrollBar();
        CommonScrollBarLook *look = CommonScrollBarLook::of(bar);
        ASSERT_NE(look, nullptr) << "the dialog's list has the client's bar";
        EXPECT_TRUE(QScroller::hasScroller(tall->scrollArea()->viewport())) << "and a mouse drag moves it";
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        EXPECT_GT(look->thumbOpacity(), 0) << "the thumb shows while the content moves";
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(window, QStringLiteral("kit-dialog-scrolled") + suffix).isEmpty());
        window.navigator->pop();
        finishAnimations(window);
    }
}

TEST(Rows, OptionsRowReportsTheChoiceOrNothing)
{
    QList<std::optional<int>> results;
    ListItemProps props;
    props.title = QStringLiteral("Mode");
    props.delegate = OptionsDelegate::of<int>(
        QStringLiteral("Mode"), {1, 2, 3}, 2, [](const int &v) { return QString::number(v); },
        [&results](std::optional<int> value) { results.append(value); });
    RowWindow row(500, std::move(props));

    row.tap();
    finishAnimations(row.window);
    auto *view = row.window.findChild<OptionsDialogView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selected(), 1);
    // Choosing the current option still reports it.
    QTest::mouseClick(view->rows().at(1), Qt::LeftButton);
    finishAnimations(row.window);
    QCoreApplication::processEvents();

    row.tap();
    finishAnimations(row.window);
    row.window.navigator->pop();
    finishAnimations(row.window);
    QCoreApplication::processEvents();
    EXPECT_EQ(results, (QList<std::optional<int>> {2, std::nullopt}));
}

TEST(Rows, InputRowReportsTheTextOrNothing)
{
    QList<std::optional<QString>> results;
    ListItemProps props;
    props.title = QStringLiteral("Port");
    InputDelegate input;
    input.title = QStringLiteral("Port");
    input.value = QStringLiteral("7890");
    input.onChanged = [&results](std::optional<QString> value) { results.append(value); };
    props.delegate = input;
    RowWindow row(500, std::move(props));

    row.tap();
    finishAnimations(row.window);
    row.window.navigator->pop();
    finishAnimations(row.window);
    QCoreApplication::processEvents();

    row.tap();
    finishAnimations(row.window);
    auto *dialog = row.window.findChild<InputDialog *>();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(QStringLiteral("7891"));
    dialog->submit();
    finishAnimations(row.window);
    QCoreApplication::processEvents();
    EXPECT_EQ(results, (QList<std::optional<QString>> {std::nullopt, QStringLiteral("7891")}));
}

TEST(Sections, EmptySectionsGiveNothingAndRowsGetHairlines)
{
    EXPECT_TRUE(generateSection({}, QStringLiteral("General")).isEmpty());

    const QList<QWidget *> rows {new QWidget, new QWidget, new QWidget};
    const QList<QWidget *> section = generateSection(rows, QStringLiteral("General"), true);
    ASSERT_EQ(section.size(), 6);
    auto *header = qobject_cast<ListHeader *>(section.first());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->padding().top(), 8);
    EXPECT_NE(qobject_cast<Divider *>(section[2]), nullptr);
    EXPECT_NE(qobject_cast<Divider *>(section[4]), nullptr);
    qDeleteAll(section);

    auto *single = new QWidget;
    const QList<QWidget *> plain = generateSection({single}, QStringLiteral("x"));
    EXPECT_EQ(qobject_cast<ListHeader *>(plain.first())->padding().top(), 24);
    qDeleteAll(plain);

    std::unique_ptr<QWidget> emptyV2(generateSectionV2({}, QStringLiteral("General")));
    EXPECT_EQ(emptyV2->findChildren<ListHeader *>().size(), 0);
    EXPECT_NE(emptyV2->findChild<QWidget *>(QStringLiteral("sectionBlock")), nullptr);
    std::unique_ptr<QWidget> v2(generateSectionV2({new QWidget, new QWidget}, QStringLiteral("General")));
    EXPECT_EQ(v2->findChildren<CommonCard *>().size(), 2);
}

TEST(Sections, EditorRowsRoundOnlyTheEndsOfTheBlock)
{
    struct Case {
        bool first;
        bool last;
        double top;
        double bottom;
        bool divider;
    };
    for (const Case &c : {Case {true, false, 24, 0, true}, Case {false, false, 0, 0, true},
             Case {false, true, 0, 24, false}, Case {true, true, 24, 24, false}}) {
        std::unique_ptr<CommonInputListItem> row(makeSelectedInputListItem(
            {false, false, QStringLiteral("a"), {}, {}, {}, c.first, c.last, false}));
        EXPECT_EQ(row->topRadius(), c.top);
        EXPECT_EQ(row->bottomRadius(), c.bottom);
        EXPECT_EQ(row->divider() != nullptr, c.divider);
    }
}

} // namespace
