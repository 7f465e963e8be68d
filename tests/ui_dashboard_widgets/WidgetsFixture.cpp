/*
 * Gives the dashboard card tests a themed window, a home page to put cards on, and ways to run the
 * event loop without real waiting. A test opens the window first, since adding a card needs the
 * home page's layout, then moves the virtual clock and lets events run until the card has reacted.
 * Animations are cut short when settling but left alone when only painting. The public-address
 * check answers from members of the fixture, which the test may change between checks.
 */
#include "WidgetsFixture.h"

#include "i18n/CatalogueRegistry.h"
#include "ui/kit/lists/ListItem.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstdlib>

namespace vantrel::ui::dashboard::test {

QWidget *standInRow(const QString &name, QWidget *parent)
{
    kit::ListItemProps props;
    props.title = name;
    auto *row = new kit::ListItem(props, parent);
    // The object name lets a test find the row among a card's children.
    row->setObjectName(name);
    return row;
}

OptionRows standInRows()
{
    OptionRows rows;
    rows.tunItem = [](QWidget *parent) { return standInRow(QStringLiteral("TUNItem"), parent); };
    rows.tunStackItem = [](QWidget *parent) { return standInRow(QStringLiteral("TunStackItem"), parent); };
    rows.systemProxyItem
        = [](QWidget *parent) { return standInRow(QStringLiteral("SystemProxyItem"), parent); };
    rows.bypassDomainItem
        = [](QWidget *parent) { return standInRow(QStringLiteral("BypassDomainItem"), parent); };
    rows.vpnItem = [](QWidget *parent) { return standInRow(QStringLiteral("VPNItem"), parent); };
    rows.vpnSystemProxyItem
        = [](QWidget *parent) { return standInRow(QStringLiteral("VpnSystemProxyItem"), parent); };
    return rows;
}

WidgetsTest::WidgetsTest()
{
    i18n::initializeMessages(QStringLiteral("en_US"));
}

WidgetsTest::~WidgetsTest()
{
    // The window goes first because its cards may refer to the detection state. That state goes
    // next, while the members its callbacks read, declared after it and so destroyed before it,
    // still exist.
    window.reset();
    detection.reset();
}

void WidgetsTest::openWindow(kit::ThemeMode mode, bool animated, QSize size)
{
    window.reset();
    home = new QWidget;
    window = std::make_unique<vantrel::test::NavigatorWindow>(size, mode, home);
    window->scope->setReducedMotion(!animated);
    QPalette palette = window->palette();
    palette.setColor(QPalette::WindowText, window->scope->theme().color(colour::Role::onSurface));
    palette.setColor(QPalette::Window, window->scope->theme().color(colour::Role::surface));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto *rows = new QVBoxLayout(home);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(16);
    // addToHome counts on this stretch being the last item and inserts new rows just before it.
    rows->addStretch(1);
    window->show();
    settle();
}

void WidgetsTest::addToHome(QWidget *card)
{
    // Three to a row, the rows above the stretch at the bottom.
    auto *rows = static_cast<QVBoxLayout *>(home->layout());
    // Counts widgets only; the row layouts are not widgets, so with 3 cards placed the fourth
    // finds 3 % 3 == 0 and opens a new row.
    const int placed
        = static_cast<int>(home->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size());
    if (placed % 3 == 0) {
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        row->addStretch(1);
        rows->insertLayout(rows->count() - 1, row);
    }
    auto *row = static_cast<QHBoxLayout *>(rows->itemAt(rows->count() - 2)->layout());
    // Placed before the row's own stretch, so cards line up from the left in the order they were
    // added.
    row->insertWidget(row->count() - 1, card, 0, Qt::AlignTop);
    card->show();
    settle();
}

// Tries up to 500 rounds and returns as soon as the condition holds. With a step of 0 the virtual
// clock stands still; a step of 500 moves it by at most 250 s.
bool WidgetsTest::until(const std::function<bool()> &condition, int virtualStepMs)
{
    for (int round = 0; round < 500; ++round) {
        if (condition()) {
            return true;
        }
        if (virtualStepMs > 0) {
            h.clock.advance(std::chrono::milliseconds(virtualStepMs));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents leaves objects given to deleteLater() alone, so their deletion is sent
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return condition();
}

void WidgetsTest::settle()
{
    // Several rounds, since finishing an animation can post further work.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        if (window) {
            vantrel::test::finishAnimations(*window);
        }
    }
}

void WidgetsTest::paintNow()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        if (window) {
            window->repaint();
        }
        QCoreApplication::processEvents();
    }
}

void WidgetsTest::makeDetection()
{
    detectionApp.isInit = true;
    // The state is handed out by reference, so a test's later edits to detectionApp are seen by
    // the check.
    detection = std::make_unique<app::DetectionState>(
        h.clock, [this]() -> const model::AppState & { return detectionApp; },
        [this](async::CancellationSource) -> QCoro::Task<model::Result<model::IpInfo>> {
            // The answer is not used up: it serves each lookup until the test changes it. Unset,
            // it is a success with an empty IpInfo.
            co_return nextLookup.value_or(model::Result<model::IpInfo>::success(model::IpInfo {}));
        });
}

bool sameColour(const QColor &a, const QColor &b, int tolerance)
{
    // The tolerance is inclusive for each channel, alpha too: with 2, values of 100 and 102 match
    // and 100 and 103 do not.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace vantrel::ui::dashboard::test
