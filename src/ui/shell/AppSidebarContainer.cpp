#include "ui/shell/AppSidebarContainer.h"

#include "async/UncaughtError.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/shell/AppIcon.h"
#include "ui/shell/NavigationDestination.h"
#include "ui/shell/ShellContext.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel::ui::shell {

using colour::Role;

namespace {

constexpr int kTopGap = 10;
constexpr int kIconGap = 12;
constexpr int kSettingsGap = 16;
constexpr double kBusyThickness = 3;

// The sidebar's own face: the surface colour with a thin divider at its
// right edge.
class SidebarPanel final : public QWidget {
public:
    explicit SidebarPanel(QWidget *parent)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
        setObjectName(QStringLiteral("sidebar"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const kit::Theme &theme = m_listener->theme();
        QPainter painter(this);
        painter.fillRect(rect(), theme.color(Role::surface));
        QColor divider = theme.color(Role::outlineVariant);
        divider.setAlphaF(0.5F);
        painter.fillRect(QRect(width() - 1, 0, 1, height()), divider);
    }

private:
    kit::ThemeListener *m_listener;
};

} // namespace

AppSidebarContainer::AppSidebarContainer(ShellContext &context, QWidget *pageArea, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_pageArea(pageArea)
    , m_sidebar(new SidebarPanel(this))
    , m_railScroll(new QScrollArea(m_sidebar))
    , m_rail(new QWidget)
    , m_railLayout(new QVBoxLayout(m_rail))
    , m_settings(new kit::IconButton(
          kit::IconButtonKind::standard, QStringLiteral("settings"), QStringLiteral("settings"), m_sidebar))
    , m_busy(new kit::LinearProgress(m_sidebar))
{
    setObjectName(QStringLiteral("appSidebarContainer"));
    pageArea->setParent(this);
    pageArea->installEventFilter(this);

    auto *column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(0, kTopGap, 1, kSettingsGap);
    column->setSpacing(0);
    column->addWidget(new AppIcon(m_sidebar), 0, Qt::AlignHCenter);
    column->addSpacing(kIconGap);
    // The rail scrolls when the window is too short, without a visible bar;
    // a drag of any pointer moves it.
    m_railScroll->setFrameShape(QFrame::NoFrame);
    m_railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::applyBaseScrollBehavior(m_railScroll, kit::ScrollBehaviorOptions {.hiddenBar = true});
    m_railScroll->setWidgetResizable(true);
    m_railScroll->viewport()->setAutoFillBackground(false);
    m_rail->setAutoFillBackground(false);
    m_rail->setObjectName(QStringLiteral("navigationRail"));
    m_railLayout->setContentsMargins(4, 0, 4, 0);
    m_railLayout->setSpacing(4);
    m_railScroll->setWidget(m_rail);
    // The scroll area fills its widget by default; the sidebar's face shows
    // through instead.
    m_rail->setAutoFillBackground(false);
    m_railScroll->setAutoFillBackground(false);
    column->addWidget(m_railScroll, 1);
    column->addSpacing(kSettingsGap);
    column->addWidget(m_settings, 0, Qt::AlignHCenter);
    m_settings->setObjectName(QStringLiteral("toolsSettings"));
    connect(m_settings, &QAbstractButton::clicked, this, [this] { openTools(); });

    m_busy->setObjectName(QStringLiteral("sidebarBusy"));
    m_busy->setOrientation(Qt::Vertical);
    m_busy->setThickness(kBusyThickness);
    m_busy->setValue(std::nullopt);
    m_busy->hide();

    auto &runTime = context.globalState.root().runTimeStates();
    runTime.loadingProvider().listen(this, [this](const bool *, const bool &) { followBusy(); });
    runTime.isMobileViewProvider().listen(this, [this](const bool *, const bool &) { followBusy(); });
    context.globalState.root().configStates().appSettingProvider().listen(
        this, [this](const model::AppSettingProps *previous, const model::AppSettingProps &now) {
            if (previous == nullptr || previous->showLabel != now.showLabel) {
                for (NavigationDestination *destination : std::as_const(m_destinations)) {
                    destination->setShowLabel(now.showLabel);
                }
                layoutParts();
            }
        });
    m_navigation = context.layout.navigationStateProvider();
    m_navigation->listen(
        this,
        [this](const viewstate::NavigationState *, const viewstate::NavigationState &now) { rebuild(now); },
        state::Delivery::Immediate);
}

void AppSidebarContainer::rebuild(const viewstate::NavigationState &state)
{
    m_mobile = state.viewMode == model::ViewMode::mobile;
    QList<model::PageLabel> labels;
    for (const model::NavigationItem &item : state.navigationItems) {
        labels << item.label;
    }
    if (labels != m_labels) {
        m_labels = labels;
        qDeleteAll(m_destinations);
        m_destinations.clear();
        while (QLayoutItem *item = m_railLayout->takeAt(0)) {
            delete item;
        }
        const bool showLabel
            = m_context.globalState.root().configStates().appSettingProvider().value().showLabel;
        // Destinations sit in the middle of the rail's height.
        m_railLayout->addStretch(1);
        for (const model::NavigationItem &item : state.navigationItems) {
            auto *destination = new NavigationDestination(
                NavigationDestination::Place::rail, item.label, item.icon, m_rail);
            destination->setShowLabel(showLabel);
            const model::PageLabel page = item.label;
            connect(destination, &QAbstractButton::clicked, this, [this, page] {
                m_context.controller.toPage(page);
                emit chosen(page);
            });
            m_railLayout->addWidget(destination, 0, Qt::AlignHCenter);
            m_destinations << destination;
        }
        m_railLayout->addStretch(1);
    }
    select(state.currentIndex);
    followBusy();
    layoutParts();
}

void AppSidebarContainer::select(int index)
{
    for (int i = 0; i < m_destinations.size(); ++i) {
        m_destinations[i]->setSelected(i == index);
    }
}

void AppSidebarContainer::followBusy()
{
    auto &runTime = m_context.globalState.root().runTimeStates();
    const bool busy = runTime.loadingProvider().value() && !runTime.isMobileViewProvider().value();
    m_busy->setVisible(busy && !m_mobile);
    if (busy) {
        m_busy->raise();
    }
}

void AppSidebarContainer::layoutParts()
{
    if (m_mobile) {
        m_sidebar->hide();
        m_pageArea->setGeometry(rect());
    } else {
        int railWidth = kMinRailWidth;
        for (NavigationDestination *destination : std::as_const(m_destinations)) {
            railWidth = std::max(railWidth, destination->sizeHint().width() + 8);
        }
        const int sideWidth = railWidth + 1;
        m_sidebar->setGeometry(0, 0, sideWidth, height());
        m_sidebar->show();
        m_pageArea->setGeometry(sideWidth, 0, std::max(0, width() - sideWidth), height());
        m_busy->setGeometry(sideWidth - 1 - static_cast<int>(kBusyThickness), 0,
            static_cast<int>(kBusyThickness), height() / 3);
    }
}

void AppSidebarContainer::reportSideWidth()
{
    // After the frame, as the page area has its width: the view width less
    // the width the page area was given.
    QTimer::singleShot(0, this, [this] {
        auto &runTime = m_context.globalState.root().runTimeStates();
        const double viewWidth = runTime.viewSizeProvider().value().width();
        runTime.sideWidthProvider().set(std::max(0.0, viewWidth - m_pageArea->width()));
    });
}

bool AppSidebarContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pageArea && event->type() == QEvent::Resize) {
        reportSideWidth();
    }
    return QWidget::eventFilter(watched, event);
}

void AppSidebarContainer::resizeEvent(QResizeEvent *event)
{
    layoutParts();
    QWidget::resizeEvent(event);
}

void AppSidebarContainer::openTools()
{
    if (m_toolsHeld && m_toolsHeld()) {
        return;
    }
    if (m_context.openToolsSettings) {
        m_context.openToolsSettings(this);
        return;
    }
    // The tools screen is not here yet: its side sheet opens empty.
    async::detach(kit::showModalSideSheet(this, new QWidget, kit::kDefaultSheetWidth));
}

} // namespace vantrel::ui::shell
