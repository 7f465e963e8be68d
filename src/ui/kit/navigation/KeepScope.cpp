#include "ui/kit/navigation/KeepScope.h"

#include "ui/kit/navigation/Navigator.h"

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
    if (!keep && !isInView()) {
        drop();
    }
}

bool KeepScope::isInView() const
{
    // A window that is hidden (in the tray) or minimised still has its
    // current page in view; only the page switched away from is out.
    const QWidget *top = window();
    return top == this || isVisibleTo(top);
}

bool KeepScope::holdsOpened() const
{
    const auto *navigator = qobject_cast<const Navigator *>(m_child.data());
    return navigator != nullptr && navigator->canPop();
}

void KeepScope::followRoutes()
{
    // Once what was opened over a page out of view has closed, the page goes as it would have.
    if (auto *navigator = qobject_cast<Navigator *>(m_child.data())) {
        connect(navigator, &Navigator::routesChanged, this, [this] {
            if (!m_keep && !isInView()) {
                drop();
            }
        });
    }
}

void KeepScope::drop()
{
    if (!m_child || holdsOpened()) {
        return;
    }
    // Later, as the page may be the one that asked for the switch.
    QWidget *page = m_child;
    m_child = nullptr;
    layout()->removeWidget(page);
    page->hide();
    page->deleteLater();
}

void KeepScope::build()
{
    if (m_child || !m_builder) {
        return;
    }
    m_child = m_builder();
    if (m_child) {
        layout()->addWidget(m_child);
        followRoutes();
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
    if (!m_keep && !isInView()) {
        drop();
    }
}

} // namespace vantrel::ui::kit
