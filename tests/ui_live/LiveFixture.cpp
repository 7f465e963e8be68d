/*
 * Puts one page in a themed window and gives it live traffic to show: a proxy started through the
 * harness and sockets tunnelled through it to a loopback server. The navigator stays null until a
 * page is placed, and the proxy must be running before a connection is opened, since that dials
 * its mixed port. Waiting here runs the real event loop and leaves the harness clock to the tests.
 */
#include "LiveFixture.h"

#include "colour/ColorScheme.h"
#include "support/WidgetShot.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/Navigator.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace vantrel::ui::live::test {

ui::kit::Theme liveTheme(ui::kit::ThemeMode mode)
{
    const auto generated
        = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, mode != ui::kit::ThemeMode::light);
    return ui::kit::buildClientTheme(generated, mode, 1.0);
}

LiveTest::LiveTest()
    : window(std::make_unique<QWidget>())
{
    window->resize(900, 640);
    scope = new ui::kit::ThemeScope(window.get(), liveTheme(ui::kit::ThemeMode::light));
    scope->setReducedMotion(true);
    // Port 0 lets the system pick a free port, which openConnection() reads back from the server.
    target.listen(QHostAddress::LocalHost, 0);
}

LiveTest::~LiveTest()
{
    clients.clear();
    // The layout made the navigator a child of the window, so both go here, while the harness is
    // still alive.
    window.reset();
    // The log lines a test adds go to the diagnostic log on a worker: they are written before
    // the services go, or the write would come back to them.
    auto flushing = h.services->diagnosticLog().flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return flushing.isReady(); }, 5000));
}

void LiveTest::placeWidget(QWidget *page)
{
    navigator = new ui::kit::Navigator(page, window.get());
    // Place one page per test: a widget that already has a layout does not take a second.
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(navigator);
    window->show();
    window->activateWindow();
}

void LiveTest::setPage(model::PageLabel page)
{
    h.run().currentPageLabelProvider().set(page);
}

void LiveTest::setTheme(ui::kit::ThemeMode mode)
{
    scope->setTheme(liveTheme(mode));
    QApplication::processEvents();
}

bool LiveTest::until(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

void LiveTest::startProxy()
{
    h.addProfile();
    auto run = h.controller->updateStatus(true);
    h.drive(run);
    // A failed assertion leaves only this function; the caller carries on.
    ASSERT_TRUE(h.global->isStart());
    ASSERT_TRUE(h.mixedPortOpen());
}

void LiveTest::openConnection()
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(h.mixedPort));
    ASSERT_TRUE(socket->waitForConnected(5000));
    const QByteArray address = "127.0.0.1:" + QByteArray::number(target.serverPort());
    socket->write("CONNECT " + address + " HTTP/1.1\r\nHost: " + address + "\r\n\r\n");
    // The core runs in its own process: a blocking wait is a plain wait here.
    ASSERT_TRUE(socket->waitForReadyRead(5000));
    ASSERT_TRUE(socket->readAll().contains(" 200"));
    // Keeping the socket holds the tunnel open; destroying it would close the connection.
    clients.push_back(std::move(socket));
}

QString LiveTest::shot(QWidget &widget, const QString &name)
{
    QApplication::processEvents();
    return vantrel::test::saveWidgetShot(widget, name);
}

} // namespace vantrel::ui::live::test
