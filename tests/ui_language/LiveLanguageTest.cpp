// A language switch reaches every page the client keeps: the real client (its graph, shell and
// page table) signed in to the stand-in panel, each page opened as a user opens it while the
// client speaks English, then Russian chosen live. No text, tooltip or spoken name of any widget
// may still be the English catalogue's where the Russian one differs.

#include "i18n/AppLocalizations.h"
#include "i18n/CatalogueData.h"
#include "i18n/CatalogueRegistry.h"
#include "i18n/LocaleId.h"
#include "i18n/Localization.h"
#include "i18n/MessageLookup.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/UserNotifier.h"
#include "support/ToolPages.h"
#include "support/WholeClientTest.h"
#include "support/WidgetShot.h"
#include "ui/kit/controls/SnackBar.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/panel/account/AccountMenu.h"
#include "ui/panel/account/AccountPage.h"
#include "ui/panel/support/TicketCreatePage.h"
#include "ui/panel/support/TicketDetailPage.h"
#include "ui/panel/support/TicketListPage.h"
#include "ui/panel/support/TicketParts.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageArea.h"
#include "ui/tools/ToolsView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTextDocumentFragment>

#include <cstdio>

namespace vantrel::language::test {
namespace {

using namespace Qt::StringLiterals;
using model::PageLabel;

// The English texts that Russian says otherwise, each with its message name.
QHash<QString, QString> englishThatRussianChanges()
{
    const i18n::MessageLookup *english = i18n::findExact(u"en"_s);
    const i18n::MessageLookup *russian = i18n::findExact(u"ru"_s);
    QHash<QString, QString> texts;
    for (const i18n::CatalogueData &catalogue : i18n::generatedCatalogues()) {
        if (catalogue.localeName != u"en") {
            continue;
        }
        for (const i18n::EntrySpec &entry : catalogue.entries) {
            if (entry.argCount != 0) {
                continue;
            }
            const QString name
                = QString::fromUtf16(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
            const auto en = english->text(name, {});
            const auto ru = russian->text(name, {});
            if (en && ru && !en->trimmed().isEmpty() && *en != *ru) {
                texts.insert(*en, name);
            }
        }
    }
    return texts;
}

QString plainOf(const QLabel *label)
{
    return label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())
        ? label->text()
        : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
}

// What a widget shows or says: its text, tooltip, placeholder and spoken name and description.
QList<std::pair<const char *, QString>> textsOf(QWidget *widget)
{
    QList<std::pair<const char *, QString>> texts {{"tooltip", widget->toolTip()},
        {"accessibleName", widget->accessibleName()},
        {"accessibleDescription", widget->accessibleDescription()}};
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        texts.append({"text", plainOf(label)});
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        texts.append({"text", button->text()});
    } else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        texts.append({"placeholder", line->placeholderText()});
    }
    if (QAccessibleInterface *access = QAccessible::queryAccessibleInterface(widget)) {
        texts.append({"spoken name", access->text(QAccessible::Name)});
        texts.append({"spoken description", access->text(QAccessible::Description)});
    }
    return texts;
}

// A text and, when it is put together from several, each of its parts: "Pending, Priority: Medium"
// is stale by any of its three words.
QStringList partsOf(const QString &text)
{
    static const QRegularExpression joints(u"\\s*[,:;\u00b7|\\n]\\s*|\\s+[-\u2013]\\s+"_s);
    QStringList parts {text};
    const QStringList pieces = text.split(joints, Qt::SkipEmptyParts);
    if (pieces.size() > 1) {
        parts += pieces;
    }
    return parts;
}

bool isSnackBar(const QWidget *widget)
{
    for (const QWidget *at = widget; at != nullptr; at = at->parentWidget()) {
        if (qobject_cast<const ui::kit::SnackBar *>(at) != nullptr) {
            return true;
        }
    }
    return false;
}

class LiveLanguageOnEveryPage : public vantrel::test::WholeClientTest {
protected:
    void setLocale(const QString &locale, const QString &dashboardTitle)
    {
        root().configStates().appSettingProvider().updateState([locale](model::AppSettingProps settings) {
            settings.locale = locale;
            return settings;
        });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return i18n::Localization::instance().textForName(u"dashboard"_s) == dashboardTitle; },
            kStepLimitMs));
        // What follows the switch a turn later has its turn, and what it replaced is gone.
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Opens something in English, switches to Russian, looks at every widget, and back.
    void visit(
        const QString &name, const std::function<void()> &open, const std::function<void()> &close = {})
    {
        SCOPED_TRACE(name.toStdString());
        setLocale(u"en"_s, *english->text(u"dashboard"_s, {}));
        open();
        if (HasFatalFailure()) {
            return;
        }
        visited << name;
        setLocale(u"ru"_s, russianDashboard);
        // The names of the running configuration's groups and proxies are the user's data, whatever
        // catalogue text they happen to equal ("Auto"): a part of a composite that is one is not stale.
        QSet<QString> dataNames;
        for (const model::Group &group : root().runTimeStates().groupsProvider().ref()) {
            dataNames.insert(group.name);
            for (const model::Proxy &proxy : group.all) {
                dataNames.insert(proxy.name);
            }
        }
        for (QWidget *widget : window().findChildren<QWidget *>()) {
            // A snack bar reports an event in the language of its moment and is gone in seconds.
            if (isSnackBar(widget)) {
                continue;
            }
            for (const auto &[what, text] : textsOf(widget)) {
                for (const QString &part : partsOf(text)) {
                    const auto found = stale.constFind(part);
                    if (found == stale.constEnd() || (part != text && dataNames.contains(part))) {
                        continue;
                    }
                    // Each stale text once, named by the page where it was first seen.
                    const QString seen = u"%1 \"%2\" %3 = \"%4\" (%5)"_s.arg(
                        QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                        QString::fromLatin1(what), text, found.value());
                    if (!offenceKeys.contains(seen)) {
                        offenceKeys.insert(seen);
                        offences << name + u": "_s + seen;
                    }
                }
            }
        }
        vantrel::test::saveWidgetShot(window(), u"language-ru-"_s + name);
        if (close) {
            close();
        }
    }

    const QHash<QString, QString> stale = englishThatRussianChanges();
    const i18n::MessageLookup *english = i18n::findExact(u"en"_s);
    const QString russianDashboard = *i18n::findExact(u"ru"_s)->text(u"dashboard"_s, {});
    QStringList visited;
    QStringList offences;
    QSet<QString> offenceKeys;
};

TEST_F(LiveLanguageOnEveryPage, EveryTextAndSpokenNameFollowsASwitchToRussian)
{
    ASSERT_GT(stale.size(), 300) << "the catalogues differ in most texts";
    for (const PageLabel page :
        {PageLabel::dashboard, PageLabel::shop, PageLabel::proxies, PageLabel::profiles, PageLabel::requests,
            PageLabel::connections, PageLabel::logs, PageLabel::account}) {
        visit(QString::fromStdString(model::enumName(page)), [&] { toPage(page); });
        // The panel's notice pops up over the first page after sign-in; read, it is confirmed.
        QPointer<QAbstractButton> notice = window().findChild<QAbstractButton *>(u"noticePopupConfirm"_s);
        if (notice != nullptr && notice->isVisible()) {
            QTest::mouseClick(notice, Qt::LeftButton);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return notice.isNull() || !notice->isVisible(); }, kStepLimitMs));
        }
    }

    // The account page's own pages, each opened from its menu.
    QWidget *accountPage = client->shell()->homePage().pageArea()->builtPage(PageLabel::account);
    ASSERT_NE(accountPage, nullptr);
    auto *account = accountPage->findChild<ui::panel::V2boardAccountView *>();
    ASSERT_NE(account, nullptr);
    const struct {
        const char *name;
        ui::panel::AccountEntry entry;
    } accountPages[] = {{"account-orders", ui::panel::AccountEntry::orderHistory},
        {"account-traffic", ui::panel::AccountEntry::trafficDetails},
        {"account-tickets", ui::panel::AccountEntry::myTickets},
        {"account-invite", ui::panel::AccountEntry::inviteManagement},
        {"account-password", ui::panel::AccountEntry::changePassword},
        {"account-diagnostics", ui::panel::AccountEntry::networkDiagnostics}};
    for (const auto &sub : accountPages) {
        visit(
            QString::fromLatin1(sub.name),
            [&] {
                toPage(PageLabel::account);
                openRoute(account->entryItem(sub.entry));
            },
            [&] { closeOpened(); });
    }

    // A ticket's conversation and the new-ticket form, each opened from the tickets page.
    const auto openTickets = [&] {
        toPage(PageLabel::account);
        openRoute(account->entryItem(ui::panel::AccountEntry::myTickets));
    };
    QPointer<ui::panel::TicketDetailPage> detail;
    visit(
        u"account-ticket"_s,
        [&] {
            openTickets();
            if (HasFatalFailure()) {
                return;
            }
            ui::panel::TicketCard *open = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    for (ui::panel::TicketCard *card : window().findChildren<ui::panel::TicketCard *>()) {
                        if (card->isVisible() && card->ticket().status == 0) {
                            open = card;
                        }
                    }
                    return open != nullptr;
                },
                kStepLimitMs))
                << "the demo account has an open ticket";
            clickAsUser(open);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    detail = window().findChild<ui::panel::TicketDetailPage *>();
                    return detail != nullptr && detail->isVisible() && detail->shownState() == u"conversation"
                        && routesSettled();
                },
                kStepLimitMs));
        },
        [&] {
            if (detail != nullptr) {
                ui::kit::Navigator::closeRouteOf(detail);
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return detail.isNull() && routesSettled(); }, kStepLimitMs));
            }
            closeOpened();
        });
    visit(
        u"account-ticket-create"_s,
        [&] {
            openTickets();
            if (HasFatalFailure()) {
                return;
            }
            QWidget *add = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    add = window().findChild<QWidget *>(u"ticketsAdd"_s);
                    return add != nullptr && add->isVisible();
                },
                kStepLimitMs));
            const qsizetype before = navigator->routes().size();
            clickAsUser(add);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return navigator->routes().size() > before && routesSettled(); }, kStepLimitMs));
            auto *form = window().findChild<ui::panel::TicketCreatePage *>();
            ASSERT_TRUE(form != nullptr && form->isVisible());
            // Sent empty: the form says what is missing, in its painted fault lines.
            auto *submit = form->findChild<QAbstractButton *>(u"ticketSubmit"_s);
            ASSERT_NE(submit, nullptr);
            clickAsUser(submit);
            auto *subject = form->findChild<ui::panel::TicketTextArea *>(u"ticketSubject"_s);
            ASSERT_TRUE(subject != nullptr && subject->errorText().has_value());
        },
        [&] {
            auto *subject = window().findChild<ui::panel::TicketTextArea *>(u"ticketSubject"_s);
            ASSERT_NE(subject, nullptr);
            EXPECT_EQ(subject->errorText(), i18n::findExact(u"ru"_s)->text(u"ticketEnterSubjectShort"_s, {}))
                << "the fault a form shows follows the switch too";
            closeOpened();
        });

    // The tools page from the sidebar, and each settings page from its row.
    const auto openTools = [&] {
        toPage(PageLabel::dashboard);
        openRoute(window().findChild<QWidget *>(u"toolsSettings"_s));
    };
    visit(u"tools"_s, openTools, [&] { closeOpened(); });
    const auto toolsRow = [&](auto pick) {
        return [&, pick] {
            openTools();
            if (HasFatalFailure()) {
                return;
            }
            ui::tools::ToolsView *tools = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (tools = window().findChild<ui::tools::ToolsView *>()) != nullptr; },
                kStepLimitMs));
            ui::kit::ListItem *row = pick(*tools);
            ASSERT_NE(row, nullptr);
            ui::kit::Navigator *inner = ui::kit::Navigator::of(tools);
            ASSERT_NE(inner, nullptr);
            const qsizetype before = inner->routes().size();
            clickAsUser(row->tile());
            ASSERT_TRUE(QTest::qWaitFor([&] { return inner->routes().size() > before; }, kStepLimitMs));
            ASSERT_TRUE(QTest::qWaitFor([&] { return routesSettled(); }, kStepLimitMs));
        };
    };
    for (const auto &tool : vantrel::test::toolPages()) {
        visit(QString::fromLatin1(tool.name), toolsRow(tool.row), [&] { closeOpened(); });
    }

    std::printf("Pages built and switched: %s\n", qPrintable(visited.join(u", "_s)));
    RecordProperty("pages", visited.join(u", "_s).toStdString());
    EXPECT_EQ(visited.size(), 8 + 6 + 2 + 1 + 7) << "every page was built";
    EXPECT_TRUE(offences.isEmpty()) << "still in English after the switch:\n"
                                    << offences.join(u'\n').toStdString();
}

// A client that cannot start tells the user in the language loaded, and standard error in English;
// the detail after the message name is kept as it is.
TEST(StartFailureText, TheUserReadsTheLanguageLoadedAndStandardErrorEnglish)
{
    i18n::AppLocalizations::load(i18n::LocaleId::fromText(u"ru"_s));
    const QString why = u"startLockNotTaken: /data/client.lock"_s;
    EXPECT_EQ(client::startFailureText(why, true),
        *i18n::findExact(u"ru"_s)->text(u"startLockNotTaken", {}) + u": /data/client.lock"_s);
    EXPECT_EQ(client::startFailureText(why, false),
        *i18n::findExact(u"en"_s)->text(u"startLockNotTaken", {}) + u": /data/client.lock"_s);
    EXPECT_EQ(client::startFailureText(u"no such name here"_s, true), u"no such name here"_s);
    i18n::AppLocalizations::load(i18n::LocaleId::fromText(u"en"_s));
}

// A start that fails before the settings are read has no language loaded: the user reads the
// system's, or English where the client has none for it; a language loaded stands above it.
TEST(StartFailureText, BeforeALanguageIsLoadedTheUserReadsTheSystems)
{
    const QString why = u"startDataFolderUnusable: /data"_s;
    const auto inCatalogue = [&why](const QString &catalogue) -> QString {
        return *i18n::findExact(catalogue)->text(u"startDataFolderUnusable", {}) + why.mid(why.indexOf(u':'));
    };
    const struct {
        const char *system;
        const char *catalogue;
    } rows[] = {{"ja-JP", "ja"}, {"zh-TW", "zh_TW"}, {"de-DE", "en"}};
    for (const auto &row : rows) {
        i18n::Localization::instance().reset();
        EXPECT_EQ(
            client::startFailureText(why, true, i18n::LocaleId::fromText(QString::fromLatin1(row.system))),
            inCatalogue(QString::fromLatin1(row.catalogue)))
            << row.system;
    }
    i18n::AppLocalizations::load(i18n::LocaleId::fromText(u"ru"_s));
    EXPECT_EQ(
        client::startFailureText(why, true, i18n::LocaleId::fromText(u"ja-JP"_s)), inCatalogue(u"ru"_s));
    i18n::AppLocalizations::load(i18n::LocaleId::fromText(u"en"_s));
}

} // namespace
} // namespace vantrel::language::test
