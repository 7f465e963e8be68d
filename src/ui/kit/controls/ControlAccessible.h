#pragma once

#include <QAccessible>

class QWidget;

namespace vantrel::ui::kit {

// Gives a painted control the role that assistive technology should
// announce. Qt knows the roles of its own widget classes only, so the kit
// registers one factory that answers for any widget given a role here.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

} // namespace vantrel::ui::kit
