#pragma once

#include "ui/kit/Theme.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {
class ThemeScope;
}

namespace vantrel::test {

// One kind of control as the gallery shows it, with what its "selected" and
// "error" states mean (nothing when it has no such state).
struct Specimen {
    QString name;
    std::function<QWidget *(QWidget *parent)> make;
    std::function<void(QWidget *)> select;
    std::function<void(QWidget *)> error;
};

// Turns a word the gallery shows in English into another language; empty keeps
// the English, and a word it has no text for stays English too.
using GalleryWords = std::function<QString(const QString &english)>;

QList<Specimen> gallerySpecimens(const GalleryWords &words = {});

// Every control once, top to bottom in the order Tab should reach them.
class GalleryWindow final : public QWidget {
public:
    explicit GalleryWindow(const ui::kit::Theme &theme, const GalleryWords &words = {});

    // The widgets that take focus, in their expected Tab order.
    QList<QWidget *> focusChain() const { return m_focusChain; }
    // Every control, for driving them all at once.
    QList<QWidget *> controls() const { return m_controls; }
    ui::kit::ThemeScope *scope() const { return m_scope; }

private:
    ui::kit::ThemeScope *m_scope;
    QList<QWidget *> m_focusChain;
    QList<QWidget *> m_controls;
};

// A sheet of every control in every state: one row per control, one column
// per state (enabled, hovered, focused, pressed, disabled, selected, error).
QImage stateSheet(ui::kit::ThemeMode mode);

} // namespace vantrel::test
