#include "ui/kit/lists/GenActions.h"

#include <QHBoxLayout>
#include <QWidget>

#include <cmath>

namespace vantrel::ui::kit {

QWidget *genActions(const QList<QWidget *> &actions, double space)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("actions"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (i > 0) {
            layout->addSpacing(static_cast<int>(std::round(space)));
        }
        layout->addWidget(actions[i], 0, Qt::AlignVCenter);
    }
    layout->addSpacing(8);
    return row;
}

} // namespace vantrel::ui::kit
