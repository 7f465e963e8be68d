#pragma once

#include "model/Enums.h"
#include "ui/kit/painted/CommonTabBar.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>

class QVariantAnimation;

namespace vantrel::app {
class AppController;
} // namespace vantrel::app

namespace vantrel::panel {
class UserNotifier;
} // namespace vantrel::panel

namespace vantrel::ui::common {
class AppLifecycle;
class PageVisibility;
} // namespace vantrel::ui::common

namespace vantrel::ui::kit {
class ThemeListener;
class ThemeScope;
} // namespace vantrel::ui::kit

namespace vantrel::ui::dashboard {

class StartDisc;
class StartStatusArea;
class TunChip;

// The sizes of the two layouts of the start button.
struct StartButtonMetrics {
    double diameter = 145;
    double iconSize = 64;
    double boxWidth = 180;
    // Above and below the status area.
    double gap = 24;
    // The mode switch and the TUN chip.
    double rowHeight = 40;
    double rowInset = 4;
    // Room around the button for its shadows and the swollen halo ring.
    double halo = 20;

    static StartButtonMetrics of(bool compact);
};

// The round button that starts and stops the proxy, with the run time and
// traffic under it and the outbound-mode and TUN switches below. A tap shows
// the new state at once and hands it to the controller 300 ms later, so a
// burst of taps ends in one change; afterwards the button follows the run
// time again, whoever started or stopped the proxy. While running and seen,
// the button breathes. Hidden for an expired panel account.
class BigStartButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BigStartButton)

public:
    static constexpr int kDebounceMs = 300;
    static constexpr int kBreathMs = 2000;

    BigStartButton(app::AppController &controller, panel::UserNotifier &user, common::AppLifecycle *lifecycle,
        bool compact, QWidget *parent = nullptr);
    ~BigStartButton() override;

    void handleSwitchStart();

    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    bool isRunning() const { return m_running; }
    bool isBreathing() const { return m_breathing; }
    bool isUserExpired() const { return m_expired; }
    // The breathing as painted now, 0 at rest.
    double breath() const { return m_breath; }
    double buttonScale() const;
    double ringScale() const;
    double ringOpacity() const;

    QWidget *disc() const;
    QWidget *statusArea() const;
    kit::CommonTabBar<model::Mode> *modeBar() const { return m_modeBar; }
    QAbstractButton *tunChip() const;
    QWidget *modeRow() const { return m_modeRow; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setRunning(bool running);
    void followRunTime();
    void syncBreathing();
    void showForPlan();
    void setBreath(double value);
    void placeChildren();
    void rebuildModeBar();
    bool windowShown() const;

    app::AppController &m_controller;
    panel::UserNotifier &m_user;
    bool m_compact;
    StartButtonMetrics m_metrics;
    bool m_running = false;
    bool m_expired = false;
    bool m_breathing = false;
    double m_breath = 0;
    std::unique_ptr<common::AppLifecycle> m_ownLifecycle;
    common::PageVisibility *m_visibility = nullptr;
    QPointer<QWidget> m_watchedWindow;
    QPointer<kit::ThemeScope> m_motionScope;
    QMetaObject::Connection m_motionConnection;
    QVariantAnimation *m_breathRun;
    StartDisc *m_disc;
    StartStatusArea *m_status;
    QWidget *m_modeRow;
    kit::CommonTabBar<model::Mode> *m_modeBar = nullptr;
    TunChip *m_tun;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::dashboard
