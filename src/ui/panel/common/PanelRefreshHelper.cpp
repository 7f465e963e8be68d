#include "ui/panel/common/PanelRefreshHelper.h"

#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/panel/common/PanelSnackBar.h"
#include "ui/panel/common/PullToRefreshArea.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vantrel::ui::panel {

namespace {

// The spinner, or the pullable body with the background bar over its top edge.
class RefreshBody final : public QWidget {
public:
    RefreshBody(PanelRefreshHelper &helper, QWidget *body, std::function<QCoro::Task<void>()> onRefresh,
        QWidget *parent)
        : QWidget(parent)
        , m_helper(helper)
        , m_stack(new QStackedLayout(this))
        , m_spinnerPage(new QWidget(this))
        , m_spinner(new kit::CircularProgress(m_spinnerPage))
        , m_area(new PullToRefreshArea(body, std::move(onRefresh), this))
        , m_bar(new kit::LinearProgress(m_area))
    {
        m_spinner->setObjectName(QStringLiteral("panelBlockingSpinner"));
        m_spinner->setValue(std::nullopt);
        auto *centre = new QVBoxLayout(m_spinnerPage);
        centre->addWidget(m_spinner, 0, Qt::AlignCenter);
        m_bar->setObjectName(QStringLiteral("panelBackgroundBar"));
        m_bar->setValue(std::nullopt);
        m_bar->setThickness(2);
        m_stack->addWidget(m_spinnerPage);
        m_stack->addWidget(m_area);
        connect(&helper, &PanelRefreshHelper::stateChanged, this, [this] { sync(); });
        sync();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_bar->setGeometry(0, 0, m_area->width(), 2);
    }

private:
    void sync()
    {
        m_stack->setCurrentWidget(
            m_helper.blockingLoading() ? m_spinnerPage : static_cast<QWidget *>(m_area));
        m_bar->setGeometry(0, 0, m_area->width(), 2);
        m_bar->setVisible(m_helper.backgroundRefreshing());
        m_bar->raise();
    }

    PanelRefreshHelper &m_helper;
    QStackedLayout *m_stack;
    QWidget *m_spinnerPage;
    kit::CircularProgress *m_spinner;
    PullToRefreshArea *m_area;
    kit::LinearProgress *m_bar;
};

// The icon and the message, centred, at a fraction of the height down.
class EmptyState final : public QWidget {
public:
    static constexpr double kIconSize = 64;
    static constexpr double kGap = 16;

    EmptyState(QString iconName, i18n::TextOf text, double fraction, QWidget *parent)
        : QWidget(parent)
        , m_icon(std::move(iconName))
        , m_fraction(fraction)
    {
        i18n::bindText(this, std::move(text), [this](const QString &shown) {
            m_text = shown;
            setAccessibleName(shown);
            update();
        });
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        new kit::ThemeListener(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = kit::themeOf(this);
        QColor colour = theme.color(colour::Role::outline);
        if (!colour.isValid()) {
            colour = theme.color(colour::Role::onBackground);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double top = height() * m_fraction;
        kit::paintIcon(painter, QRectF((width() - kIconSize) / 2, top, kIconSize, kIconSize), m_icon, colour,
            kit::IconVariant::outlined);
        const kit::TextStyle &style = theme.text.bodyMedium();
        painter.setFont(style.font());
        painter.setPen(colour);
        const QRectF textBox(16, top + kIconSize + kGap, std::max(0, width() - 32), style.lineHeight * 3);
        painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
    }

private:
    QString m_icon;
    QString m_text;
    double m_fraction;
};

} // namespace

PanelRefreshHelper::PanelRefreshHelper(QWidget *page, kit::SnackBarHost &snackBars)
    : QObject(page)
    , m_snackBars(snackBars)
{
}

void PanelRefreshHelper::begin(const QString &key, bool blocking)
{
    m_inFlight.insert(key);
    ++(blocking ? m_blockingCount : m_backgroundCount);
    recompute();
}

void PanelRefreshHelper::finish(const QString &key, bool blocking)
{
    m_inFlight.remove(key);
    --(blocking ? m_blockingCount : m_backgroundCount);
    recompute();
}

void PanelRefreshHelper::recompute()
{
    m_blockingLoading = m_blockingCount > 0;
    m_backgroundRefreshing = m_backgroundCount > 0;
    emit stateChanged();
}

void PanelRefreshHelper::reportFailure(const std::exception_ptr &failure)
{
    const QString text = vantrel::panel::formatPanelError(i18n::appLocalizations(), failure).trimmed();
    if (text.isEmpty()) {
        return;
    }
    PanelSnackBarOptions options;
    options.duration = kMessageDuration;
    showPanelSnackBar(m_snackBars, text, options);
}

kit::IconButton *PanelRefreshHelper::refreshAction(std::function<void()> onRefresh, QWidget *parent)
{
    auto *button
        = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("refresh"), QString(), parent);
    button->setObjectName(QStringLiteral("panelRefreshAction"));
    i18n::bindText(
        button, [](const i18n::AppLocalizations &texts) { return texts.reload(); },
        [button](const QString &name) { button->setAccessibleName(name); });
    connect(button, &QAbstractButton::clicked, this, [onRefresh = std::move(onRefresh)] { onRefresh(); });
    const auto sync = [this, button] { button->setEnabled(!requestInFlight()); };
    connect(this, &PanelRefreshHelper::stateChanged, button, sync);
    sync();
    return button;
}

QWidget *PanelRefreshHelper::refreshBody(
    QWidget *body, std::function<QCoro::Task<void>()> onRefresh, QWidget *parent)
{
    return new RefreshBody(*this, body, std::move(onRefresh), parent);
}

QWidget *PanelRefreshHelper::emptyState(
    const QString &iconName, i18n::TextOf text, double fraction, QWidget *parent)
{
    return new EmptyState(iconName, std::move(text), fraction, parent);
}

} // namespace vantrel::ui::panel
