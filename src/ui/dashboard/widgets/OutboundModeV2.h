#pragma once

#include "model/Enums.h"
#include "ui/dashboard/widgets/DashboardCard.h"
#include "ui/kit/painted/CommonTabBar.h"

#include <QColor>
#include <QList>
#include <QPointer>

class QVariantAnimation;

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::dashboard {

// The outbound mode as a sliding segmented bar over a strip of the mode's
// colour. The thumb, the strip and the labels move to the colours of a new
// mode together; the first look shows them at once.
class OutboundModeV2 final : public DashboardCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutboundModeV2)

public:
    static constexpr int kColourMs = 300;

    explicit OutboundModeV2(app::AppController &controller, QWidget *parent = nullptr);

    // The colour of a mode's thumb and strip.
    QColor modeColor(model::Mode mode) const;
    // The label colour of the selected mode.
    QColor getTextColor(model::Mode mode) const;

    kit::CommonTabBar<model::Mode> *tabBar() const { return m_tabs; }
    QWidget *strip() const { return m_strip; }
    // The colour shown now, between the last mode's and the current one's.
    QColor shownColor() const { return m_shown; }
    QColor stripColor() const;
    QList<QColor> labelColors() const { return m_shownLabels; }
    bool isAnimating() const;

private:
    void setMode(model::Mode mode, bool animated);
    QList<QColor> targetLabels() const;
    void applyShown();
    void applyTheme();

    model::Mode m_mode;
    kit::CommonTabBar<model::Mode> *m_tabs;
    QWidget *m_strip;
    QColor m_shown;
    QList<QColor> m_shownLabels;
    QPointer<QVariantAnimation> m_run;
    kit::ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::dashboard
