#include "ui/kit/navigation/KeepScope.h"

#include <QVBoxLayout>

namespace vantrel::ui::kit {

KeepScope::KeepScope(Builder builder, bool keep, QWidget *parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
    , m_keep(keep)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

void KeepScope::setKeep(bool keep)
{
    m_keep = keep;
    if (!keep && !isVisible() && m_child) {
        delete m_child.data();
    }
}

void KeepScope::build()
{
    if (m_child || !m_builder) {
        return;
    }
    m_child = m_builder();
    if (m_child) {
        layout()->addWidget(m_child);
    }
}

void KeepScope::showEvent(QShowEvent *event)
{
    build();
    QWidget::showEvent(event);
}

void KeepScope::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only an explicit hide takes the page out of view; a hidden window
    // (minimised, in the tray) keeps every page.
    if (!m_keep && m_child && isHidden()) {
        delete m_child.data();
    }
}

} // namespace vantrel::ui::kit
