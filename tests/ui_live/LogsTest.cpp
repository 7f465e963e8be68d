#include "LiveFixture.h"

#include "async/UncaughtError.h"
#include "ui/common/LiveListFollow.h"
#include "ui/common/PageVisibility.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/SwitcherBox.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/logs/LogItem.h"
#include "ui/logs/LogList.h"
#include "ui/logs/LogsView.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

namespace vantrel::ui::live::test {
namespace {

using namespace Qt::Literals::StringLiterals;

using namespace std::chrono_literals;
using model::Log;
using model::LogLevel;
using ui::logs::LogsView;

class LogsTest : public LiveTest {
protected:
    void SetUp() override
    {
        for (const Log &log :
            {Log {LogLevel::info, QStringLiteral("alpha started"), QStringLiteral("2026-01-02 03:04:05")},
                Log {LogLevel::warning, QStringLiteral("slow answer"), QStringLiteral("2026-01-02 03:04:06")},
                Log {LogLevel::error, QStringLiteral("café refused"), QStringLiteral("2026-01-02 03:04:07")},
                Log {LogLevel::warning, QStringLiteral("retrying"), QStringLiteral("2026-01-02 03:04:08")},
                Log {LogLevel::info, QStringLiteral("ab"), QStringLiteral("2026-01-02 03:04:09")}}) {
            h.run().logsProvider().addLog(log);
        }
        page = place(new LogsView(*h.controller, h.clock, &lifecycle));
        setPage(model::PageLabel::logs);
        ASSERT_TRUE(until([&] { return page->visibility().isVisible(); }));
    }

    QStringList shown() const
    {
        QStringList payloads;
        auto *model = page->list()->logModel();
        for (int i = 0; i < model->rowCount(); ++i) {
            payloads << model->log(i).payload;
        }
        return payloads;
    }
    void search(const QString &query)
    {
        // Through the frame's search field, as the user types.
        if (!page->scaffold()->isSearch()) {
            page->scaffold()->searchButton()->click();
        }
        ASSERT_NE(page->scaffold()->searchField(), nullptr);
        QTest::keyClicks(page->scaffold()->searchField(), query);
        h.clock.advance(ui::kit::CommonScaffold::kSearchPause);
        ASSERT_TRUE(until([&] { return page->listState().query == query; }));
    }

    LogsView *page = nullptr;
    int next = 0;
};

TEST_F(LogsTest, LevelChipsAndSearchFilter)
{
    EXPECT_EQ(shown(),
        (QStringList {u"ab"_s, u"retrying"_s, u"café refused"_s, u"slow answer"_s, u"alpha started"_s}));

    // Tapping the "warning" chip of a warning line keeps the warning lines.
    ui::logs::LogList *list = page->list();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    const auto layout = list->logItem()->layout(list->viewport(), second, list->logModel()->log(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, layout.chip.center().toPoint());
    ASSERT_TRUE(until([&] { return page->listState().keywords == QStringList {u"warning"_s}; }));
    EXPECT_EQ(shown(), (QStringList {u"retrying"_s, u"slow answer"_s}));

    // A second level as keyword leaves nothing: a line has one level.
    page->scaffold()->addKeyword(u"error"_s);
    ASSERT_TRUE(until([&] { return page->listState().keywords.size() == 2; }));
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(page->showsEmpty());

    // The queries, as the page filters its lines.
    const struct {
        const char *name;
        QString query;
        QStringList shown;
    } cases[] = {
        {"the level's name matches", u"warn"_s, {u"retrying"_s, u"slow answer"_s}},
        {"a trailing space is kept", u"ab "_s, {}},
        {"lower-cased", u"CAFÉ"_s, {u"café refused"_s}},
    };
    for (const auto &c : cases) {
        model::LogsState state;
        state.logs = page->listState().logs;
        state.query = c.query;
        std::vector<Log> rows = state.list();
        QStringList payloads;
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            payloads << it->payload;
        }
        EXPECT_EQ(payloads, c.shown) << c.name;
    }
    search(u"warn"_s);
    EXPECT_TRUE(shown().isEmpty()) << "the chips still apply";
}

TEST_F(LogsTest, ExportWritesOneUtf8LinePerLogAndSaysSo)
{
    QStringList messages;
    h.global->setMessageHost(
        [&](const QString &title, const QString &text) { messages << title + u'|' + text; });
    const QString path = h.data.filePath(u"export/out.log"_s);
    QDir().mkpath(h.data.filePath(u"export"_s));
    std::optional<QString> answer = path;
    QString suggested;
    app::ShellFacilities shell;
    shell.chooseSavePath = [&](QString name) -> QCoro::Task<std::optional<QString>> {
        suggested = name;
        co_return answer;
    };
    h.controller->setShellFacilities(shell);

    auto exporting = page->handleExport();
    h.drive(exporting);
    EXPECT_TRUE(suggested.endsWith(u".log"_s));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[2].contains(u"café refused"_s));
    EXPECT_EQ(messages, QStringList {u"tip|Export Success"_s});

    // A cancelled save dialog shows nothing.
    answer.reset();
    auto cancelled = page->handleExport();
    h.drive(cancelled);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(h.notices.isEmpty());
}

TEST_F(LogsTest, NewLinesArriveThrottledAndOnlyWhileShown)
{
    h.run().logsProvider().addLog(Log {LogLevel::info, u"newest"_s, u"2026-01-02 03:04:10"_s});
    h.clock.advance(299ms);
    QApplication::processEvents();
    EXPECT_EQ(shown().size(), 5);
    h.clock.advance(1ms);
    ASSERT_TRUE(until([&] { return shown().size() == 6; }));
    EXPECT_EQ(shown().first(), u"newest"_s);

    lifecycle.setState(Qt::ApplicationHidden);
    h.run().logsProvider().addLog(Log {LogLevel::info, u"while hidden"_s, u"2026-01-02 03:04:11"_s});
    h.clock.advance(1s);
    QApplication::processEvents();
    EXPECT_EQ(shown().size(), 6);
    lifecycle.setState(Qt::ApplicationActive);
    ASSERT_TRUE(until([&] { return shown().size() == 7; }));
}

// The logs list follows as the requests list does: a line landing during the jump that starts
// following leaves the user's next scroll stopping it.
TEST_F(LogsTest, ALineDuringTheJumpThatStartsFollowingLeavesAScrollStoppingIt)
{
    const auto addLines = [this](int count) {
        for (int i = 0; i < count; ++i) {
            h.run().logsProvider().addLog(
                Log {LogLevel::info, u"line %1"_s.arg(next), u"2026-01-02 03:05:00"_s});
            ++next;
        }
        h.clock.advance(300ms);
    };
    addLines(60);
    ASSERT_TRUE(until([&] { return shown().size() == 65; }));
    QScrollBar *bar = page->list()->verticalScrollBar();
    ASSERT_TRUE(
        until([&] { return bar->maximum() > 0 && bar->value() == 0 && !page->follow()->isScrolling(); }));
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_FALSE(page->listState().autoScrollToEnd);

    scope->setReducedMotion(false);
    SteppedAnimations animations;
    QWidget *fab = page->follow()->button()->child();
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
    ASSERT_TRUE(until([&] { return page->follow()->isScrolling(); }));
    animations.step(50ms);
    ASSERT_GT(bar->value(), 0) << "still on the way";
    addLines(1);
    ASSERT_TRUE(until([&] { return shown().size() == 66; }));
    ASSERT_TRUE(until([&] {
        animations.step(20ms);
        return bar->value() == 0 && !page->follow()->isScrolling();
    }));

    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_FALSE(page->listState().autoScrollToEnd);
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);
    addLines(1);
    ASSERT_TRUE(until([&] { return shown().size() == 67; }));
    for (int step = 0; step < 20; ++step) {
        animations.step(20ms);
        QApplication::processEvents();
    }
    EXPECT_GE(bar->value(), scrolled);
}

TEST_F(LogsTest, ScreenshotsLightAndDark)
{
    h.run().logsProvider().addLog(Log {LogLevel::debug,
        u"a long line of the core that wraps onto a second line because the window is narrower than it is long"_s,
        u"2026-01-02 03:04:12"_s});
    h.clock.advance(300ms);
    ASSERT_TRUE(until([&] { return shown().size() == 6; }));
    for (const auto mode : {ui::kit::ThemeMode::light, ui::kit::ThemeMode::dark}) {
        setTheme(mode);
        EXPECT_FALSE(shot(*window,
            QStringLiteral("logs-list-")
                + (mode == ui::kit::ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark")))
                         .isEmpty());
    }
}

// A page pushed from the narrow layout's list of further pages while another page is selected.
TEST_F(LiveTest, APageOpenedAsItsOwnRouteCountsAsSelectedWhileOnTop)
{
    auto *home = new QWidget;
    placeWidget(home);
    setPage(model::PageLabel::dashboard);
    QPointer<LogsView> logs = new LogsView(*h.controller, h.clock, &lifecycle);
    async::detach(ui::kit::BaseNavigator::pushPage(home, logs));
    ASSERT_TRUE(until([&] { return logs->visibility().isVisible(); }));
    EXPECT_TRUE(logs->visibility().isPageSelected());

    // Covered by another route, it stops counting.
    async::detach(ui::kit::BaseNavigator::pushPage(logs, new QWidget));
    ASSERT_TRUE(until([&] { return !logs->visibility().isVisible(); }));
    navigator->pop();
    ASSERT_TRUE(until([&] { return logs->visibility().isVisible(); }));
    navigator->pop();
    ASSERT_TRUE(until([&] { return logs == nullptr; }));
}

} // namespace
} // namespace vantrel::ui::live::test
