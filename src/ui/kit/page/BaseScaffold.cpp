/*
 * Packs a title, body and actions into ScaffoldProps for a CommonScaffold, which fills this widget
 * without margins and becomes its child through the layout.
 */
#include "ui/kit/page/BaseScaffold.h"

#include "ui/kit/page/CommonScaffold.h"

#include <QVBoxLayout>

namespace vantrel::ui::kit {

BaseScaffold::BaseScaffold(const QString &title, QWidget *body, QList<QWidget *> actions, QWidget *parent)
    : QWidget(parent)
{
    ScaffoldProps props;
    props.title = title;
    props.body = body;
    props.actions = std::move(actions);
    m_scaffold = new CommonScaffold(std::move(props));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

} // namespace vantrel::ui::kit
