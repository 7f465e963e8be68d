#pragma once

#include <QObject>

#include <optional>

namespace vantrel::ui::common {

// Whether the application is in front and running ("resumed"), for pages
// that should only work while they can be seen. It follows the
// application's state unless made detached, when its owner (a test) sets
// the state itself. Until a state is known the application counts as
// resumed.
class AppLifecycle final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppLifecycle)

public:
    enum class Source { application, detached };

    explicit AppLifecycle(Source source = Source::application, QObject *parent = nullptr);

    std::optional<Qt::ApplicationState> state() const { return m_state; }
    bool isResumed() const { return !m_state || *m_state == Qt::ApplicationActive; }
    void setState(Qt::ApplicationState state);

signals:
    void resumedChanged(bool resumed);

private:
    std::optional<Qt::ApplicationState> m_state;
};

} // namespace vantrel::ui::common
