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

// The text offered for the clipboard because what holds it cannot stay: Copy or Discard, asked
// again when dismissed. True when copied.
QCoro::Task<bool> offerCopy(QWidget *context, QString message, QString typed);

// What the user typed into a part whose guard of its own has no question for it (a sheet that asks
// only about a payment under way): Stay or Discard on a road that may stay, and on one that cannot
// the text offered for the clipboard. True when the part may go.
QCoro::Task<bool> askToLetTypedGo(QWidget *context, bool ending, QString typed);

// What a part that can save (or send) what the user made asks on a road that may stay: the three
// answers a user needs. Dismissed without an answer, it stays.
enum class KeepAnswer { stay, discard, save };
QCoro::Task<KeepAnswer> askSaveDiscardOrStay(QWidget *context, QString message, QString saveText);

// Makes `askAboutEdits` the question every navigator puts about a route that holds what the user
// made and has no guard of its own. Once per process; a second call does nothing more.
void installEditsQuestion();

} // namespace vantrel::ui::kit
