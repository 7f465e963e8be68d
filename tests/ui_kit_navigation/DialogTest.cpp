#include "NavigationTestSupport.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Radio.h"
#include "ui/kit/overlay/AddDialog.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/kit/overlay/Sheets.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace vantrel::ui::kit;
using vantrel::async::testing::resultOf;
using vantrel::test::finishAnimations;
using vantrel::test::NavigatorWindow;

namespace {

QList<Button *> buttonsOf(QWidget *dialog)
{
    return dialog->findChildren<Button *>();
}

Button *buttonNamed(QWidget *dialog, const QString &text)
{
    for (Button *b : buttonsOf(dialog)) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

void typeInto(OutlinedTextField *field, const QString &text)
{
    field->editor()->setFocus();
    field->editor()->selectAll();
    QTest::keyClicks(field->editor(), text);
}

TEST(DialogTest, ContentBoxFollowsTheWindow)
{
    struct Row {
        QSize window;
        QSize box;
    };
    for (const Row row : {Row {{320, 800}, {280, 500}}, Row {{1000, 800}, {300, 500}},
             Row {{1000, 400}, {300, 360}}, Row {{30, 20}, {0, 0}}}) {
        EXPECT_EQ(CommonDialog::contentBoxFor(row.window), row.box)
            << row.window.width() << "x" << row.window.height();
    }
}

TEST(DialogTest, TallContentScrollsInsideTheBox)
{
    NavigatorWindow window({320, 400});
    window.scope->setReducedMotion(true);
    window.show();
    auto *tall = new QWidget;
    tall->setMinimumHeight(900);
    auto *dialog = new CommonDialog(QStringLiteral("Tall"), tall);
    auto shown = showCommonDialog(window.navigator, dialog, false);
    EXPECT_EQ(dialog->scrollArea()->width(), 280);
    EXPECT_EQ(dialog->scrollArea()->height(), 360);
    EXPECT_GT(dialog->scrollArea()->verticalScrollBar()->maximum(), 0);
    window.resize(1000, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->scrollArea()->width(), 300) << "the box follows a resized window";
}

TEST(DialogTest, MessageAnswersTrueFalseOrNothing)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    window.show();
    struct Row {
        const char *press;
        std::optional<bool> answer;
    };
    for (const Row row : {Row {"OK", true}, Row {"No", false}, Row {nullptr, std::nullopt}}) {
        auto shown = showMessage(window.navigator,
            {QStringLiteral("<b>not bold</b>"), QStringLiteral("Title"), QStringLiteral("OK"),
                QStringLiteral("No"), true});
        auto *route = dynamic_cast<CommonDialogRoute *>(window.navigator->top());
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->enterDuration().count(), 150);
        EXPECT_EQ(route->exitDuration().count(), 75);
        EXPECT_FALSE(route->backdrop().isNull()) << "messages blur the page behind";
        const QList<Button *> buttons = buttonsOf(route->content());
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->text(), QStringLiteral("No")) << "cancel comes first";
        bool plain = false;
        for (QLabel *label : route->content()->findChildren<QLabel *>()) {
            plain = plain
                || (label->text() == QStringLiteral("<b>not bold</b>")
                    && label->textFormat() == Qt::PlainText);
        }
        EXPECT_TRUE(plain) << "a message is never read as markup";
        if (row.press != nullptr) {
            QTest::mouseClick(buttonNamed(route->content(), QString::fromLatin1(row.press)), Qt::LeftButton);
        } else {
            vantrel::test::tapAt(route->layer(), QPoint(2, 2));
        }
        ASSERT_TRUE(shown.isReady());
        EXPECT_EQ(resultOf(shown), row.answer);
    }
}

TEST(DialogTest, MessageThatCannotBeCancelledHasOneButtonWithTheDefaultText)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    auto shown = showMessage(window.navigator, {QStringLiteral("Done."), {}, {}, {}, false});
    auto *route = dynamic_cast<OverlayRoute *>(window.navigator->top());
    const QList<Button *> buttons = buttonsOf(route->content());
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Confirm"));
    EXPECT_EQ(static_cast<CommonDialog *>(route->content())->titleLabel()->text(), QStringLiteral("tip"));
}

// Whether a presenter's task ended at once with nothing.
template <typename T> bool endedWithNothing(QCoro::Task<std::optional<T>> &task)
{
    return task.isReady() && !resultOf(task).has_value();
}

TEST(DialogTest, EveryPresenterWithoutACallerOrNavigatorGivesNothingAndLogsIt)
{
    QWidget loose;
    for (QWidget *context : {static_cast<QWidget *>(nullptr), &loose}) {
        SCOPED_TRACE(context == nullptr ? "caller gone" : "no navigator");
        int built = 0;
        const SheetBuilder builder = [&built](SheetType) {
            ++built;
            return new QWidget;
        };
        vantrel::test::LogLineCount lines("vantrel.ui.kit.navigation");
        QPointer<QWidget> dialog = new QWidget;
        QPointer<QWidget> page = new QWidget;
        QPointer<QWidget> side = new QWidget;
        auto dialogShown = showCommonDialogAs<int>(context, dialog);
        auto message = showMessage(context, {QStringLiteral("Sure?"), {}, {}, {}, true});
        auto pushed = BaseNavigator::push<int>(context, page);
        auto sheet = showSheetAs<int>(context, builder);
        auto extend = showExtendAs<int>(context, builder);
        auto sideSheet = showModalSideSheet(context, side, 300);
        EXPECT_TRUE(endedWithNothing(dialogShown));
        EXPECT_TRUE(endedWithNothing(message));
        EXPECT_TRUE(endedWithNothing(pushed));
        EXPECT_TRUE(endedWithNothing(sheet));
        EXPECT_TRUE(endedWithNothing(extend));
        EXPECT_TRUE(endedWithNothing(sideSheet));
        EXPECT_FALSE(dialog || page || side) << "content that cannot be shown is deleted";
        EXPECT_EQ(built, 0) << "nothing is built for it";
        EXPECT_EQ(lines.count(), 6) << "one warning each";
    }
}

TEST(DialogTest, OptionsDialogClosesWithTheChosenOption)
{
    NavigatorWindow window({600, 400});
    window.scope->setReducedMotion(true);
    window.show();
    QList<int> options;
    for (int i = 0; i < 30; ++i) {
        options.append(i * 10);
    }
    const std::function<QString(const int &)> text
        = [](const int &v) { return QStringLiteral("Option %1").arg(v); };
    auto *dialog = makeOptionsDialog<int>(QStringLiteral("Pick"), options, 250, text);
    auto shown = showCommonDialogAs<int>(window.navigator, dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->selected(), 25);
    EXPECT_GT(dialog->dialog()->scrollArea()->verticalScrollBar()->value(), 0)
        << "opens at the current option";
    EXPECT_TRUE(dialog->group()->value().isValid());
    QTest::mouseClick(dialog->rows()[3], Qt::LeftButton);
    ASSERT_TRUE(shown.isReady());
    EXPECT_EQ(resultOf(shown), 30);

    auto *none = makeOptionsDialog<int>(QStringLiteral("Pick"), options, std::nullopt, text);
    auto again = showCommonDialogAs<int>(window.navigator, none);
    QCoreApplication::processEvents();
    EXPECT_FALSE(none->group()->value().isValid()) << "no row marked";
    EXPECT_EQ(none->dialog()->scrollArea()->verticalScrollBar()->value(), 0);
    // The radio itself chooses too.
    QTest::mouseClick(none->rows()[1]->findChild<Radio *>(), Qt::LeftButton);
    EXPECT_EQ(resultOf(again), 10);
}

TEST(DialogTest, InputDialogSubmitsValidTextAndResets)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    ASSERT_TRUE(window.showActive());
    InputDialogProps props;
    props.title = QStringLiteral("Port");
    props.value = QStringLiteral("7890");
    props.resetValue = QStringLiteral("7890");
    props.validator = [](const QString &text) -> std::optional<QString> {
        bool ok = false;
        text.toInt(&ok);
        return ok ? std::nullopt : std::optional<QString>(QStringLiteral("Not a number"));
    };
    auto *dialog = new InputDialog(props);
    auto shown = showCommonInputDialogAs<QString>(window.navigator, dialog);
    EXPECT_TRUE(dialog->resetButton()->isHidden()) << "the text equals the reset value";
    typeInto(dialog->field(), QStringLiteral("x"));
    EXPECT_FALSE(dialog->resetButton()->isHidden());
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    EXPECT_FALSE(shown.isReady()) << "a rejected text keeps the dialog open";
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Not a number"));
    typeInto(dialog->field(), QStringLiteral(" 80"));
    QTest::keyClick(dialog->field()->editor(), Qt::Key_Return);
    ASSERT_TRUE(shown.isReady()) << "Enter submits like the button";
    EXPECT_EQ(resultOf(shown), QStringLiteral(" 80")) << "the text is not trimmed";

    auto *second = new InputDialog(props);
    auto reset = showCommonInputDialogAs<QString>(window.navigator, second);
    typeInto(second->field(), QStringLiteral("1"));
    QTest::mouseClick(second->resetButton(), Qt::LeftButton);
    EXPECT_EQ(resultOf(reset), QStringLiteral("7890"));
}

TEST(DialogTest, InputFieldsGrowToTheirLineLimitAndEnterSubmitsOrBreaks)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    ASSERT_TRUE(window.showActive());
    InputDialogProps props;
    props.title = QStringLiteral("URL");
    auto *dialog = new InputDialog(props);
    auto shown = showCommonInputDialogAs<QString>(window.navigator, dialog);
    finishAnimations(window);
    OutlinedTextField *field = dialog->field();
    QPlainTextEdit *lines = field->lineEditor();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(field->shownLines(), 1);
    const int oneLine = field->height();
    lines->setFocus();
    QTest::keyClicks(
        lines, QStringLiteral("https://example.test/") + QStringLiteral("abcdefgh").repeated(12));
    QCoreApplication::processEvents();
    EXPECT_GT(field->shownLines(), 1);
    EXPECT_GT(field->height(), oneLine) << "the field grows with its lines";
    QTest::keyClicks(lines, QStringLiteral("ijklmnop").repeated(60));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->shownLines(), InputDialog::kMaxLines) << "then it scrolls";
    QTest::keyClick(lines, Qt::Key_Return);
    ASSERT_TRUE(shown.isReady()) << "Enter submits the input dialog";
    EXPECT_FALSE(resultOf(shown)->contains(QLatin1Char('\n')));

    auto *add = new AddDialog(QStringLiteral("Add"), Field {QStringLiteral("Key"), {}, {}},
        Field {QStringLiteral("Value"), QStringLiteral("x").repeated(2000), {}});
    auto added = showCommonInputDialogAs<AddDialog::KeyValue>(window.navigator, add);
    finishAnimations(window);
    EXPECT_EQ(add->valueEdit()->shownLines(), AddDialog::kMaxLines);
    EXPECT_EQ(add->keyEdit()->shownLines(), 1);
    window.navigator->pop();
    finishAnimations(window);

    // A field whose Enter starts a line keeps the break in its text.
    OutlinedTextField free(QStringLiteral("Address"));
    free.setLineRange(1, 5);
    free.setEnterStartsNewLine(true);
    QSignalSpy submitted(&free, &OutlinedTextField::submitted);
    QTest::keyClicks(free.lineEditor(), QStringLiteral("a"));
    QTest::keyClick(free.lineEditor(), Qt::Key_Return);
    QTest::keyClicks(free.lineEditor(), QStringLiteral("b"));
    EXPECT_EQ(free.text(), QStringLiteral("a\nb"));
    EXPECT_EQ(submitted.size(), 0);
    free.setText(QStringLiteral("c"));
    EXPECT_EQ(free.lineEditor()->toPlainText(), QStringLiteral("c"));
    EXPECT_EQ(free.text(), QStringLiteral("c"));
}

TEST(DialogTest, AddDialogRefusesEmptyFieldsAndPutsTheCallersCheckFirst)
{
    NavigatorWindow window;
    window.scope->setReducedMotion(true);
    ASSERT_TRUE(window.showActive());
    auto *single
        = new AddDialog(QStringLiteral("Add"), std::nullopt, Field {QStringLiteral("Value"), {}, {}});
    auto shown = showCommonInputDialogAs<QString>(window.navigator, single);
    QTest::mouseClick(single->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(shown.isReady());
    EXPECT_EQ(single->valueEdit()->errorText(), QStringLiteral("Value cannot be empty"));
    typeInto(single->valueEdit(), QStringLiteral("1.1.1.1"));
    QTest::mouseClick(single->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(resultOf(shown), QStringLiteral("1.1.1.1"));

    const Validator unique = [](const QString &text) -> std::optional<QString> {
        return text == QStringLiteral("taken") ? std::optional<QString>(QStringLiteral("Already there"))
                                               : std::nullopt;
    };
    auto *pair
        = new AddDialog(QStringLiteral("Add"), Field {QStringLiteral("Key"), QStringLiteral("taken"), unique},
            Field {QStringLiteral("Value"), QStringLiteral("v"), {}});
    auto paired = showCommonInputDialogAs<AddDialog::KeyValue>(window.navigator, pair);
    QTest::mouseClick(pair->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(paired.isReady());
    EXPECT_EQ(pair->keyEdit()->errorText(), QStringLiteral("Already there"));
    typeInto(pair->keyEdit(), QStringLiteral("free"));
    QTest::mouseClick(pair->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(paired.isReady());
    EXPECT_EQ(resultOf(paired), AddDialog::KeyValue(QStringLiteral("free"), QStringLiteral("v")));
}

// Notices land on the nearest receiver above the caller.
class Receiver final : public QWidget, public NoticeReceiver {
public:
    void message(const QString &text, std::optional<NoticeAction> action) override
    {
        texts.append(text);
        hadAction = action.has_value();
    }
    QStringList texts;
    bool hadAction = false;
};

TEST(DialogTest, NotifierReachesTheNearestReceiverAndDropsEmptyTexts)
{
    Receiver outer;
    auto *inner = new Receiver;
    inner->setParent(&outer);
    auto *caller = new QWidget(inner);
    showNotifier(caller, QStringLiteral("Saved"), NoticeAction {QStringLiteral("Undo"), [] {}});
    showNotifier(caller, QString());
    EXPECT_EQ(inner->texts, QStringList {QStringLiteral("Saved")});
    EXPECT_TRUE(inner->hadAction);
    EXPECT_TRUE(outer.texts.isEmpty());
    QWidget alone;
    showNotifier(&alone, QStringLiteral("Nobody hears this"));
}

} // namespace
