#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "colour/ColorScheme.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/controls/ButtonBase.h"
#include "ui/panel/common/PanelLabel.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::panel {

using CommerceIcon = PanelIcon;

// One period of the purchase sheet: its name and price on an outlined plate. The chosen one is
// tinted with the primary colour, has a stronger primary border, a bold label and a check mark;
// the tint comes and goes over 160 ms on the clock (at once where the platform asks for no
// motion).
class PeriodOption final : public kit::ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PeriodOption)

public:
    static constexpr async::Duration kTintChange {160};
    static constexpr async::Duration kFrame {16};
    // The tint's strength on the chosen option.
    static constexpr double kTintAlpha = 0.12;

    // `wasChosen`: whether the option showed as chosen before this one was made in its place.
    PeriodOption(
        const QString &text, bool chosen, bool wasChosen, async::Clock &clock, QWidget *parent = nullptr);
    ~PeriodOption() override;

    bool isChosen() const { return m_chosen; }
    // 0 for an option at rest, 1 for the chosen one once its tint has come.
    double tint() const;
    kit::ButtonStyle style() const override;

protected:
    QString shownIcon() const override;

private:
    async::Clock &m_clock;
    bool m_chosen;
    double m_from;
    bool m_changing = false;
    async::TimePoint m_start {};
    async::TimerHandle m_frames;
};

// One step of a sheet fading into the next on a clock: a picture of the old step is painted
// over the host and fades out while the new step, live underneath, fades in.
class StepCrossFade final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StepCrossFade)

public:
    static constexpr async::Duration kFrame {16};

    StepCrossFade(QWidget *host, async::Clock &clock, async::Duration duration);
    ~StepCrossFade() override;

    // `incoming` sits inside the host; a fade already running ends first.
    void start(const QPixmap &outgoing, QWidget *incoming);
    // The new step was built again while the fade runs: it takes the fade over.
    void replaceIncoming(QWidget *incoming);
    void finish();
    bool isRunning() const { return m_overlay != nullptr; }
    // From 0 when the fade starts to 1 when the new step stands alone.
    double progress() const;

private:
    void showFrame();

    QWidget *m_host;
    async::Clock &m_clock;
    async::Duration m_duration;
    async::TimePoint m_start {};
    QPointer<QWidget> m_overlay;
    QPointer<QWidget> m_incoming;
    async::TimerHandle m_frames;
    async::TimerHandle m_end;
};

// The QR code of the text as black modules on white with a quiet zone of two modules, one pixel
// per module; a null image when the text cannot be encoded.
QImage renderQrCodeImage(const QString &text);

// The small white ring a filled button shows in place of its label while its request runs; it
// stays centred as the button is laid out. The caller clears the button's label.
QWidget *addButtonProgress(QWidget *button);

} // namespace vantrel::ui::panel
