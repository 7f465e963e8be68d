#pragma once

#include <QString>

class QWidget;

namespace vantrel::ui::kit {

// What the user made in a control marks the control, so that the route it sits in knows it holds
// something the user would lose (`Route::edits`): a road that takes the route away then asks,
// whether or not the page set a guard of its own. Text editors are marked as they are typed into
// (`watchTypedText`); the kit's choice controls mark themselves as the user chooses.
void markTyped(QWidget *source);
void markChosen(QWidget *source);
bool isTyped(const QWidget *widget);
bool isChosen(const QWidget *widget);
// Forgets what the widget and everything inside it were marked with: what it held was saved.
void forgetEdits(QWidget *within);

// From now on, every editable text editor of the application marks itself when the user types into
// it: line edits, plain and rich text edits (the code editor marks itself). Installed once; a
// second call does nothing.
void watchTypedText();

// What a marked text editor holds now, as plain text; empty for a hidden password.
QString typedTextOf(const QWidget *editor);

} // namespace vantrel::ui::kit
