/*
 * Gives the painted widget tests a window with a fixed theme and manual control over its
 * animations. PaintedWindow puts a ThemeScope on itself, and the functions below find the running
 * animations among a widget's descendants and move them on without waiting. Stepping only makes
 * sense in a window built with `still` set to false.
 */
#pragma once

#include "colour/ColorScheme.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeScope.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace vantrel::test {

// The seed colour is fixed, so colours repeat from run to run. Any mode other than light gets the
// dark scheme.
inline ui::kit::Theme paintedTheme(ui::kit::ThemeMode mode)
{
    const auto generated
        = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, mode != ui::kit::ThemeMode::light);
    return ui::kit::buildClientTheme(generated, mode, 1.0);
}

// A themed window. With `still` its animations end at once.
class PaintedWindow final : public QWidget {
public:
    explicit PaintedWindow(ui::kit::ThemeMode mode = ui::kit::ThemeMode::light, bool still = true)
    {
        scope = new ui::kit::ThemeScope(this, paintedTheme(mode));
        scope->setReducedMotion(still);
    }

    ui::kit::ThemeScope *scope;
};

// Guarded pointers, because moving one animation may delete another in the list; callers check
// each before use.
inline QList<QPointer<QVariantAnimation>> runningAnimations(QWidget &root)
{
    QList<QPointer<QVariantAnimation>> running;
    for (QVariantAnimation *animation : root.findChildren<QVariantAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running) {
            running.append(animation);
        }
    }
    return running;
}

// Moves every running animation under the widget to the given time of its
// run, as virtual time would.
inline void stepAnimationsTo(QWidget &root, int milliseconds)
{
    for (const QPointer<QVariantAnimation> &animation : runningAnimations(root)) {
        if (animation) {
            animation->setCurrentTime(std::min(milliseconds, animation->duration()));
        }
    }
}

inline void finishAllAnimations(QWidget &root)
{
    // Ending one animation may start the next, so the search is repeated. The limit stops a
    // looping animation from holding the test forever.
    for (int round = 0; round < 10; ++round) {
        const auto running = runningAnimations(root);
        if (running.isEmpty()) {
            break;
        }
        for (const QPointer<QVariantAnimation> &animation : running) {
            if (animation) {
                animation->setCurrentTime(animation->duration());
            }
        }
    }
    // Deletes objects released with deleteLater now, as no event loop is running to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace vantrel::test
