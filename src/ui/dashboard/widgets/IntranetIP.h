#pragma once

#include "state/RunTimeContainers.h"
#include "ui/dashboard/widgets/DashboardCard.h"

#include <QPointer>

#include <optional>

namespace vantrel::ui::kit {
class FadeThroughBox;
}

namespace vantrel::ui::dashboard {

class CardText;

// The local address, a progress indicator until one was determined, and
// "No network" when the answer was that there is none.
class IntranetIP final : public DashboardCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IntranetIP)

public:
    explicit IntranetIP(state::LocalIp &localIp, QWidget *parent = nullptr);

    kit::FadeThroughBox *switcher() const { return m_switcher; }
    // The address text, null while the progress indicator shows.
    CardText *addressText() const;

private:
    void show(const std::optional<QString> &address);

    kit::FadeThroughBox *m_switcher;
    std::optional<QString> m_address;
};

} // namespace vantrel::ui::dashboard
