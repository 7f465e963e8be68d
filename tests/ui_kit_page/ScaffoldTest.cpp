#include "PageTestSupport.h"
#include "async/VirtualClock.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/page/CommonScaffold.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using namespace vantrel;
using namespace vantrel::ui::kit;
using namespace std::chrono_literals;

namespace {

// A themed window holding one page frame on a virtual clock, with the
// calls the page receives recorded.
class ScaffoldFixture : public ::testing::Test {
protected:
    void make(std::optional<viewstate::AppBarSearchState> search,
        std::optional<viewstate::AppBarEditState> edit = std::nullopt, int width = 800,
        double textScale = 1.0)
    {
        window = std::make_unique<QWidget>();
        new ThemeScope(window.get(), test::pageTheme(ThemeMode::light, textScale));
        ThemeScope::of(window.get())->setReducedMotion(true);
        ScaffoldProps props;
        props.title = QStringLiteral("Connections");
        props.body = new QLabel(QStringLiteral("body"));
        props.searchState = std::move(search);
        props.editState = std::move(edit);
        props.onKeywordsUpdate = [this](const QStringList &keywords) { reported.append(keywords); };
        scaffold = new CommonScaffold(std::move(props), clock, window.get());
        scaffold->resize(width, 400);
        window->resize(width, 400);
        window->show();
        QCoreApplication::processEvents();
    }

    viewstate::AppBarSearchState searching(bool autoAdd = true, std::optional<QString> query = QString())
    {
        viewstate::AppBarSearchState state;
        state.onSearch = viewstate::Operation<void(const QString &)>(
            [this](const QString &text) { searches.append(text); });
        state.autoAddSearch = autoAdd;
        state.query = std::move(query);
        return state;
    }

    void type(const QString &text) { QTest::keyClicks(scaffold->searchField(), text); }

    async::VirtualClock clock;
    std::unique_ptr<QWidget> window;
    CommonScaffold *scaffold = nullptr;
    QStringList searches;
    QList<QStringList> reported;
};

TEST_F(ScaffoldFixture, QuickKeysGiveOneSearchAfterThePause)
{
    make(searching());
    ASSERT_TRUE(scaffold->isSearch());
    type(QStringLiteral("a"));
    clock.advance(100ms);
    type(QStringLiteral("b"));
    clock.advance(100ms);
    type(QStringLiteral("c"));
    clock.advance(149ms);
    EXPECT_TRUE(searches.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(searches, QStringList {QStringLiteral("abc")});
    clock.advance(1000ms);
    EXPECT_EQ(searches.size(), 1);
}

TEST_F(ScaffoldFixture, AClosedPageIsNeverSearched)
{
    make(searching());
    type(QStringLiteral("abc"));
    delete scaffold;
    clock.advance(500ms);
    EXPECT_TRUE(searches.isEmpty());
}

TEST_F(ScaffoldFixture, CloseEmptiesTheFieldThenLeavesSearch)
{
    make(searching());
    type(QStringLiteral("abc"));
    clock.advance(150ms);
    ASSERT_EQ(searches, QStringList {QStringLiteral("abc")});

    QTest::mouseClick(scaffold->clearButton(), Qt::LeftButton);
    EXPECT_EQ(searches.last(), QString());
    EXPECT_TRUE(scaffold->isSearch());
    EXPECT_TRUE(scaffold->searchField()->text().isEmpty());

    QTest::mouseClick(scaffold->clearButton(), Qt::LeftButton);
    clock.advance(500ms);
    EXPECT_FALSE(scaffold->isSearch());
    EXPECT_EQ(searches.size(), 2);
    EXPECT_EQ(scaffold->clearButton(), nullptr);
}

TEST_F(ScaffoldFixture, BackArrowEmptiesAndLeavesInOneStep)
{
    make(searching());
    type(QStringLiteral("abc"));
    QWidget *back = scaffold->leadingButton();
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    clock.advance(500ms);
    EXPECT_EQ(searches, QStringList {QString()});
    EXPECT_FALSE(scaffold->isSearch());
    EXPECT_EQ(scaffold->leadingButton(), nullptr);
}

TEST_F(ScaffoldFixture, SearchButtonOnlyWhenOfferedAndItEntersSearchWithFocus)
{
    make(searching(false, std::nullopt));
    EXPECT_EQ(scaffold->searchButton(), nullptr);
    EXPECT_FALSE(scaffold->isSearch());

    scaffold->setSearchState(searching(true, std::nullopt));
    ASSERT_NE(scaffold->searchButton(), nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(scaffold->searchButton(), Qt::LeftButton);
    EXPECT_TRUE(scaffold->isSearch());
    EXPECT_TRUE(scaffold->searchField()->hasFocus());
    EXPECT_EQ(scaffold->titleWidget(), scaffold->searchField());
}

TEST_F(ScaffoldFixture, EditCountZeroIsNotEditMode)
{
    int exits = 0;
    viewstate::AppBarEditState edit;
    edit.onExit = viewstate::Operation<void()>([&exits] { ++exits; });
    edit.editCount = 0;
    make(std::nullopt, edit);
    EXPECT_FALSE(scaffold->isEdit());
    EXPECT_EQ(scaffold->leadingButton(), nullptr);

    edit.editCount = 3;
    scaffold->setEditState(edit);
    EXPECT_TRUE(scaffold->isEdit());
    QWidget *close = scaffold->leadingButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(static_cast<IconButton *>(close)->iconName(), QStringLiteral("close"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(exits, 1);
}

TEST_F(ScaffoldFixture, KeywordsAreUniqueAndTheLastDeletionHidesTheRow)
{
    make(std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.first().isEmpty());

    scaffold->addKeyword(QStringLiteral("example.com"));
    scaffold->addKeyword(QStringLiteral("example.com"));
    QCoreApplication::processEvents();
    EXPECT_EQ(scaffold->keywords(), QStringList {QStringLiteral("example.com")});
    const auto chips = scaffold->keywordRow()->findChildren<CommonChip *>();
    ASSERT_EQ(chips.size(), 1);
    EXPECT_TRUE(scaffold->keywordRow()->isVisible());

    CommonChip *chip = chips.first();
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->deleteMarkRect().center().toPoint());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(scaffold->keywords().isEmpty());
    EXPECT_FALSE(scaffold->keywordRow()->isVisible());
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_TRUE(reported.last().isEmpty());
}

TEST_F(ScaffoldFixture, TitleSpacingFollowsTheWidthClass)
{
    // At a text scale of 1.4 the adaptive 16 is 19.2, unlike the default.
    make(std::nullopt, std::nullopt, 600, 1.4);
    EXPECT_DOUBLE_EQ(scaffold->titleSpacing(), 16 * 1.2);
    window->resize(601, 400);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(scaffold->titleSpacing(), 16);
}

TEST(ScaffoldOwnBar, SearchAndEditLeaveACallersBarAlone)
{
    QWidget window;
    new ThemeScope(&window, test::pageTheme(ThemeMode::light));
    auto *bar = new QLabel(QStringLiteral("own bar"));
    ScaffoldProps props;
    props.appBar = bar;
    props.body = new QLabel(QStringLiteral("body"));
    viewstate::AppBarSearchState search;
    search.query = QString();
    props.searchState = search;
    viewstate::AppBarEditState edit;
    edit.editCount = 2;
    props.editState = edit;
    auto *scaffold = new CommonScaffold(std::move(props), async::systemClock(), &window);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(scaffold->appBar(), bar);
    EXPECT_EQ(scaffold->leadingButton(), nullptr);
    EXPECT_EQ(scaffold->searchField(), nullptr);
    EXPECT_EQ(bar->text(), QStringLiteral("own bar"));
    scaffold->addKeyword(QStringLiteral("k"));
    EXPECT_TRUE(scaffold->keywordRow()->isVisible());
}

TEST_F(ScaffoldFixture, ActionsHandedBackStayAliveAndDroppedOnesGo)
{
    make(std::nullopt);
    QPointer<QLabel> kept = new QLabel(QStringLiteral("kept"));
    QPointer<QLabel> dropped = new QLabel(QStringLiteral("dropped"));
    scaffold->setActions({kept, dropped});
    scaffold->setActions({kept});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(kept.isNull()) << "an action given again is not deleted";
    EXPECT_TRUE(dropped.isNull());
    QCoreApplication::processEvents();
    EXPECT_TRUE(kept->isVisible());
}

TEST(ScaffoldOf, FindsTheNearestFrame)
{
    auto *inner = new QLabel(QStringLiteral("row"));
    auto *body = new QWidget;
    inner->setParent(body);
    ScaffoldProps props;
    props.body = body;
    CommonScaffold scaffold(std::move(props));
    EXPECT_EQ(CommonScaffold::of(inner), &scaffold);
    QLabel stray;
    EXPECT_EQ(CommonScaffold::of(&stray), nullptr);
}

} // namespace
