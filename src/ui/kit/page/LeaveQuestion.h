#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace vantrel::ui::kit {

// What a route holding unsaved changes asks when a road that cannot be
// turned back takes it away (the session has ended): the changes are saved
// or let go, and there is no staying. Asked again when it is dismissed
// without an answer. True: save; false: let go, or the context went.
QCoro::Task<bool> askSaveOrLetGo(QWidget *context, QString message, QString title = {});

} // namespace vantrel::ui::kit
