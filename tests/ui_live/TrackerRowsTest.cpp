#include "LiveFixture.h"

#include "ui/connections/TrackerInfoDetailView.h"
#include "ui/connections/TrackerInfoModel.h"
#include "ui/connections/TrackerTexts.h"
#include "ui/kit/CommonChip.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace vantrel::ui::live::test {
namespace {

using namespace Qt::Literals::StringLiterals;

using connections::TrackerInfoModel;
using connections::TrackerRows;
using model::TrackerInfo;

TrackerInfo tracker(const QString &id, QStringList chains = {}, const QString &process = {})
{
    TrackerInfo info;
    info.id = id;
    info.chains = std::move(chains);
    info.metadata.network = QStringLiteral("tcp");
    info.metadata.host = id + QStringLiteral(".test");
    info.metadata.destinationIP = QStringLiteral("1.2.3.4");
    info.metadata.destinationPort = QStringLiteral("443");
    info.metadata.process = process;
    return info;
}

std::shared_ptr<const model::TrackerInfosState> stateOf(
    std::vector<TrackerInfo> infos, QStringList keywords = {}, QString query = {})
{
    model::TrackerInfosState state;
    state.trackerInfos = std::move(infos);
    state.keywords = std::move(keywords);
    state.query = std::move(query);
    return std::make_shared<const model::TrackerInfosState>(std::move(state));
}

QStringList idsOf(const std::vector<TrackerInfo> &rows)
{
    QStringList ids;
    for (const TrackerInfo &info : rows) {
        ids << info.id;
    }
    return ids;
}

TEST(TrackerRows, FiltersByKeywordsAndQuery)
{
    const std::vector<TrackerInfo> all {tracker(u"a"_s, {u"Proxy"_s, u"A"_s}),
        tracker(u"b"_s, {u"Proxy"_s, u"B"_s}, u"curl"_s), tracker(u"c"_s, {u"DIRECT"_s})};
    const struct {
        const char *name;
        QStringList keywords;
        QString query;
        QStringList ids;
    } cases[] = {
        {"a chain keyword narrows", {u"Proxy"_s}, {}, {u"a"_s, u"b"_s}},
        {"two keywords need both", {u"Proxy"_s, u"B"_s}, {}, {u"b"_s}},
        {"a process is a keyword too", {u"curl"_s}, {}, {u"b"_s}},
        {"a spaces-only query matches all", {}, u"   "_s, {u"a"_s, u"b"_s, u"c"_s}},
        {"keywords still apply with it", {u"DIRECT"_s}, u"  "_s, {u"c"_s}},
        {"the query is trimmed and lower-cased", {}, u" B.TEST "_s, {u"b"_s}},
        {"chain names written together match", {}, u"proxya"_s, {u"a"_s}},
    };
    const TrackerRows none = std::make_shared<const std::vector<TrackerInfo>>();
    for (const auto &c : cases) {
        const auto plan = connections::planTrackerRows(none, stateOf(all, c.keywords, c.query), false);
        EXPECT_EQ(idsOf(*plan.rows), c.ids) << c.name;
    }
}

TEST(TrackerRows, UpdatesByIdWithoutAReset)
{
    TrackerInfoModel model(false);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy settled(&model, &TrackerInfoModel::settled);
    const auto show = [&](std::vector<TrackerInfo> infos) {
        const auto before = settled.count();
        model.show(stateOf(std::move(infos)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled.count() > before && model.isSettled(); }, 10000));
    };

    show({tracker(u"a"_s), tracker(u"b"_s), tracker(u"c"_s)});
    const QPersistentModelIndex b = model.index(1);
    inserted.clear();

    // One gone, one new, one with new counts: a removal, an insertion, one changed row.
    TrackerInfo c = tracker(u"c"_s);
    c.download = 1536;
    show({tracker(u"b"_s), c, tracker(u"d"_s)});
    EXPECT_EQ(idsOf(model.rows()), (QStringList {u"b"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(b.row(), 0) << "a view's place moves with its row";

    // The same rows in another order: one layout change carries the indexes along.
    show({tracker(u"d"_s), c, tracker(u"b"_s)});
    EXPECT_EQ(idsOf(model.rows()), (QStringList {u"d"_s, u"c"_s, u"b"_s}));
    EXPECT_EQ(b.row(), 2);

    // States handed in while one is compared fold into the next comparison.
    model.show(stateOf({tracker(u"x"_s)}));
    model.show(stateOf({tracker(u"y"_s)}));
    show({tracker(u"z"_s), tracker(u"y"_s)});
    EXPECT_EQ(idsOf(model.rows()), (QStringList {u"z"_s, u"y"_s}));
    EXPECT_EQ(resets.count(), 0);
}

TEST(TrackerRows, NewestFirstAndRepeatedIds)
{
    TrackerInfoModel model(true);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy settled(&model, &TrackerInfoModel::settled);
    model.show(stateOf({tracker(u"a"_s), tracker(u"b"_s), tracker(u"a"_s)}));
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_EQ(idsOf(model.rows()), (QStringList {u"a"_s, u"b"_s, u"a"_s}));
    model.show(stateOf({tracker(u"b"_s), tracker(u"a"_s), tracker(u"c"_s)}));
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_EQ(idsOf(model.rows()), (QStringList {u"c"_s, u"a"_s, u"b"_s}));
}

TEST(TrackerRows, Texts)
{
    TrackerInfo info = tracker(u"t"_s, {u"Proxy"_s, u"A"_s});
    info.metadata.host.clear();
    info.metadata.uid = 1000;
    info.upload = 1536;
    info.download = 500;
    info.metadata.dnsMode = model::DnsMode::fakeIp;
    info.start = util::MicroDateTime::fromLocal(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    const util::MicroDateTime now
        = util::MicroDateTime::fromLocal(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 30)));

    EXPECT_EQ(info.desc(), u"tcp://1.2.3.4:443"_s);
    EXPECT_EQ(connections::trackerSourceLine(info, now), u"Just now · (1000) · 1.5KB ↑ 500B ↓"_s);

    const QList<connections::DetailLine> lines = connections::trackerDetailLines(info);
    QStringList labels;
    for (const auto &line : lines) {
        labels << line.label;
    }
    EXPECT_EQ(labels,
        (QStringList {u"Creation time"_s, u"Process"_s, u"Network type"_s, u"Rule"_s, u"Destination"_s,
            u"Upload"_s, u"Download"_s, u"DNS mode"_s}));
    EXPECT_EQ(lines[0].value, u"2026-01-02 03:04:05"_s);
    EXPECT_EQ(lines[1].value, u"(1000)"_s);
    EXPECT_EQ(lines[4].value, u"1.2.3.4:443"_s);
    EXPECT_EQ(lines[5].value, u"1.5KB"_s);
    EXPECT_EQ(lines[7].value, u"fakeIp"_s);

    // No process and uid 0: neither in the line nor among the details.
    info.metadata.uid = 0;
    info.upload = 1024;
    info.download = 0;
    EXPECT_EQ(connections::trackerSourceLine(info, now), u"Just now · 1KB ↑ 0B ↓"_s);

    // The details end with the chain line, chips that pick nothing.
    connections::TrackerInfoDetailView view(info);
    ASSERT_FALSE(view.labels().isEmpty());
    EXPECT_EQ(view.labels().last()->text(), u"Proxy chains"_s);
    ASSERT_EQ(view.chainChips().size(), 2);
    EXPECT_TRUE(view.chainChips()[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(view.values().first()->textFormat(), Qt::PlainText);
}

} // namespace
} // namespace vantrel::ui::live::test
