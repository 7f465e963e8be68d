#include "support/WidgetShot.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace vantrel::test {

QString saveWidgetShot(QWidget &widget, const QString &name)
{
    QString dir = qEnvironmentVariable("VANTREL_SHOT_DIR");
    if (dir.isEmpty()) {
        dir = QStringLiteral(VANTREL_BIN_DIR "/../test-shots");
    }
    if (!QDir().mkpath(dir)) {
        return {};
    }
    const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
    if (!widget.isVisible()) {
        widget.ensurePolished();
    }
    // On a real display a shown window is taken from the screen: what the user sees, effects
    // and overlays as composed there, not a fresh render of the widget.
    if (widget.isWindow() && widget.isVisible() && QGuiApplication::platformName() == QStringLiteral("xcb")
        && widget.screen() != nullptr) {
        return widget.screen()->grabWindow(widget.winId()).save(path, "PNG") ? path : QString();
    }
    return widget.grab().save(path, "PNG") ? path : QString();
}

} // namespace vantrel::test
