/*
 * Shows the outbound mode as a segmented bar with a coloured strip beneath it. A tap only asks the
 * controller for the mode; the look changes when the stored mode does, through setMode(). That
 * method moves m_shown and m_shownLabels, the colours on screen, towards those of the new mode,
 * and applyShown() hands them to the bar and the strip. A theme change goes through applyTheme(),
 * which sets the sizes again and takes the new colours without animation.
 */
#include "ui/dashboard/widgets/OutboundModeV2.h"

#include "app/AppController.h"
#include "ui/dashboard/widgets/OutboundMode.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/lists/CommonCard.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vantrel::ui::dashboard {

namespace {

// Linear in each channel, alpha included: red 0.2 to 0.6 at t = 0.5 gives 0.4. The easing curve
// used below stays within 0 and 1, so the channels do not leave their range.
QColor mixColour(const QColor &from, const QColor &to, double t)
{
    const auto channel = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(static_cast<float>(channel(from.redF(), to.redF())),
        static_cast<float>(channel(from.greenF(), to.greenF())),
        static_cast<float>(channel(from.blueF(), to.blueF())),
        static_cast<float>(channel(from.alphaF(), to.alphaF())));
}

// The strip under the bar: the full width of the card, its bottom corners
// kept inside the card's rounded shape.
class ModeStrip final : public QWidget {
public:
    ModeStrip(const OutboundModeV2 &owner, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_owner(owner)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // The colour is asked of the owner at each paint, so a changed colour needs only an update()
    // of the strip.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The card's shape is in the card's coordinates; it is shifted back by the strip's place
        // in the card to clip in the strip's own. For a strip at (0, 88) the shape moves up by 88.
        const QPoint offset = mapTo(m_owner.card(), QPoint(0, 0));
        painter.setClipPath(m_owner.card()->shape().translated(-offset));
        painter.fillRect(rect(), m_owner.stripColor());
    }

private:
    // A reference to the card that holds the strip as a child, so it is valid for as long as the
    // strip can paint.
    const OutboundModeV2 &m_owner;
};

} // namespace

OutboundModeV2::OutboundModeV2(app::AppController &controller, QWidget *parent)
    : DashboardCard(1, std::nullopt, Press::none, parent)
    , m_mode(controller.root().configStates().patchClashConfigProvider().ref().mode)
{
    std::vector<std::pair<model::Mode, QString>> segments;
    for (const model::Mode mode : kModes) {
        segments.emplace_back(mode, modeLabel(mode));
    }
    kit::TabBarLook look;
    // The bar brings no insets of its own, as the box around it gives the margin of 12.
    look.insets = QMargins();
    m_tabs = new kit::CommonTabBar<model::Mode>(
        std::move(segments), m_mode, [&controller](const model::Mode &mode) { controller.changeMode(mode); },
        look);
    auto *box = new QWidget;
    auto *padded = new QVBoxLayout(box);
    padded->setContentsMargins(12, 12, 12, 12);
    padded->addWidget(m_tabs);
    m_strip = new ModeStrip(*this);
    bodyLayout()->addWidget(box, 1);
    bodyLayout()->addWidget(m_strip);

    m_listener = new kit::ThemeListener(this, [this] { applyTheme(); });
    // Gives the first colours and sizes before the mode is followed, so a later change of mode has
    // a valid colour to start from.
    applyTheme();
    controller.root().configStates().patchClashConfigProvider().select(
        this, [](const model::ClashConfig &config) { return config.mode; },
        state::Listener<model::Mode>(
            [this](const model::Mode *, const model::Mode &mode) { setMode(mode, true); }));
}

QColor OutboundModeV2::modeColor(model::Mode mode) const
{
    const kit::Theme &theme = this->theme();
    switch (mode) {
    case model::Mode::rule:
        return theme.color(colour::Role::secondaryContainer);
    case model::Mode::global:
        return darken3PrimaryContainer(this);
    case model::Mode::direct:
        return theme.color(colour::Role::tertiaryContainer);
    }
    // Reached only by a value outside the enumerators, which a cast from an int can produce.
    return theme.color(colour::Role::secondaryContainer);
}

QColor OutboundModeV2::getTextColor(model::Mode mode) const
{
    const kit::Theme &theme = this->theme();
    switch (mode) {
    case model::Mode::rule:
        return theme.color(colour::Role::onSecondaryContainer);
    case model::Mode::global:
        return theme.color(colour::Role::onPrimaryContainer);
    case model::Mode::direct:
        return theme.color(colour::Role::onTertiaryContainer);
    }
    return theme.color(colour::Role::onSurface);
}

QColor OutboundModeV2::stripColor() const
{
    return kit::opacity50(m_shown);
}

bool OutboundModeV2::isAnimating() const
{
    // Both tests are needed: the pointer is null before the first run and after a run is deleted,
    // while a stopped run exists until its deferred deletion.
    return m_run != nullptr && m_run->state() == QAbstractAnimation::Running;
}

// One colour for each segment, in the order of kModes in which the segments were built. With
// global selected this gives onSurface, onPrimaryContainer, onSurface.
QList<QColor> OutboundModeV2::targetLabels() const
{
    QList<QColor> labels;
    for (const model::Mode mode : kModes) {
        labels << (mode == m_mode ? getTextColor(mode) : theme().color(colour::Role::onSurface));
    }
    return labels;
}

void OutboundModeV2::setMode(model::Mode mode, bool animated)
{
    m_mode = mode;
    m_tabs->setSelectedValue(mode);
    // The start is what is on screen now, not the colour of the last mode, so a change in the
    // middle of a run goes on from the mixed colour without a jump.
    const QColor fromColour = m_shown;
    const QList<QColor> fromLabels = m_shownLabels;
    const QColor toColour = modeColor(mode);
    const QList<QColor> toLabels = targetLabels();
    // The old run has to stop first, or two runs would write m_shown in turn.
    if (m_run) {
        m_run->stop();
        m_run->deleteLater();
    }
    // A default QColor is invalid, so the very first call has nothing to mix from and sets the
    // target at once.
    if (!animated || !fromColour.isValid()) {
        m_shown = toColour;
        m_shownLabels = toLabels;
        applyShown();
        return;
    }
    // The ends are captured by value, because each step overwrites the members they were taken
    // from.
    m_run = kit::motion::animate(this, std::chrono::milliseconds(kColourMs),
        kit::motion::cubicBezier(0.42, 0, 0.58, 1),
        [this, fromColour, toColour, fromLabels, toLabels](double t) {
            m_shown = mixColour(fromColour, toColour, t);
            m_shownLabels.clear();
            for (int i = 0; i < toLabels.size(); ++i) {
                // A label without a starting colour falls back to its target and so shows it from
                // the first step.
                m_shownLabels << mixColour(fromLabels.value(i, toLabels[i]), toLabels[i], t);
            }
            applyShown();
        });
}

void OutboundModeV2::applyShown()
{
    m_tabs->setThumbColor(m_shown);
    m_tabs->setLabelColors(m_shownLabels);
    m_strip->update();
}

void OutboundModeV2::applyTheme()
{
    const kit::Theme &theme = this->theme();
    const double k = theme.ap(1);
    const double height = getWidgetHeight(1, theme);
    m_strip->setFixedHeight(static_cast<int>(std::round(8 * k)));
    kit::TabBarLook look;
    look.insets = QMargins();
    m_tabs->setLook(look);
    // What is left after the strip (8 * k) and the box's margins (12 + 12): a height of 100 with k
    // = 1 gives 68. Never below 0.
    m_tabs->setRowHeight(std::max(0.0, height - 8 * k - 24));
    m_tabs->setLabelSize(theme.text.titleSmall().size + 1);
    // A new theme is a new set of colours, not a change of mode.
    setMode(m_mode, false);
}

} // namespace vantrel::ui::dashboard
