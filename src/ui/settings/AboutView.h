#pragma once

#include "app/AppController.h"

#include <QCoroTask>
#include <QList>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace vantrel::ui::kit {
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

class DeveloperModeDetector;

// The header's grid: hairlines every 24 units from the top left corner,
// including the far edges only where the size is a multiple of 24.
class GridPainter final {
public:
    static constexpr double kStep = 24;
    // The offsets of the lines across an extent.
    static QList<double> lineOffsets(double extent);
    void paint(QPainter &painter, const QSizeF &size) const;
};

// The client's version and description, the hidden switch into developer
// mode (five quick taps on the version), and three actions: check for an
// update, export the masked diagnostic logs, open the log folder. The page
// keeps its own fixed green whatever the theme.
class AboutView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutView)

public:
    explicit AboutView(app::AppController &controller, QWidget *parent = nullptr);

    DeveloperModeDetector *detector() const { return m_detector; }
    QWidget *versionPill() const { return m_pill; }
    QWidget *checkUpdateCard() const { return m_checkUpdate; }
    QWidget *exportCard() const { return m_export; }
    QWidget *openLogFolderCard() const { return m_openFolder; }

    QCoro::Task<void> checkUpdate();
    QCoro::Task<void> exportDiagnosticLogs();
    void openLogFolder();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void enableDeveloperMode();

    app::AppController &m_controller;
    DeveloperModeDetector *m_detector = nullptr;
    QWidget *m_pill = nullptr;
    QWidget *m_checkUpdate = nullptr;
    QWidget *m_export = nullptr;
    QWidget *m_openFolder = nullptr;
    kit::ThemeListener *m_themeListener = nullptr;
};

} // namespace vantrel::ui::settings
