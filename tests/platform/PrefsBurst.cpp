// Writes a burst of preference states as fast as the store accepts them and
// prints the number of each state once its write has completed. The kill test
// stops it with SIGKILL in the middle.
#include "platform/DesktopPrefsStore.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>
#include <vector>

namespace {

using vantrel::platform::DesktopPrefsStore;

DesktopPrefsStore::Entries state(int seq)
{
    // Large enough that a write takes a while, so kills land inside writes.
    DesktopPrefsStore::Entries entries;
    entries.emplace_back(QStringLiteral("seq"), seq);
    entries.emplace_back(QStringLiteral("blob"), QString::number(seq).repeated(4000).toStdString());
    return entries;
}

QCoro::Task<> burst(DesktopPrefsStore &store, int count)
{
    std::vector<QCoro::Task<>> writes;
    writes.reserve(static_cast<std::size_t>(count));
    for (int seq = 1; seq <= count; ++seq) {
        writes.push_back(store.setMany(state(seq)));
    }
    std::puts("started");
    std::fflush(stdout);
    for (int seq = 1; seq <= count; ++seq) {
        co_await writes[static_cast<std::size_t>(seq - 1)];
        std::printf("%d\n", seq);
        std::fflush(stdout);
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vantrel::platform::AppPath paths;
    DesktopPrefsStore store(paths, nullptr);
    auto run = burst(store, 1000);
    return QCoreApplication::exec();
}
