#include "ui/panel/support/NetworkDiagnosticsPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/Theme.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/panel/common/PanelScreenContext.h"
#include "ui/panel/common/PanelSnackBar.h"
#include "ui/panel/common/V2bInputField.h"
#include "ui/panel/support/SupportParts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::panel {

namespace {

using namespace vantrel::panel;

constexpr int kCardPadding = 16;

QWidget *card(QWidget *content)
{
    auto *surface = new SupportSurface(colour::Role::surfaceContainerLow, 16);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->addWidget(content);
    return surface;
}

QWidget *sectionTitle(const QString &text)
{
    auto *title = new SupportText(text, kit::TextRole::titleSmall, colour::Role::primary);
    title->setWeight(600);
    title->setContentsMargins(4, 8, 4, 0);
    return title;
}

enum class RowTone { success, error, muted };

// Icon, title, optional subtitle under it, optional trailing text at the right.
QWidget *resultRow(const QString &icon, RowTone tone, const QString &title, const QString &subtitle = {},
    const QString &trailing = {})
{
    auto *row = new QWidget();
    row->setObjectName(QStringLiteral("diagnosticsRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    auto *glyph = new SupportIcon(
        icon, tone == RowTone::error ? colour::Role::error : colour::Role::onSurfaceVariant, 20, 24);
    glyph->setSuccessTone(tone == RowTone::success);
    glyph->setObjectName(QStringLiteral("diagnosticsRowIcon"));
    line->addWidget(glyph, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *heading = new SupportText(title, kit::TextRole::bodyLarge,
        tone == RowTone::error ? colour::Role::error : colour::Role::onSurface);
    heading->setObjectName(QStringLiteral("diagnosticsRowTitle"));
    texts->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto *below = new SupportText(subtitle, kit::TextRole::bodySmall, colour::Role::onSurfaceVariant);
        below->setObjectName(QStringLiteral("diagnosticsRowSubtitle"));
        below->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(below);
    }
    line->addLayout(texts, 1);
    if (!trailing.isEmpty()) {
        auto *right = new SupportText(trailing, kit::TextRole::labelMedium, colour::Role::onSurfaceVariant);
        right->setWordWrap(false);
        line->addWidget(right, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget *pendingRow(const QString &text)
{
    auto *row = new QWidget();
    row->setObjectName(QStringLiteral("diagnosticsPending"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(2, 6, 0, 6);
    line->setSpacing(12);
    auto *spinner = new kit::CircularProgress();
    spinner->setFixedSize(20, 20);
    line->addWidget(spinner);
    line->addWidget(new SupportText(text, kit::TextRole::bodyMedium, colour::Role::onSurfaceVariant), 1);
    return row;
}

// Paragraphs of a description: one per non-blank line, 5 apart.
// One label per line of the text; a language may break it into another number of lines, so a
// switch lays the lines out anew.
QWidget *hintDescription(i18n::TextOf textOf)
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    i18n::bindText(box, std::move(textOf), [column](const QString &text) {
        while (QLayoutItem *item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        QStringList lines;
        for (const QString &line : text.split(u'\n')) {
            if (!line.trimmed().isEmpty()) {
                lines << line.trimmed();
            }
        }
        if (lines.size() < 2) {
            lines = QStringList {text};
        }
        for (const QString &line : lines) {
            column->addWidget(
                new SupportText(line, kit::TextRole::bodySmall, colour::Role::onSurfaceVariant));
        }
    });
    return box;
}

QWidget *hintRow(const QString &icon, i18n::TextOf title, i18n::TextOf description)
{
    auto *row = new QWidget();
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);
    line->addWidget(new SupportIcon(icon, colour::Role::primary, 20, 24), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto *heading = new SupportText(QString(), kit::TextRole::bodyLarge, colour::Role::onSurface);
    i18n::bindText(heading, std::move(title));
    heading->setWeight(600);
    texts->addWidget(heading);
    texts->addWidget(hintDescription(std::move(description)));
    line->addLayout(texts, 1);
    return row;
}

void addProbeRows(QVBoxLayout *rows, const QList<NetworkHttpsProbeResult> &probes, bool completed)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    for (const NetworkHttpsProbeResult &probe : probes) {
        const QString elapsed = QString::number(probe.elapsedMs) + u"ms";
        if (probe.success) {
            rows->addWidget(resultRow(QStringLiteral("check_circle"), RowTone::success, probe.host,
                u"HTTP " + (probe.statusCode ? QString::number(*probe.statusCode) : QStringLiteral("-")),
                elapsed));
        } else {
            rows->addWidget(resultRow(QStringLiteral("error"), RowTone::error, probe.host,
                elapsed + u" \u2014 " + probe.error.value_or(texts.networkDiagnosticsRequestFailed())));
        }
    }
    if (completed && probes.isEmpty()) {
        rows->addWidget(
            resultRow(QStringLiteral("info"), RowTone::muted, texts.networkDiagnosticsNoHttpsProbeTarget()));
    }
    if (!completed) {
        rows->addWidget(pendingRow(texts.checking()));
    }
}

QString skipReasonText(NetworkProxyHttpsSkipReason reason)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    return reason == NetworkProxyHttpsSkipReason::vpnDisconnected
        ? texts.networkDiagnosticsProxyHttpsSkippedDisconnected()
        : texts.networkDiagnosticsProxyHttpsSkippedNoPort();
}

} // namespace

NetworkDiagnosisReportLabels networkDiagnosisReportLabels()
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    return {texts.networkDiagnosticsReportTitle(), texts.networkDiagnosticsReportTime(),
        texts.networkDiagnosticsReportDomain(), texts.networkDiagnosticsVpnStatus(),
        texts.networkDiagnosticsConnected(), texts.networkDiagnosticsDisconnected(),
        texts.networkDiagnosticsDnsResolution(), texts.networkDiagnosticsReportDirectHttps(),
        texts.networkDiagnosticsReportProxyHttps(), texts.networkDiagnosticsProxyHttpsSkippedDisconnected(),
        texts.networkDiagnosticsProxyHttpsSkippedNoPort(), texts.networkDiagnosticsNoHttpsProbeTarget(),
        texts.networkDiagnosticsNoDnsResult(), texts.networkDiagnosticsRequestFailed()};
}

DiagnosticsButtonRow::DiagnosticsButtonRow(QWidget *start, QWidget *copy, QWidget *parent)
    : QWidget(parent)
    , m_start(start)
    , m_copy(copy)
{
    start->setParent(this);
    copy->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int DiagnosticsButtonRow::heightForWidth(int width) const
{
    const int high = std::max(m_start->sizeHint().height(), m_copy->sizeHint().height());
    return width >= kSideBySideWidth ? high : high * 2 + 10;
}

QSize DiagnosticsButtonRow::sizeHint() const
{
    return {kSideBySideWidth, heightForWidth(kSideBySideWidth)};
}

void DiagnosticsButtonRow::resizeEvent(QResizeEvent *)
{
    const int high = std::max(m_start->sizeHint().height(), m_copy->sizeHint().height());
    if (sideBySide()) {
        const int gap = 14;
        const int startWidth = (width() - gap) * 3 / 4;
        m_start->setGeometry(0, 0, startWidth, high);
        m_copy->setGeometry(startWidth + gap, 0, width() - startWidth - gap, high);
    } else {
        m_start->setGeometry(0, 0, width(), high);
        m_copy->setGeometry(0, high + 10, width(), high);
    }
    setMinimumHeight(heightForWidth(width()));
    setMaximumHeight(heightForWidth(width()));
}

NetworkDiagnosticsPage::NetworkDiagnosticsPage(std::shared_ptr<const NetworkDiagnosticsService> service,
    async::Clock &clock, kit::SnackBarHost &snackBars, QWidget *parent)
    : QWidget(parent)
    , m_service(std::move(service))
    , m_clock(clock)
    , m_snackBars(snackBars)
{
    setObjectName(QStringLiteral("networkDiagnosticsPage"));
    const i18n::AppLocalizations &texts = i18n::appLocalizations();

    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);

    auto *controls = new QWidget();
    auto *controlRows = new QVBoxLayout(controls);
    controlRows->setContentsMargins(0, 0, 0, 0);
    controlRows->setSpacing(14);
    m_domain = new V2bInputField();
    m_domain->setObjectName(QStringLiteral("networkDiagnosticsDomain"));
    i18n::bindText(
        m_domain, [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsDomain(); },
        [this](const QString &label) {
            m_domain->setHintText(label);
            m_domain->setSemanticLabel(label);
        });
    m_domain->setText(QString::fromUtf16(kDefaultDiagnosticDomain));
    connect(m_domain, &V2bInputField::submitted, this, [this] { runDiagnostics(); });
    controlRows->addWidget(m_domain);
    m_start = new kit::Button(kit::ButtonKind::filled, texts.networkDiagnosticsStart());
    m_start->setObjectName(QStringLiteral("networkDiagnosticsStart"));
    i18n::bindText(m_start, [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsStart(); });
    m_start->setIconName(QStringLiteral("play_arrow"));
    connect(m_start, &QAbstractButton::clicked, this, [this] { runDiagnostics(); });
    m_copy = new kit::Button(kit::ButtonKind::outlined, texts.networkDiagnosticsCopyReport());
    m_copy->setObjectName(QStringLiteral("networkDiagnosticsCopy"));
    i18n::bindText(m_copy, [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsCopyReport(); });
    m_copy->setIconName(QStringLiteral("content_copy"));
    connect(m_copy, &QAbstractButton::clicked, this, [this] { copyReport(); });
    m_buttons = new DiagnosticsButtonRow(m_start, m_copy);
    controlRows->addWidget(m_buttons);
    column->addWidget(card(controls));

    auto *hintContent = new QWidget();
    auto *hintRows = new QVBoxLayout(hintContent);
    hintRows->setContentsMargins(0, 0, 0, 0);
    hintRows->setSpacing(4);
    auto *hintHead = new QHBoxLayout();
    hintHead->setSpacing(12);
    hintHead->addWidget(
        new SupportIcon(QStringLiteral("search"), colour::Role::primary, 24, 28), 0, Qt::AlignTop);
    auto *hintTitles = new QVBoxLayout();
    auto *hintTitle = new SupportText(QString(), kit::TextRole::titleMedium, colour::Role::onSurface);
    i18n::bindText(
        hintTitle, [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsInstructionsTitle(); });
    hintTitle->setWeight(700);
    hintTitles->addWidget(hintTitle);
    auto *hintSubtitle = new SupportText(QString(), kit::TextRole::bodySmall, colour::Role::onSurfaceVariant);
    i18n::bindText(hintSubtitle,
        [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsInstructionsSubtitle(); });
    hintTitles->addWidget(hintSubtitle);
    hintHead->addLayout(hintTitles, 1);
    hintRows->addLayout(hintHead);
    hintRows->addSpacing(8);
    hintRows->addWidget(hintRow(
        QStringLiteral("dns"), [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsDnsTitle(); },
        [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsDnsDesc(); }));
    hintRows->addWidget(hintRow(
        QStringLiteral("public"),
        [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsDirectHttpsTitle(); },
        [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsDirectHttpsDesc(); }));
    hintRows->addWidget(hintRow(
        QStringLiteral("troubleshoot"),
        [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsTroubleshootingTitle(); },
        [](const i18n::AppLocalizations &l) { return l.networkDiagnosticsTroubleshootingDesc(); }));
    m_hints = card(hintContent);
    m_hints->setObjectName(QStringLiteral("networkDiagnosticsHints"));
    column->addWidget(m_hints);

    m_sections = new QWidget();
    m_sections->setObjectName(QStringLiteral("networkDiagnosticsSections"));
    m_sectionsLayout = new QVBoxLayout(m_sections);
    m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionsLayout->setSpacing(8);
    column->addWidget(m_sections);
    column->addStretch();

    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    kit::ScaffoldProps props;
    props.body = scroll;
    props.title = texts.networkDiagnostics();
    auto *scaffold = new kit::CommonScaffold(std::move(props), m_clock, this);
    i18n::bindText(
        scaffold, [](const i18n::AppLocalizations &l) { return l.networkDiagnostics(); },
        [scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);
    showProgress();
    syncControls();
}

NetworkDiagnosticsPage::~NetworkDiagnosticsPage() = default;

void NetworkDiagnosticsPage::runDiagnostics()
{
    if (m_running) {
        return;
    }
    const QString domain = normalizeDiagnosticDomain(m_domain->text());
    if (domain.isEmpty()) {
        showPanelSnackBar(m_snackBars, i18n::appLocalizations().networkDiagnosticsInputDomain());
        return;
    }
    m_running = true;
    m_lastResult.reset();
    m_progress.reset();
    showProgress();
    syncControls();
    async::detach(run(this, domain));
}

QCoro::Task<void> NetworkDiagnosticsPage::run(QPointer<NetworkDiagnosticsPage> self, QString domain)
{
    // Kept by the run: a page closed meanwhile lets the run end without effect.
    const std::shared_ptr<const NetworkDiagnosticsService> service = self->m_service;
    try {
        auto running = service->run(domain, [self](const NetworkDiagnosisProgress &progress) {
            if (self) {
                self->m_progress = progress;
                self->showProgress();
            }
        });
        NetworkDiagnosisResult result = co_await running;
        if (self) {
            self->m_progress = NetworkDiagnosisProgress::fromResult(result);
            self->m_lastResult = std::move(result);
            self->showProgress();
        }
    } catch (const std::exception &error) {
        if (self) {
            showPanelSnackBar(self->m_snackBars,
                i18n::appLocalizations().networkDiagnosticsRequestFailed() + u": "
                    + QString::fromUtf8(error.what()));
        }
    }
    if (self) {
        self->m_running = false;
        self->syncControls();
    }
}

void NetworkDiagnosticsPage::copyReport()
{
    if (!m_lastResult) {
        return;
    }
    QGuiApplication::clipboard()->setText(m_lastResult->toReport(networkDiagnosisReportLabels()));
    showPanelSnackBar(m_snackBars, i18n::appLocalizations().copySuccess());
}

void NetworkDiagnosticsPage::syncControls()
{
    m_domain->setEnabled(!m_running);
    m_start->setEnabled(!m_running);
    // While it runs, a turning indicator stands in the play icon's place.
    m_start->setBusy(m_running);
    m_copy->setEnabled(m_lastResult.has_value() && !m_running);
    m_hints->setVisible(!m_progress && !m_running);
}

void NetworkDiagnosticsPage::showProgress()
{
    while (QLayoutItem *item = m_sectionsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_sections->setVisible(m_progress.has_value());
    m_hints->setVisible(!m_progress && !m_running);
    if (!m_progress) {
        return;
    }
    const NetworkDiagnosisProgress &progress = *m_progress;
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const auto section = [this](const QString &title, QWidget *rows) {
        m_sectionsLayout->addWidget(sectionTitle(title));
        m_sectionsLayout->addWidget(card(rows));
    };
    const auto rowsBox = [](QVBoxLayout *&rows) {
        auto *box = new QWidget();
        rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        return box;
    };

    QVBoxLayout *vpnRows = nullptr;
    QWidget *vpn = rowsBox(vpnRows);
    vpn->setObjectName(QStringLiteral("networkDiagnosticsVpn"));
    vpnRows->addWidget(
        resultRow(QStringLiteral("shield"), progress.vpnConnected ? RowTone::success : RowTone::muted,
            progress.vpnConnected ? texts.networkDiagnosticsConnected()
                                  : texts.networkDiagnosticsDisconnected()));
    section(texts.networkDiagnosticsVpnStatus(), vpn);

    QVBoxLayout *dnsRows = nullptr;
    QWidget *dns = rowsBox(dnsRows);
    dns->setObjectName(QStringLiteral("networkDiagnosticsDns"));
    if (!progress.dnsCompleted) {
        dnsRows->addWidget(pendingRow(texts.checking()));
    } else if (progress.dnsRecords.isEmpty()) {
        dnsRows->addWidget(resultRow(QStringLiteral("error"), RowTone::error,
            texts.networkDiagnosticsNoDnsResult(), progress.dnsError.value_or(QString())));
    } else {
        for (const NetworkDnsRecord &record : progress.dnsRecords) {
            const bool special = isPrivateOrReservedAddress(record.address);
            QWidget *row = resultRow(special ? QStringLiteral("warning") : QStringLiteral("check_circle"),
                special ? RowTone::error : RowTone::success, record.type, record.address,
                QString::number(record.elapsedMs) + u"ms");
            row->setProperty("flagged", special);
            dnsRows->addWidget(row);
        }
    }
    section(texts.networkDiagnosticsDnsResolution(), dns);

    QVBoxLayout *directRows = nullptr;
    QWidget *direct = rowsBox(directRows);
    direct->setObjectName(QStringLiteral("networkDiagnosticsDirect"));
    addProbeRows(directRows, progress.directProbes, progress.directHttpsCompleted);
    section(texts.networkDiagnosticsDirectHttpsNoProxy(), direct);

    QVBoxLayout *proxyRows = nullptr;
    QWidget *proxy = rowsBox(proxyRows);
    proxy->setObjectName(QStringLiteral("networkDiagnosticsProxy"));
    if (progress.proxySkipReason) {
        proxyRows->addWidget(
            resultRow(QStringLiteral("info"), RowTone::muted, skipReasonText(*progress.proxySkipReason)));
    } else {
        addProbeRows(proxyRows, progress.proxyProbes, progress.proxyHttpsCompleted);
    }
    section(texts.networkDiagnosticsProxyHttpsViaMihomo(), proxy);
}

NetworkDiagnosticsPage *buildNetworkDiagnosticsPage(
    const PanelScreenContext &context, std::function<bool()> vpnConnected, std::function<int()> mixedPort)
{
    auto service = std::make_shared<const NetworkDiagnosticsService>(
        defaultNetworkDiagnosticsDependencies(context.clock, std::move(vpnConnected), std::move(mixedPort)));
    return new NetworkDiagnosticsPage(std::move(service), context.clock, context.snackBars);
}

} // namespace vantrel::ui::panel
