#include "ui/shell/ThemeManager.h"

#include "app/AppController.h"

#include <QResizeEvent>

namespace vantrel::ui::shell {

ThemeManager::ThemeManager(app::AppController &controller, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_child(child)
{
    setObjectName(QStringLiteral("themeManager"));
    child->setParent(this);
}

void ThemeManager::resizeEvent(QResizeEvent *event)
{
    m_child->setGeometry(rect());
    m_controller.updateViewSize(QSizeF(event->size()));
    QWidget::resizeEvent(event);
}

} // namespace vantrel::ui::shell
