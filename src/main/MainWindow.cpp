/*
 * Builds a titled top-level window whose whole content is one centred text label.
 */
#include "main/MainWindow.h"

#include <QLabel>

namespace vantrel::app {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setMinimumSize(600, 400);
    resize(1040, 720);

    auto *placeholder = new QLabel(QStringLiteral("Vantrel"), this);
    placeholder->setObjectName(QStringLiteral("placeholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setTextFormat(Qt::PlainText);
    // The window takes ownership of the label and deletes it with itself.
    setCentralWidget(placeholder);
}

} // namespace vantrel::app
