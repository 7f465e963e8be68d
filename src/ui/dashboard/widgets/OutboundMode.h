#pragma once

#include "model/Enums.h"
#include "ui/dashboard/widgets/DashboardCard.h"

#include <QList>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::kit {
class ListItem;
class RadioGroup;
} // namespace vantrel::ui::kit

namespace vantrel::ui::dashboard {

// The three outbound modes, in the order the selectors show them.
inline constexpr model::Mode kModes[] = {model::Mode::rule, model::Mode::global, model::Mode::direct};
// A mode's label in the current language.
QString modeLabel(model::Mode mode);

// The outbound mode as a list of three radio rows. A choice goes through
// the controller; the rows follow the stored mode.
class OutboundMode final : public DashboardCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutboundMode)

public:
    explicit OutboundMode(app::AppController &controller, QWidget *parent = nullptr);

    kit::RadioGroup *group() const { return m_group; }
    // The rows in the order of kModes.
    const QList<kit::ListItem *> &rows() const { return m_rows; }
    // The row whose radio is on, or -1.
    int selectedRow() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void shareRows();

    kit::RadioGroup *m_group;
    QWidget *m_list;
    QList<kit::ListItem *> m_rows;
};

} // namespace vantrel::ui::dashboard
