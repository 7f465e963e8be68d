#include "ui/shell/ThemeManager.h"

#include "app/AppController.h"

#include <QResizeEvent>

#include <algorithm>

namespace vantrel::ui::shell {

ThemeManager::ThemeManager(app::AppController &controller, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_child(child)
{
    setObjectName(QStringLiteral("themeManager"));
    child->setParent(this);
}

double ThemeManager::textScale(const model::TextScale &setting, double platformScale)
{
    return std::clamp(setting.enable ? setting.scale : platformScale, kMinTextScale, kMaxTextScale);
}

void ThemeManager::resizeEvent(QResizeEvent *event)
{
    m_child->setGeometry(rect());
    m_controller.updateViewSize(QSizeF(event->size()));
    QWidget::resizeEvent(event);
}

} // namespace vantrel::ui::shell
