#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "ui/dashboard/widgets/DashboardCard.h"

#include <QObject>

#include <QCoroTask>

#include <functional>

namespace vantrel::corelink {
class CoreController;
}

namespace vantrel::ui::dashboard {

class CardText;

// The last memory total in bytes, one for the whole program: every memory
// card shows it and a new card starts from it.
class MemoryFigure final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MemoryFigure)

public:
    MemoryFigure() = default;
    static MemoryFigure &shared();

    qint64 value() const { return m_value; }
    void setValue(qint64 bytes);

signals:
    void changed(qint64 bytes);

private:
    qint64 m_value = 0;
};

// Where the memory card reads from.
struct MemorySources {
    // The client's own resident memory in bytes, 0 when it cannot be read.
    std::function<qint64()> clientMemory;
    // Whether a core is linked now; the core's figure is asked only then.
    std::function<bool()> coreLinked;
    // The core's memory in bytes, 0 when unknown; may throw.
    std::function<QCoro::Task<qint64>()> coreMemory;
    // Asks the core to collect garbage; nothing waits for it.
    std::function<void()> requestGc;
};

// The client's resident memory from the platform, and the core through its
// link.
MemorySources memorySources(corelink::CoreController &core);

// The memory of the client and its core together. It reads every 2 s while
// it is shown: each reading waits for a painted frame, and the next is
// timed only once a reading has finished, so a slow core delays the
// readings and they never overlap. A press asks the core to collect
// garbage; the figure follows with the next reading.
class MemoryInfo final : public DashboardCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MemoryInfo)

public:
    static constexpr async::Duration kInterval {2000};

    MemoryInfo(async::Clock &clock, MemorySources sources, QWidget *parent = nullptr);
    ~MemoryInfo() override;

    CardText *valueText() const { return m_value; }
    CardText *unitText() const { return m_unit; }
    // A reading waits for the next painted frame, or runs now.
    bool waitingForFrame() const { return m_waitingForFrame; }
    bool readingInFlight() const { return m_reading; }
    bool nextReadingTimed() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<void> updateMemory(QPointer<MemoryInfo> self);
    void awaitFrame();
    void show(qint64 bytes);

    async::Clock &m_clock;
    MemorySources m_sources;
    async::TimerHandle m_timer;
    bool m_waitingForFrame = false;
    bool m_reading = false;
    CardText *m_value;
    CardText *m_unit;
};

} // namespace vantrel::ui::dashboard
