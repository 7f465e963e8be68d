#include "support/WidgetShot.h"

#include <QDir>
#include <QPixmap>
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
    return widget.grab().save(path, "PNG") ? path : QString();
}

} // namespace vantrel::test
