#include "platform/desktop/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel::platform {

namespace {

// The handler can touch nothing but these: an async-signal-safe write to a
// descriptor fixed before the handler was installed.
std::atomic<int> g_writeEnd {-1};
int g_readEnd = -1;

constexpr std::array kSignals {SIGTERM, SIGINT};
struct sigaction g_previous[kSignals.size()];

void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe drops the byte; hundreds of requests still wait unread.
    [[maybe_unused]] const auto written = ::write(g_writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(WindowExtManager &manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{
    if (g_writeEnd.load() >= 0) {
        throw std::runtime_error("termination signals are already taken");
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make the termination pipe");
    }
    g_readEnd = ends[0];
    g_writeEnd.store(ends[1]);
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

TerminationSignals::~TerminationSignals()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    delete m_notifier;
    ::close(g_readEnd);
    ::close(g_writeEnd.exchange(-1));
    g_readEnd = -1;
}

void TerminationSignals::drain()
{
    std::array<char, 64> bytes {};
    ssize_t count = 0;
    while ((count = ::read(g_readEnd, bytes.data(), bytes.size())) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            m_manager.handleMethodCall(QStringLiteral("shouldTerminate"));
        }
    }
}

} // namespace vantrel::platform
