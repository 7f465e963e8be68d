#pragma once

// The whole client inside the test process, as the program builds it (its graph, shell and page
// table, the packaged assets beside the program), against the stand-in core it starts itself and
// the stand-in panel as its own process, with every page of the configuration turned on. Pages
// and what is on them are opened as a user opens them.

#include "main/ClientRun.h"
#include "panel/api/PanelTestServers.h"
#include "support/PointerDrag.h"
#include "support/TempDataDir.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/V2boardLoginPage.h"
#include "ui/panel/auth/V2boardStartupPage.h"
#include "ui/shell/Application.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageArea.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

namespace vantrel::test {

class WholeClientTest : public ::testing::Test {
protected:
    static constexpr int kStepLimitMs = 40000;

    void SetUp() override
    {
        using namespace Qt::StringLiterals;
        ASSERT_TRUE(data.isValid());
        panelServer = std::make_unique<panel::test::StandinPanel>(u"v2board"_s);
        ASSERT_NE(panelServer->port(), 0) << "the stand-in panel did not start";
        ASSERT_NO_FATAL_FAILURE(preparePanel());
        seedPreferences();
        const QString source = u"http://127.0.0.1:%1/app-config.json"_s.arg(panelServer->port());
        client = std::make_unique<client::ClientRun>(client::ClientRunOptions {.configSources
            =
                [source] {
                    return std::vector<runtime::RemoteConfigSourceEntry> {{source, {}}};
                },
            .exitProcess = [this](int code) { exitCode = code; }});
        ASSERT_FALSE(client->claim().has_value());
        client->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell() != nullptr; }, kStepLimitMs));
        window().resize(1200, 800);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                login = loginPage();
                return login != nullptr && login->status().configLoaded;
            },
            kStepLimitMs));
        if (signedOut) {
            return;
        }
        // Signed in as a user signs in: the sign-in page's form.
        QLineEdit *email = login->emailField()->field()->editor();
        email->setFocus();
        email->selectAll();
        QTest::keyClicks(email, panel::test::StandinPanel::demoEmail());
        QLineEdit *secret = login->passwordField()->field()->editor();
        secret->setFocus();
        secret->selectAll();
        QTest::keyClicks(secret, panel::test::StandinPanel::demoPassword());
        QTest::keyClick(secret, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell()->hasHomePage(); }, kStepLimitMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !root().runTimeStates().groupsProvider().ref().isEmpty(); }, kStepLimitMs))
            << "the proxies page is listed once the panel's profile has its groups";
    }

    void TearDown() override
    {
        if (exitCode < 0 && client) {
            client->graph().requestExit(0);
            [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return exitCode >= 0; }, kStepLimitMs);
        }
        client.reset();
    }

    // What a case needs of the panel before the client first reads it.
    virtual void preparePanel() { }

    // Every page the configuration can list is on.
    void seedPreferences()
    {
        using namespace Qt::StringLiterals;
        const QJsonObject config {{u"appSetting"_s,
            QJsonObject {{u"openProxies"_s, true}, {u"openProfiles"_s, true}, {u"openConnections"_s, true},
                {u"openRequests"_s, true}, {u"openLogs"_s, true}, {u"locale"_s, u"en"_s}}}};
        const QJsonObject preferences {
            {u"config"_s, QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))}};
        ASSERT_TRUE(data.write(u"Dorvik/shared_preferences.json"_s, QJsonDocument(preferences).toJson()));
    }

    ui::shell::MainWindow &window() { return client->shell()->window(); }
    state::StateRoot &root() { return client->graph().root(); }

    ui::panel::V2boardLoginPage *loginPage()
    {
        auto *startup = window().findChild<ui::panel::V2boardStartupPage *>();
        return startup != nullptr ? startup->loginPage() : nullptr;
    }

    void toPage(model::PageLabel page)
    {
        client->graph().controller().toPage(page);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                ui::shell::PageArea *area = client->shell()->homePage().pageArea();
                QWidget *built = area->builtPage(page);
                return built != nullptr && built->isVisible() && !area->isSliding();
            },
            kStepLimitMs))
            << model::enumName(page);
    }

    void clickAsUser(QWidget *target)
    {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(vantrel::test::clickAsUser(target, kStepLimitMs))
            << target->metaObject()->className() << " " << target->objectName().toStdString()
            << " shows under the pointer";
    }

    // The navigators' routes now, to see a new one come; a navigator may go meanwhile.
    using RouteCounts = QList<std::pair<QPointer<ui::kit::Navigator>, qsizetype>>;
    RouteCounts routesNow()
    {
        RouteCounts now;
        for (ui::kit::Navigator *each : window().findChildren<ui::kit::Navigator *>()) {
            now.append({each, each->routes().size()});
        }
        return now;
    }

    // Whether a navigator has more routes than `before`; it becomes the one closeOpened closes.
    bool routeAdded(const RouteCounts &before)
    {
        for (const auto &[each, count] : before) {
            if (each != nullptr && each->routes().size() > count) {
                navigator = each;
                routesBefore = count;
                return true;
            }
        }
        return false;
    }

    // Clicks `opener` and waits for a new route on any navigator of the window, which closeOpened
    // takes away.
    void openRoute(QWidget *opener)
    {
        ASSERT_NE(opener, nullptr);
        const RouteCounts before = routesNow();
        clickAsUser(opener);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QTest::qWaitFor([&] { return routeAdded(before); }, kStepLimitMs));
        // Until its entrance ends the window shows a picture of it, not the page itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
    }

    bool routesSettled()
    {
        for (ui::kit::Navigator *each : window().findChildren<ui::kit::Navigator *>()) {
            for (const ui::kit::Route *route : each->routes()) {
                if (route->status() == ui::kit::RouteStatus::forward
                    || route->status() == ui::kit::RouteStatus::reverse) {
                    return false;
                }
            }
        }
        return true;
    }

    // Takes away every route opened since openRoute.
    void closeOpened()
    {
        ASSERT_NE(navigator, nullptr);
        while (navigator->routes().size() > routesBefore) {
            const qsizetype count = navigator->routes().size();
            navigator->pop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->routes().size() < count; }, kStepLimitMs));
        }
    }

    // Whether the client starts and stays on the sign-in page; set in a case's constructor.
    bool signedOut = false;
    TempDataDir data;
    std::unique_ptr<panel::test::StandinPanel> panelServer;
    std::unique_ptr<client::ClientRun> client;
    ui::panel::V2boardLoginPage *login = nullptr;
    int exitCode = -1;
    QPointer<ui::kit::Navigator> navigator;
    qsizetype routesBefore = 0;
};

} // namespace vantrel::test
