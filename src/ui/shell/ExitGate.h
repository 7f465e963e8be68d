#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::shell {

// An exit the user asks for (the tray's Exit): what is open on the window is
// asked about first, as on a sign-out, and a route that stays keeps the
// client running. The system's request to end does not come here: it does
// not wait for a question.
QCoro::Task<void> exitAskedByUser(app::AppController &controller, QPointer<QWidget> window);

// A close or a back at the home page: it ends the client when the settings
// do not minimise on exit, and then walks the same gate first.
QCoro::Task<void> backOrExitAskedByUser(app::AppController &controller, QPointer<QWidget> window);

} // namespace vantrel::ui::shell
