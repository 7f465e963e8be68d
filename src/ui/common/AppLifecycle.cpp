#include "ui/common/AppLifecycle.h"

#include <QGuiApplication>

namespace vantrel::ui::common {

AppLifecycle::AppLifecycle(Source source, QObject *parent)
    : QObject(parent)
{
    if (source != Source::application) {
        return;
    }
    // A platform that reports no states leaves the application inactive until a window is
    // activated; the first report is taken as the first known state.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { setState(state); });
}

void AppLifecycle::setState(Qt::ApplicationState state)
{
    const bool was = isResumed();
    m_state = state;
    if (isResumed() != was) {
        emit resumedChanged(isResumed());
    }
}

} // namespace vantrel::ui::common
