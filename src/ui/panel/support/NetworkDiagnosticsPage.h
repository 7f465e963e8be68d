#pragma once

#include "panel/diagnostics/NetworkDiagnosticsService.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace vantrel::ui::kit {
class Button;
class SnackBarHost;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

struct PanelScreenContext;
class V2bInputField;

// The report's texts in the current language.
vantrel::panel::NetworkDiagnosisReportLabels networkDiagnosisReportLabels();

// Start and copy: side by side (three parts to one) when the card's content is at least 460 wide,
// stacked full width below.
class DiagnosticsButtonRow final : public QWidget {
public:
    static constexpr int kSideBySideWidth = 460;

    DiagnosticsButtonRow(QWidget *start, QWidget *copy, QWidget *parent = nullptr);
    bool sideBySide() const { return width() >= kSideBySideWidth; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_start;
    QWidget *m_copy;
};

// A test domain, a diagnosis that fills its four sections as the steps finish, and the report
// to copy for a support request.
class NetworkDiagnosticsPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkDiagnosticsPage)

public:
    NetworkDiagnosticsPage(std::shared_ptr<const vantrel::panel::NetworkDiagnosticsService> service,
        async::Clock &clock, kit::SnackBarHost &snackBars, QWidget *parent = nullptr);
    ~NetworkDiagnosticsPage() override;

    void runDiagnostics();
    void copyReport();

    bool isRunning() const { return m_running; }
    const std::optional<vantrel::panel::NetworkDiagnosisResult> &lastResult() const { return m_lastResult; }
    V2bInputField *domainField() const { return m_domain; }
    kit::Button *startButton() const { return m_start; }
    kit::Button *copyButton() const { return m_copy; }
    DiagnosticsButtonRow *buttonRow() const { return m_buttons; }

private:
    static QCoro::Task<void> run(QPointer<NetworkDiagnosticsPage> self, QString domain);
    void showProgress();
    void syncControls();

    std::shared_ptr<const vantrel::panel::NetworkDiagnosticsService> m_service;
    async::Clock &m_clock;
    kit::SnackBarHost &m_snackBars;
    std::optional<vantrel::panel::NetworkDiagnosisResult> m_lastResult;
    std::optional<vantrel::panel::NetworkDiagnosisProgress> m_progress;
    bool m_running = false;

    V2bInputField *m_domain = nullptr;
    kit::Button *m_start = nullptr;
    kit::Button *m_copy = nullptr;
    DiagnosticsButtonRow *m_buttons = nullptr;
    QWidget *m_hints = nullptr;
    QWidget *m_sections = nullptr;
    QVBoxLayout *m_sectionsLayout = nullptr;
};

// The diagnosis page over the client's own checks; the service answers the proxy state and the
// mixed port through the two readers.
NetworkDiagnosticsPage *buildNetworkDiagnosticsPage(
    const PanelScreenContext &context, std::function<bool()> vpnConnected, std::function<int()> mixedPort);

} // namespace vantrel::ui::panel
