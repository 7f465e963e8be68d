/*
 * Shows the outbound modes as radio rows and keeps them equal to the stored configuration. A
 * choice, whether on the radio or elsewhere on the row, goes to the controller; the selection on
 * the configuration then sets the radio group, which also covers changes made elsewhere. The rows
 * share the height of their list and are measured again whenever the list is resized.
 */
#include "ui/dashboard/widgets/OutboundMode.h"

#include "app/AppController.h"
#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"
#include "ui/kit/controls/Radio.h"
#include "ui/kit/lists/ListItem.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::dashboard {

// The label is looked up under the mode's enum text at each call, so a string kept by a caller
// stays in the language of that call.
QString modeLabel(model::Mode mode)
{
    return i18n::Localization::instance().textForName(model::enumQtText(mode));
}

OutboundMode::OutboundMode(app::AppController &controller, QWidget *parent)
    : DashboardCard(2,
        CardHeading {[](const i18n::AppLocalizations &texts) { return texts.outboundMode(); },
            QStringLiteral("call_split")},
        Press::feedbackOnly, parent)
    , m_group(new kit::RadioGroup(this))
    , m_list(new QWidget)
{
    setInsets([](QMarginsF) { return QMarginsF(0, 12, 0, 16); });
    auto &patch = controller.root().configStates().patchClashConfigProvider();
    // Set before the connection below, so the starting value is not sent to the controller as if
    // it were a choice.
    m_group->setValue(static_cast<int>(patch.ref().mode));
    // The radio itself reports through the group, the rest of the row
    // through its tap; both choose the row's mode.
    connect(m_group, &kit::RadioGroup::valueChanged, this, [&controller](const QVariant &value) {
        // An invalid value means that no radio is chosen; toInt() would turn it into 0, which
        // would then be passed on as a mode.
        if (value.isValid()) {
            controller.changeMode(static_cast<model::Mode>(value.toInt()));
        }
    });
    auto *column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const double k = theme().ap(1);
    for (const model::Mode mode : kModes) {
        kit::ListItemProps props;
        props.title = modeLabel(mode);
        props.dense = true;
        props.horizontalTitleGap = 4;
        props.padding = QMarginsF(12 * k, 0, 16 * k, 0);
        // The row's value is the mode as an int, the same form the group's value has here and in
        // the listener below; the two must match for the radio to be on. The callback holds the
        // controller by reference, so the controller must outlive the card.
        props.delegate = kit::RadioDelegate {
            static_cast<int>(mode), m_group, [&controller, mode] { controller.changeMode(mode); }};
        auto *row = new kit::ListItem(std::move(props));
        row->setObjectName(QStringLiteral("mode-") + model::enumQtText(mode));
        // The passed texts are not used; the binding serves to read modeLabel() again when the
        // language changes.
        i18n::bindText(
            row, [mode](const i18n::AppLocalizations &) { return modeLabel(mode); },
            [row](const QString &text) { row->setText(text); });
        column->addWidget(row);
        m_rows.append(row);
    }
    bodyLayout()->addWidget(m_list, 1);
    // Installed after the rows are added, because shareRows() divides by their number.
    m_list->installEventFilter(this);
    patch.select(
        this, [](const model::ClashConfig &config) { return config.mode; },
        state::Listener<model::Mode>([this](const model::Mode *, const model::Mode &mode) {
            m_group->setValue(static_cast<int>(mode));
        }));
}

int OutboundMode::selectedRow() const
{
    // Reads the radios themselves, not the group's value, so it tells what the rows really show. A
    // row without a radio is passed over.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->radio() != nullptr && m_rows[i]->radio()->isChecked()) {
            return i;
        }
    }
    return -1;
}

bool OutboundMode::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::Resize) {
        shareRows();
    }
    return DashboardCard::eventFilter(watched, event);
}

void OutboundMode::shareRows()
{
    // Three equal shares of whatever height the card leaves them.
    const int share = std::max(0, m_list->height() / static_cast<int>(m_rows.size()));
    for (kit::ListItem *row : m_rows) {
        // The division drops the remainder: a list 100 high gives rows of 33 and leaves one pixel.
        // The tile inside gets the same height as its row.
        row->setFixedHeight(share);
        row->tile()->setFixedHeight(share);
    }
}

} // namespace vantrel::ui::dashboard
