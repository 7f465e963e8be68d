// Every road that ends pages goes through the window's one gate, on the client the program builds:
// a list edit, the profile form and its file editor, the script and landing-proxy editors, an entry
// dialog and a window closed by the user are each taken down the account page's own sign-out, a
// session the panel ended, or a close that ends the client. What the user made is kept, saved with
// their word, or let go with their word.
#include "PanelShellFixture.h"

#include "../app/CoreOwnerStepsAccess.h"

#include "async/UncaughtError.h"
#include "runtime/builder/LandingProxy.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/overlay/AddDialog.h"
#include "ui/kit/overlay/InputDialog.h"
#include "ui/kit/page/InputPages.h"
#include "ui/kit/painted/ColorSchemeBox.h"
#include "ui/landing/LandingProxyEditorView.h"
#include "ui/landing/LandingProxyView.h"
#include "ui/profiles/EditProfileView.h"
#include "ui/profiles/ProfileItem.h"
#include "ui/profiles/ProfilesView.h"
#include "ui/settings/AdvancedConfigView.h"
#include "ui/settings/HotKeyRecorder.h"
#include "ui/settings/HotKeyView.h"
#include "ui/settings/PrimaryColorItem.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/ThemeView.h"
#include "ui/tools/ToolsView.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace vantrel::ui::shell::test {
namespace {

const QString kDomain = QStringLiteral("typed.example");
const QString kProfileId = QStringLiteral("7");
const QString kProfileName = QStringLiteral("Home");
const QString kLandingName = QStringLiteral("typed landing");
const QByteArray kProfileFile
    = "mixed-port: 0\nproxies:\n  - {name: P, type: ss, server: 127.0.0.1, port: 1, "
      "cipher: aes-128-gcm, password: x}\nproxy-groups:\n  - {name: G, type: select, "
      "proxies: [P]}\nrules:\n  - MATCH,G\n";

class EveryRoadAsks : public PanelShellTest {
protected:
    // The questions a leave puts: whether to save, with Save and Exit for a road that cannot stay.
    QLabel *question(const QString &text = texts().saveChanges()) { return shownMessage(text); }

    // The session cannot be kept: only Save and Exit are offered.
    void expectSaveOrLetGoOnly()
    {
        EXPECT_NE(shownButton(texts().save()), nullptr);
        EXPECT_NE(shownButton(texts().exit()), nullptr);
        EXPECT_EQ(shownButton(texts().cancel()), nullptr) << "the session cannot be kept";
    }

    // The dashboard's Options, System proxy, the bypass-domain list.
    void openBypassList(QPointer<kit::ListInputPage> &list)
    {
        ASSERT_NO_FATAL_FAILURE(openDrawerCard(QStringLiteral("systemProxyCard")));
        settings::SettingRow *bypass = nullptr;
        ASSERT_TRUE(until([&] {
            return (bypass = shownIn<settings::SettingRow>(window(), QStringLiteral("bypassDomainItem")))
                != nullptr;
        }));
        clickCentre(bypass->item()->tile());
        ASSERT_TRUE(until([&] { return (list = shownIn<kit::ListInputPage>(window())) != nullptr; }));
    }

    // The list's Add, a domain typed into its dialog; left open unless `confirm`.
    void typeEntry(kit::ListInputPage &list, QPointer<kit::AddDialog> &dialog, bool confirm)
    {
        ASSERT_TRUE(until([&] { return list.addButton() != nullptr && list.addButton()->isVisible(); }));
        clickCentre(list.addButton());
        ASSERT_TRUE(until([&] { return (dialog = shownIn<kit::AddDialog>(window())) != nullptr; }));
        dialog->valueEdit()->editor()->setFocus();
        QTest::keyClicks(dialog->valueEdit()->editor(), kDomain);
        if (confirm) {
            clickCentre(dialog->confirmButton());
            ASSERT_TRUE(until([&] { return dialog.isNull() || !dialog->isVisible(); }));
            ASSERT_TRUE(list.items().contains(kDomain));
        }
    }

    QStringList bypassDomains()
    {
        return graph->root().configStates().networkSettingProvider().value().bypassDomain;
    }

    // A profile of the user's own file (or of a link), on the Profiles page.
    void seedProfile(const QString &url = QString())
    {
        QFile file(graph->globalState().profileFiles().getProfilePath(kProfileId));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kProfileFile);
        file.close();
        model::Profile profile;
        profile.id = kProfileId;
        profile.label = kProfileName;
        profile.url = url;
        graph->root().configStates().profilesProvider().set(QList<model::Profile> {profile});
    }

    std::optional<model::Profile> storedProfile()
    {
        for (const model::Profile &profile : graph->root().configStates().profilesProvider().value()) {
            if (profile.id == kProfileId) {
                return profile;
            }
        }
        return std::nullopt;
    }

    // The Profiles page, the profile's Edit (what its card's menu runs).
    void openProfileForm(QPointer<profiles::EditProfileView> &form, const QString &url = QString())
    {
        ASSERT_NO_FATAL_FAILURE(seedProfile(url));
        ASSERT_NO_FATAL_FAILURE(choose(PageLabel::profiles));
        profiles::ProfilesView *page = nullptr;
        ASSERT_TRUE(until([&] {
            page = shownIn<profiles::ProfilesView>(window());
            return page != nullptr && !page->items().isEmpty();
        }));
        page->items().first()->edit();
        ASSERT_TRUE(until([&] {
            form = shownIn<profiles::EditProfileView>(window());
            return form != nullptr && form->fileInfo().has_value();
        }));
    }

    // The form's Edit chip: the profile's file in the editor, a line typed into it.
    void openProfileFileEditor(profiles::EditProfileView &form, QPointer<editor::EditorPage> &fileEditor)
    {
        clickCentre(form.editChip());
        ASSERT_TRUE(until([&] {
            fileEditor = shownIn<editor::EditorPage>(window(), QStringLiteral("profileFileEditor"));
            return fileEditor != nullptr && fileEditor->text().contains(QStringLiteral("MATCH"));
        }));
        fileEditor->editor()->setFocus();
        QTest::keyClick(fileEditor->editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(fileEditor->editor(), QStringLiteral("# typed, not saved"));
        ASSERT_TRUE(fileEditor->isChanged());
    }

    // The pages the rail highlights.
    QList<PageLabel> highlighted()
    {
        QList<PageLabel> selected;
        for (NavigationDestination *destination : shell->homePage().sidebar()->destinations()) {
            if (destination->isSelected()) {
                selected << destination->page();
            }
        }
        return selected;
    }

    QByteArray profileFileOnDisk()
    {
        QFile file(graph->globalState().profileFiles().getProfilePath(kProfileId));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The dashboard's Options, Landing proxies, Add; a name typed, and a host unless none is given.
    void openLandingEditor(QPointer<landing::LandingProxyEditorView> &landingEditor, const QString &host)
    {
        ASSERT_NO_FATAL_FAILURE(openDrawerCard(QStringLiteral("landingCard")));
        landing::LandingProxyView *manager = nullptr;
        ASSERT_TRUE(until([&] {
            manager = shownIn<landing::LandingProxyView>(window());
            return manager != nullptr && manager->addButton() != nullptr && manager->addButton()->isVisible()
                && manager->addButton()->isEnabled();
        }));
        clickCentre(manager->addButton());
        ASSERT_TRUE(until(
            [&] { return (landingEditor = shownIn<landing::LandingProxyEditorView>(window())) != nullptr; }));
        QTest::keyClicks(landingEditor->nameField()->editor(), kLandingName);
        QTest::keyClicks(landingEditor->hostField()->editor(), host);
        landingEditor->portField()->editor()->selectAll();
        QTest::keyClicks(landingEditor->portField()->editor(), QStringLiteral("1080"));
        ASSERT_TRUE(landingEditor->isDirty());
    }

    std::vector<runtime::LandingProxyItem> landingProxies()
    {
        return graph->globalState().landingProxies().loadStore(true).items;
    }

    // The account's subscription link, once the panel has given it.
    void subscriptionLink(QString &link)
    {
        ASSERT_TRUE(until(
            [&] {
                const auto subscribe = graph->user().state().subscribe;
                return subscribe != nullptr && subscribe->subscribeUrl.has_value();
            },
            50));
        link = *graph->user().state().subscribe->subscribeUrl;
    }

    // The sidebar's settings button, then one of the tools' rows, as the user presses them.
    void openTool(kit::ListItem *(tools::ToolsView::*row)() const)
    {
        clickCentre(shell->homePage().sidebar()->settingsButton());
        tools::ToolsView *tools = nullptr;
        ASSERT_TRUE(until([&] {
            tools = shownIn<tools::ToolsView>(window());
            return tools != nullptr && (tools->*row)()->isVisible();
        }));
        clickCentre((tools->*row)()->tile());
    }

    // The sidebar's settings, Advanced configuration, Script, Add; a title and a line typed into
    // the new script, over the whole window.
    void openToolsScriptEditor(QPointer<editor::EditorPage> &scriptEditor)
    {
        ASSERT_NO_FATAL_FAILURE(openTool(&tools::ToolsView::advancedConfigRow));
        settings::AdvancedConfigView *advanced = nullptr;
        ASSERT_TRUE(until([&] {
            advanced = shownIn<settings::AdvancedConfigView>(window());
            return advanced != nullptr && advanced->rows().size() == 4 && advanced->rows()[3]->isVisible();
        }));
        clickCentre(advanced->rows()[3]->tile());
        ASSERT_NO_FATAL_FAILURE(typeANewScript(scriptEditor));
        ASSERT_EQ(kit::Navigator::of(scriptEditor),
            window().findChild<kit::Navigator *>(QStringLiteral("rootNavigator")))
            << "over the whole window";
    }

    // An address nothing answers at: the import fails on its own, silently, after its road to the
    // Profiles page.
    static QString deadSubscription() { return QStringLiteral("http://127.0.0.1:%1/sub").arg(unusedPort()); }

    // The texts of the messages shown, but those that hold this.
    QStringList messagesBut(const QString &text)
    {
        QStringList shown;
        for (QLabel *label : window().findChildren<QLabel *>(QStringLiteral("messageText"))) {
            if (label->isVisible() && (text.isEmpty() || !label->text().contains(text))) {
                shown << label->text();
            }
        }
        return shown;
    }
};

// The bypass-domain list is written only as its page closes. When the session ends, the entry
// added is neither written nor dropped unasked: the list asks Save or Exit (no staying), and
// Save writes it before the pages go.
TEST_F(EveryRoadAsks, AListEditedWhenTheSessionEndsIsAskedAboutAndSaveWritesIt)
{
    const QStringList before = bypassDomains();
    ASSERT_FALSE(before.contains(kDomain));
    QPointer<kit::ListInputPage> list;
    ASSERT_NO_FATAL_FAILURE(openBypassList(list));
    QPointer<kit::AddDialog> dialog;
    ASSERT_NO_FATAL_FAILURE(typeEntry(*list, dialog, true));

    ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
    ASSERT_TRUE(until([&] { return question() != nullptr; }, 50)) << "the list asks before it goes";
    EXPECT_FALSE(graph->user().state().isLoggedIn);
    EXPECT_TRUE(shell->hasHomePage()) << "the pages wait for the answer";
    EXPECT_EQ(bypassDomains(), before) << "nothing is written before the answer";
    expectSaveOrLetGoOnly();
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("session-ended-list-edit")));

    ASSERT_NO_FATAL_FAILURE(press(texts().save()));
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50)) << "then the pages go";
    EXPECT_TRUE(bypassDomains().contains(kDomain));
}

// Exit on the same question lets the edit go: the list stays as it was.
TEST_F(EveryRoadAsks, AListEditedWhenTheSessionEndsIsLetGoOnExit)
{
    const QStringList before = bypassDomains();
    QPointer<kit::ListInputPage> list;
    ASSERT_NO_FATAL_FAILURE(openBypassList(list));
    QPointer<kit::AddDialog> dialog;
    ASSERT_NO_FATAL_FAILURE(typeEntry(*list, dialog, true));

    ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
    ASSERT_TRUE(until([&] { return question() != nullptr; }, 50));
    ASSERT_NO_FATAL_FAILURE(press(texts().exit()));
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50));
    EXPECT_EQ(bypassDomains(), before);
}

// The entry dialog over the bypass-domain list holds the domain being typed: the account page's
// sign-out shows it where it was left and stops there, with the text and the session kept.
TEST_F(EveryRoadAsks, ASignOutShowsTheListsEntryDialogLeftOpenAndStays)
{
    QPointer<kit::ListInputPage> list;
    ASSERT_NO_FATAL_FAILURE(openBypassList(list));
    QPointer<kit::AddDialog> dialog;
    ASSERT_NO_FATAL_FAILURE(typeEntry(*list, dialog, false));

    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return currentPage() == PageLabel::dashboard; })) << "shown where it was left";
    ASSERT_FALSE(until([&] { return !signedIn() || dialog.isNull() || !dialog->isVisible(); }, 50, 2000));
    EXPECT_EQ(dialog->valueEdit()->text(), kDomain);
    EXPECT_FALSE(list.isNull());
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("sign-out-meets-list-entry-dialog")));
}

// A close of the window that ends the client (the settings do not minimise on exit) asks about the
// script left on the dashboard: Cancel keeps the client running with it.
TEST_F(EveryRoadAsks, AWindowClosedWithoutMinimisingAsksAboutTheScriptAndCancelKeepsTheClientRunning)
{
    editApp([](model::AppSettingProps &settings) { settings.minimizeOnExit = false; });
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openDashboardEditor(scriptEditor));
    const QString typed = scriptEditor->text();

    // The system's close of the window (its title bar's button, Alt+F4).
    window().close();
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the editor asks before the client ends";
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("window-close-asks-script")));
    ASSERT_NO_FATAL_FAILURE(press(texts().cancel()));
    ASSERT_TRUE(until([&] { return question() == nullptr; }));
    // Long enough for an exit that went on to have ended.
    ASSERT_FALSE(until([&] { return !exitCodes.empty() || scriptEditor.isNull(); }, 50, 2000));
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(scriptEditor->text(), typed);
}

// A changed name on the profile form is asked about by the account page's sign-out: Cancel keeps
// the form, the change and the session; Confirm saves the profile, then signs out.
TEST_F(EveryRoadAsks, TheProfileFormAsksOnASignOutCancelStaysAndConfirmSavesFirst)
{
    QPointer<profiles::EditProfileView> form;
    ASSERT_NO_FATAL_FAILURE(openProfileForm(form));
    const QString renamed = QStringLiteral("Renamed");
    form->nameField()->editor()->selectAll();
    QTest::keyClicks(form->nameField()->editor(), renamed);

    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the form asks before it goes";
    EXPECT_EQ(currentPage(), PageLabel::profiles) << "on the page the form was left on";
    EXPECT_TRUE(until([&] { return highlighted() == QList<PageLabel> {PageLabel::profiles}; }))
        << "the rail highlights the page that asks";
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("sign-out-asks-profile-form")));
    ASSERT_NO_FATAL_FAILURE(press(texts().cancel()));
    ASSERT_FALSE(until([&] { return !signedIn() || form.isNull(); }, 50, 2000));
    EXPECT_EQ(form->nameField()->text(), renamed);
    EXPECT_EQ(storedProfile()->label, kProfileName);

    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(press(texts().confirm()));
    ASSERT_TRUE(until([&] { return !graph->user().state().isLoggedIn; }, 50)) << "then the sign-out goes on";
    EXPECT_EQ(storedProfile()->label, renamed);
}

// The profile's file typed into in its editor, when the session ends: the editor asks Save or Exit
// (no staying), and Exit lets the typed text go, leaving the stored file as it was. (Save checks the
// text with the core first, which this client has not started.)
TEST_F(EveryRoadAsks, TheProfileFileEditorAsksWhenTheSessionEndsAndExitLeavesTheFile)
{
    QPointer<profiles::EditProfileView> form;
    ASSERT_NO_FATAL_FAILURE(openProfileForm(form));
    QPointer<editor::EditorPage> fileEditor;
    ASSERT_NO_FATAL_FAILURE(openProfileFileEditor(*form, fileEditor));

    ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
    const auto editorAsks = [&] { return question(texts().hasCacheChange()); };
    ASSERT_TRUE(until([&] { return editorAsks() != nullptr; }, 50)) << "the editor asks before it goes";
    EXPECT_EQ(currentPage(), PageLabel::profiles);
    EXPECT_TRUE(shell->hasHomePage()) << "the pages wait for the answer";
    expectSaveOrLetGoOnly();
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("session-ended-profile-file-editor")));
    ASSERT_NO_FATAL_FAILURE(press(texts().exit()));
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50)) << "then the pages go";
    EXPECT_EQ(profileFileOnDisk(), kProfileFile);
}

// A changed name on the profile form when the session ends: Save or Exit, and Exit leaves the
// profile as it was.
TEST_F(EveryRoadAsks, TheProfileFormAsksWhenTheSessionEndsAndExitLeavesTheProfile)
{
    QPointer<profiles::EditProfileView> form;
    ASSERT_NO_FATAL_FAILURE(openProfileForm(form));
    form->nameField()->editor()->selectAll();
    QTest::keyClicks(form->nameField()->editor(), QStringLiteral("Renamed"));

    ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
    ASSERT_TRUE(until([&] { return question() != nullptr; }, 50)) << "the form asks before it goes";
    expectSaveOrLetGoOnly();
    ASSERT_NO_FATAL_FAILURE(press(texts().exit()));
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50));
    EXPECT_EQ(storedProfile()->label, kProfileName);
}

// The profile form left open on the panel's own profile when the panel accepts a password change:
// the form is asked while the profile is still there (Save or Exit, no staying), Save stores the
// change, and the profile then goes with the session: nothing the form saved brings it back.
TEST_F(EveryRoadAsks, AnAcceptedPasswordChangeAsksThePanelsProfileFormFirstAndItsSaveBringsNothingBack)
{
    QPointer<profiles::EditProfileView> form;
    ASSERT_NO_FATAL_FAILURE(openProfileForm(form));
    // The profile is the one the panel's subscription is bound to.
    auto binding = graph->panelStorage().saveBoundProfileId(kProfileId);
    ASSERT_TRUE(drive(binding));
    form->nameField()->editor()->selectAll();
    QTest::keyClicks(form->nameField()->editor(), QStringLiteral("Renamed"));

    ASSERT_NO_FATAL_FAILURE(changeThePassword());
    ASSERT_TRUE(until([&] { return question() != nullptr; }, 50)) << "the form asks before it goes";
    EXPECT_TRUE(storedProfile().has_value()) << "asked while the profile is still there";
    expectSaveOrLetGoOnly();
    ASSERT_NO_FATAL_FAILURE(press(texts().save()));
    ASSERT_TRUE(until([&] { return !signedIn(); }, 50)) << "then the session ends";
    ASSERT_TRUE(until([&] { return !storedProfile().has_value(); }, 50)) << "the panel's profile went";
    // Long enough for a save still under way to have listed it again.
    ASSERT_FALSE(until([&] { return storedProfile().has_value(); }, 50, 1000)) << "nothing brought it back";
}

// A profile form left open on a subscription of this panel's while the account is refreshed: the
// refresh keeps the panel's own profile and deletes the stale one under the form. The form's Save
// then says the profile is gone and offers what was typed for copying, and nothing brings the
// profile back.
TEST_F(EveryRoadAsks, AProfileFormWhoseProfileWasDeletedUnderItRefusesToSaveIt)
{
    QString link;
    ASSERT_NO_FATAL_FAILURE(subscriptionLink(link));
    QPointer<profiles::EditProfileView> form;
    ASSERT_NO_FATAL_FAILURE(openProfileForm(form, link + QStringLiteral("&old=1")));
    model::Profile bound;
    bound.id = QStringLiteral("8");
    bound.label = QStringLiteral("Panel");
    bound.url = link;
    QList<model::Profile> both = graph->root().configStates().profilesProvider().value();
    both.append(bound);
    graph->root().configStates().profilesProvider().set(both);
    auto binding = graph->panelStorage().saveBoundProfileId(bound.id);
    ASSERT_TRUE(drive(binding));
    form->nameField()->editor()->selectAll();
    QTest::keyClicks(form->nameField()->editor(), QStringLiteral("Renamed"));

    ASSERT_NO_FATAL_FAILURE(refreshOnTheAccountPage());
    ASSERT_TRUE(until([&] { return !storedProfile().has_value(); }, 50)) << "the stale profile went";

    ASSERT_NO_FATAL_FAILURE(choose(PageLabel::profiles));
    ASSERT_TRUE(until([&] { return !form.isNull() && form->saveButton()->isVisible(); }));
    QGuiApplication::clipboard()->clear();
    clickCentre(form->saveButton());
    ASSERT_TRUE(until([&] { return question(texts().profileGoneCannotSave()) != nullptr; }))
        << "Save says the profile is gone";
    ASSERT_NO_FATAL_FAILURE(press(texts().copy()));
    ASSERT_TRUE(until([&] { return form.isNull() || !form->isVisible(); })) << "and the form closes";
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Renamed")));
    // Long enough for a save still under way to have listed it again.
    ASSERT_FALSE(until([&] { return storedProfile().has_value(); }, 50, 1000)) << "nothing brought it back";
}

// The link of a profile changed on its form, and Confirm answered on the tray's Exit: the profile
// is stored from the new link before the process ends, not by a download left behind. A link that
// cannot be read stops the exit instead, and keeps the form with the edit.
TEST_F(EveryRoadAsks, ASaveConfirmedOnTheTraysExitIsStoredBeforeTheProcessEnds)
{
    QString link;
    ASSERT_NO_FATAL_FAILURE(subscriptionLink(link));
    // The core checks what the link gives before it is stored, as the start-up brings it up.
    QString coreFailure = QStringLiteral("not started");
    bool coreSetUp = false;
    auto bringingUp = [&]() -> QCoro::Task<void> {
        auto starting = app::CoreOwnerStepsAccess::startCore(graph->globalState().coreOwner());
        coreFailure = co_await starting;
        auto settingUp = app::CoreOwnerStepsAccess::setUpCore(graph->globalState().coreOwner(), 10);
        coreSetUp = co_await settingUp;
    }();
    ASSERT_TRUE(drive(bringingUp));
    ASSERT_EQ(coreFailure, QString());
    ASSERT_TRUE(coreSetUp);
    QPointer<profiles::EditProfileView> form;
    ASSERT_NO_FATAL_FAILURE(openProfileForm(form, link + QStringLiteral("&old=1")));
    QPlainTextEdit *url = form->urlField()->lineEditor();
    ASSERT_NE(url, nullptr);

    // A link nothing answers at first: the save confirmed fails and says why, and the exit stops
    // with the form and its edit kept and the stored profile as it was.
    const QString dead = deadSubscription();
    url->setFocus();
    url->selectAll();
    QTest::keyClicks(url, dead);
    ASSERT_NO_FATAL_FAILURE(exitFromTheTray());
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the form asks before the client ends";
    ASSERT_NO_FATAL_FAILURE(press(texts().confirm()));
    ASSERT_TRUE(until([&] { return question() == nullptr && !messagesBut(QString()).isEmpty(); }, 50))
        << "the failed save says why";
    ASSERT_FALSE(
        until([&] { return !exitCodes.empty() || !window().isVisible() || form.isNull(); }, 50, 1000))
        << "the exit stops, and the form stays";
    EXPECT_EQ(url->toPlainText(), dead) << "with the edit";
    EXPECT_EQ(storedProfile()->url, link + QStringLiteral("&old=1"));
    ASSERT_NO_FATAL_FAILURE(press(texts().confirm()));
    ASSERT_TRUE(until([&] { return messagesBut(QString()).isEmpty(); }));

    url->setFocus();
    url->selectAll();
    QTest::keyClicks(url, link);
    ASSERT_NO_FATAL_FAILURE(exitFromTheTray());
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the form asks before the client ends";
    ASSERT_NO_FATAL_FAILURE(press(texts().confirm()));
    // No virtual time passes from here: the exit may not count on a delay to let a save finish.
    ASSERT_TRUE(until([&] { return !window().isVisible(); }, 0)) << "then the exit goes on";
    ASSERT_TRUE(storedProfile().has_value());
    EXPECT_EQ(storedProfile()->url, link) << "what the user confirmed was stored first";
}

// The script typed into the editor, when the session ends: Save or Exit, and Save keeps it.
TEST_F(EveryRoadAsks, TheScriptEditorAsksWhenTheSessionEndsAndSaveKeepsTheScript)
{
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openDashboardEditor(scriptEditor));
    const QString typed = scriptEditor->text();

    ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
    ASSERT_TRUE(until([&] { return question() != nullptr; }, 50)) << "the editor asks before it goes";
    EXPECT_EQ(currentPage(), PageLabel::dashboard);
    EXPECT_TRUE(until([&] { return highlighted() == QList<PageLabel> {PageLabel::dashboard}; }))
        << "the rail highlights the page that asks";
    expectSaveOrLetGoOnly();
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("session-ended-script-editor")));
    ASSERT_NO_FATAL_FAILURE(press(texts().save()));
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50)) << "then the pages go";
    ASSERT_EQ(scripts().size(), 1);
    EXPECT_EQ(scripts().first().label, kTitle);
    EXPECT_EQ(scripts().first().content, typed);
}

// A landing proxy being entered, when the session ends: Save or Exit, and Save stores it.
TEST_F(EveryRoadAsks, TheLandingEditorAsksWhenTheSessionEndsAndSaveStoresTheProxy)
{
    QPointer<landing::LandingProxyEditorView> landingEditor;
    ASSERT_NO_FATAL_FAILURE(openLandingEditor(landingEditor, QStringLiteral("127.0.0.1")));

    ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
    ASSERT_TRUE(until([&] { return question() != nullptr; }, 50)) << "the editor asks before it goes";
    EXPECT_EQ(currentPage(), PageLabel::dashboard);
    expectSaveOrLetGoOnly();
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("session-ended-landing-editor")));
    ASSERT_NO_FATAL_FAILURE(press(texts().save()));
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50)) << "then the pages go";
    const auto items = landingProxies();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items.front().name, kLandingName);
}

// Profiles taken out of the navigation by its setting while its form is open: a sign-out reveals
// the page for its question, and after Cancel the page stays shown with nothing in the rail
// highlighted for it. A rail click while the next sign-out's question waits leaves the page and its
// question in view, and Confirm signs out once.
TEST_F(EveryRoadAsks, APageOutOfTheNavigationRevealedForAQuestionIsWhatTheRailShows)
{
    QPointer<profiles::EditProfileView> form;
    ASSERT_NO_FATAL_FAILURE(openProfileForm(form));
    form->nameField()->editor()->selectAll();
    QTest::keyClicks(form->nameField()->editor(), QStringLiteral("Renamed"));
    ASSERT_NO_FATAL_FAILURE(choose(PageLabel::dashboard));
    editApp([](model::AppSettingProps &settings) { settings.openProfiles = false; });
    ASSERT_TRUE(until([&] { return !railPages().contains(PageLabel::profiles); }));

    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr && form->isVisible(); })) << "revealed to ask";
    EXPECT_EQ(highlighted(), QList<PageLabel>()) << "no other page is highlighted";
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("sign-out-reveals-hidden-profiles")));
    ASSERT_NO_FATAL_FAILURE(press(texts().cancel()));
    ASSERT_TRUE(until([&] { return question() == nullptr; }));
    ASSERT_FALSE(until([&] { return !signedIn() || form.isNull() || !form->isVisible(); }, 50, 2000))
        << "the page revealed stays shown after Cancel";
    EXPECT_EQ(highlighted(), QList<PageLabel>()) << "and the rail still highlights no other page";

    // Another page chosen while the question waits: the page asked on stays, and no page is
    // highlighted for it.
    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr && form->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(pressInTheRail(PageLabel::dashboard));
    ASSERT_FALSE(until([&] { return question() == nullptr || !form->isVisible(); }, 10, 500))
        << "the page asked on stays in view";
    EXPECT_EQ(highlighted(), QList<PageLabel>());
    ASSERT_NO_FATAL_FAILURE(press(texts().confirm()));
    ASSERT_TRUE(until([&] { return !graph->user().state().isLoggedIn; }, 50));
    EXPECT_EQ(storedProfile()->label, QStringLiteral("Renamed"));
}

// The theme page left in delete mode (a colour marked by a long press) when the user exits from
// the tray: the mark is none of the user's work, so the page goes and the client ends, where
// keeping the page for it would stop the exit without a word.
TEST_F(EveryRoadAsks, TheTraysExitIsNotStoppedByAColourMarkedForDeletion)
{
    ASSERT_NO_FATAL_FAILURE(openTool(&tools::ToolsView::themeRow));
    QPointer<settings::ThemeView> theme;
    ASSERT_TRUE(until([&] {
        theme = shownIn<settings::ThemeView>(window());
        return theme != nullptr && theme->primaryColorItem()->entries().size() > 1
            && theme->primaryColorItem()->entries()[1]->isVisible();
    }));
    settings::PrimaryColorItem &colours = *theme->primaryColorItem();
    QWidget *card = colours.entries()[1]->card();
    QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
    clock.advance(settings::EffectGestureDetector::kLongPressDelay + std::chrono::milliseconds(1));
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(colours.inDeleteMode());

    ASSERT_NO_FATAL_FAILURE(exitFromTheTray());
    ASSERT_TRUE(until([&] { return !exitCodes.empty() || !window().isVisible(); }, 50)) << "the exit goes on";
}

// A hot key confirmed without a key is refused with a message that only tells so; left open when the
// user exits from the tray, it asks nothing, so it goes and the client ends, where stopping at it
// would end the exit without a word.
TEST_F(EveryRoadAsks, TheTraysExitIsNotStoppedByAMessageThatOnlyTells)
{
    ASSERT_NO_FATAL_FAILURE(openTool(&tools::ToolsView::hotKeyRow));
    settings::HotKeyView *keys = nullptr;
    ASSERT_TRUE(until([&] {
        keys = shownIn<settings::HotKeyView>(window());
        return keys != nullptr && !keys->rows().isEmpty() && keys->rows().first()->isVisible();
    }));
    clickCentre(keys->rows().first()->tile());
    settings::HotKeyRecorder *recorder = nullptr;
    ASSERT_TRUE(until([&] { return (recorder = shownIn<settings::HotKeyRecorder>(window())) != nullptr; }));
    clickCentre(recorder->confirmButton());
    ASSERT_TRUE(until([&] { return shownMessage(texts().inputCorrectHotkey()) != nullptr; }));

    ASSERT_NO_FATAL_FAILURE(exitFromTheTray());
    ASSERT_TRUE(until([&] { return !exitCodes.empty() || !window().isVisible(); }, 50)) << "the exit goes on";
}

// A landing form that cannot be saved as it is (no server address) when the session ends: the
// question says why, Save leaves the form to the user with the error on its field instead of asking
// again, and the proxy mended and saved from the form is stored before the pages go.
TEST_F(EveryRoadAsks, ALandingFormThatCannotBeSavedSaysWhyWhenTheSessionEndsAndWaitsToBeMended)
{
    QPointer<landing::LandingProxyEditorView> landingEditor;
    ASSERT_NO_FATAL_FAILURE(openLandingEditor(landingEditor, QString()));

    ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
    ASSERT_TRUE(until([&] { return question() != nullptr; }, 50)) << "the editor asks before it goes";
    const QString why = texts().emptyTip(texts().serverAddress());
    EXPECT_TRUE(question()->text().contains(why)) << question()->text().toStdString();
    expectSaveOrLetGoOnly();
    EXPECT_TRUE(until([&] { return highlighted() == QList<PageLabel> {PageLabel::dashboard}; }));
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("session-ended-landing-form-invalid")));

    ASSERT_NO_FATAL_FAILURE(press(texts().save()));
    ASSERT_TRUE(until([&] { return question() == nullptr; }));
    EXPECT_FALSE(until([&] { return question() != nullptr; }, 50, 2000)) << "not asked again at once";
    ASSERT_FALSE(landingEditor.isNull());
    EXPECT_TRUE(landingEditor->isVisible());
    EXPECT_EQ(landingEditor->hostField()->errorText(), std::optional<QString>(why));
    EXPECT_TRUE(shell->hasHomePage()) << "the pages wait for the user";
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("session-ended-landing-form-left-to-mend")));

    landingEditor->hostField()->editor()->setFocus();
    QTest::keyClicks(landingEditor->hostField()->editor(), QStringLiteral("127.0.0.1"));
    clickCentre(landingEditor->saveButton());
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50)) << "then the pages go";
    const auto items = landingProxies();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items.front().host, QStringLiteral("127.0.0.1"));
}

// The profile's file typed into when the session ends, with no core to check it: Save says why it
// cannot be saved, and the editor stays with the text (nothing written unchecked, nothing dropped)
// instead of being asked about again at once. The user then leaves it with their own word, and the
// pages go with the file as it was.
TEST_F(EveryRoadAsks, TheProfileFileEditorsSaveThatCannotBeCheckedSaysWhyAndKeepsTheText)
{
    QPointer<profiles::EditProfileView> form;
    ASSERT_NO_FATAL_FAILURE(openProfileForm(form));
    QPointer<editor::EditorPage> fileEditor;
    ASSERT_NO_FATAL_FAILURE(openProfileFileEditor(*form, fileEditor));
    const QString typed = fileEditor->text();

    ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
    const auto editorAsks = [&] { return question(texts().hasCacheChange()); };
    ASSERT_TRUE(until([&] { return editorAsks() != nullptr; }, 50));
    ASSERT_NO_FATAL_FAILURE(press(texts().save()));
    ASSERT_TRUE(until([&] { return !messagesBut(texts().hasCacheChange()).isEmpty(); }, 50))
        << "why the text cannot be saved";
    EXPECT_EQ(editorAsks(), nullptr) << "one question at a time";
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("session-ended-profile-file-unchecked")));
    ASSERT_NO_FATAL_FAILURE(press(texts().confirm()));
    ASSERT_TRUE(until([&] { return messagesBut({}).isEmpty(); }));
    EXPECT_FALSE(until([&] { return editorAsks() != nullptr; }, 50, 2000)) << "not asked again at once";
    ASSERT_FALSE(fileEditor.isNull());
    EXPECT_TRUE(fileEditor->isVisible());
    EXPECT_EQ(fileEditor->text(), typed);
    EXPECT_TRUE(shell->hasHomePage()) << "the pages wait for the user";
    EXPECT_EQ(profileFileOnDisk(), kProfileFile);

    // Back, and Cancel on its question: the user lets the text go.
    fileEditor->editor()->setFocus();
    QTest::keyClick(&window(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(until([&] { return editorAsks() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(press(texts().cancel()));
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50)) << "then the pages go";
    EXPECT_EQ(profileFileOnDisk(), kProfileFile);
}

// A profile form whose name was cleared when the session ends: Save cannot go through, and the form
// is left to the user with the error on its field instead of being asked about again at once; the
// name typed and saved from the form is stored before the pages go.
TEST_F(EveryRoadAsks, AProfileFormThatCannotBeSavedWhenTheSessionEndsWaitsToBeMended)
{
    QPointer<profiles::EditProfileView> form;
    ASSERT_NO_FATAL_FAILURE(openProfileForm(form));
    form->nameField()->editor()->selectAll();
    QTest::keyClick(form->nameField()->editor(), Qt::Key_Delete);
    ASSERT_TRUE(form->nameField()->text().isEmpty());

    ASSERT_NO_FATAL_FAILURE(sessionEndsOnTheAccountPagesRefresh());
    ASSERT_TRUE(until([&] { return question() != nullptr; }, 50)) << "the form asks before it goes";
    expectSaveOrLetGoOnly();
    ASSERT_NO_FATAL_FAILURE(press(texts().save()));
    ASSERT_TRUE(until([&] { return question() == nullptr; }));
    EXPECT_FALSE(until([&] { return question() != nullptr; }, 50, 2000)) << "not asked again at once";
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->nameField()->errorText().has_value());
    EXPECT_TRUE(shell->hasHomePage()) << "the pages wait for the user";

    form->nameField()->editor()->setFocus();
    QTest::keyClicks(form->nameField()->editor(), QStringLiteral("Renamed"));
    clickCentre(form->saveButton());
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50)) << "then the pages go";
    EXPECT_EQ(storedProfile()->label, QStringLiteral("Renamed"));
}

// A session that ends while the account page's sign-out asks about the script left on the
// dashboard: one question stays for the script, now without Cancel (the session cannot be kept),
// and its answer serves both roads: Save keeps the script once, and the pages go.
TEST_F(EveryRoadAsks, ASessionThatEndsWhileASignOutAsksLeavesOneQuestionWithoutCancel)
{
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openDashboardEditor(scriptEditor));
    const QString typed = scriptEditor->text();
    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the sign-out asks";
    ASSERT_NE(shownButton(texts().cancel()), nullptr);

    // The page asked on stays in view while the question waits, so the account page's refresh is
    // out of reach: the session's end is met by the account's own refresh, as the page runs it.
    s_panel->advanceClock(60LL * 24 * 3600);
    async::detach(graph->user().refreshSubscribe());
    ASSERT_TRUE(until(
        [&] {
            return !graph->user().state().isLoggedIn && currentPage() == PageLabel::dashboard
                && question() != nullptr && shownButton(texts().exit()) != nullptr;
        },
        50))
        << "the question is put as the session's end puts it";
    EXPECT_EQ(messagesBut({}).size(), 1) << "one question for the script";
    expectSaveOrLetGoOnly();
    EXPECT_TRUE(until([&] { return highlighted() == QList<PageLabel> {PageLabel::dashboard}; }))
        << "the rail highlights the page that asks";
    ASSERT_NO_FATAL_FAILURE(shoot(QStringLiteral("session-ends-during-sign-out")));
    ASSERT_NO_FATAL_FAILURE(press(texts().save()));
    ASSERT_TRUE(until([&] { return !shell->hasHomePage(); }, 50)) << "then the pages go";
    ASSERT_EQ(scripts().size(), 1);
    EXPECT_EQ(scripts().first().content, typed);
}

// The landing proxy being entered on the dashboard when the user signs out from the account page:
// the editor asks on its page, and Save stores the proxy before the sign-out goes on.
TEST_F(EveryRoadAsks, ASignOutAsksAboutTheLandingProxyBeingEnteredAndSaveStoresIt)
{
    QPointer<landing::LandingProxyEditorView> landingEditor;
    ASSERT_NO_FATAL_FAILURE(openLandingEditor(landingEditor, QStringLiteral("127.0.0.1")));

    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the editor asks before it goes";
    EXPECT_EQ(currentPage(), PageLabel::dashboard) << "on the page it was left on";
    EXPECT_TRUE(signedIn()) << "the sign-out waits for the answer";
    ASSERT_NO_FATAL_FAILURE(press(texts().save()));
    ASSERT_TRUE(until([&] { return !graph->user().state().isLoggedIn; }, 50)) << "then the sign-out goes on";
    const auto items = landingProxies();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items.front().name, kLandingName);
}

// An import by URL shows the Profiles page once what covers the window has gone. A script typed into
// the editor the tools settings opened over the whole window is asked about first, with the window,
// sent to the tray meanwhile, brought forward for the question; Cancel keeps the script, and the
// import goes on without the switch.
TEST_F(EveryRoadAsks, AnImportsRoadToProfilesBringsTheWindowForwardToAskAboutAnEditorOverIt)
{
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openToolsScriptEditor(scriptEditor));
    const QString typed = scriptEditor->text();
    const PageLabel before = currentPage();
    clickCentre(shell->header().findChild<QAbstractButton *>(QStringLiteral("close")));
    ASSERT_TRUE(until([&] { return !window().isVisible(); }));

    auto importing = graph->controller().addProfileFormURL(deadSubscription());
    ASSERT_TRUE(until([&] { return window().isVisible() && question() != nullptr; }, 50))
        << "the window comes forward with the editor's question";
    ASSERT_NO_FATAL_FAILURE(press(texts().cancel()));
    ASSERT_TRUE(until([&] { return question() == nullptr && importing.isReady(); }, 50));
    ASSERT_FALSE(scriptEditor.isNull());
    EXPECT_TRUE(scriptEditor->isVisible());
    EXPECT_EQ(scriptEditor->text(), typed);
    EXPECT_EQ(currentPage(), before) << "the editor stays, and the page shown with it";
}

// The account page's sign-out asks about the script left on the dashboard. While it waits, the
// settings button opens no tools over it, and a subscription's link that arrives to be imported (as
// a scanned code brings one) takes its road to the Profiles page: the question that waits stays in
// view instead, and it is put once: Confirm saves the script and signs out.
TEST_F(EveryRoadAsks, AnImportsRoadToProfilesShowsTheQuestionASignOutWaitsOn)
{
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openDashboardEditor(scriptEditor));
    const QString typed = scriptEditor->text();
    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_TRUE(until([&] { return question() != nullptr; })) << "the sign-out asks";

    clickCentre(shell->homePage().sidebar()->settingsButton());
    QCoreApplication::processEvents();
    EXPECT_EQ(window().findChild<tools::ToolsView *>(), nullptr) << "the tools would cover the question";
    async::detach(graph->controller().addProfileFormURL(deadSubscription()));

    ASSERT_TRUE(until([&] {
        return currentPage() == PageLabel::dashboard && question() != nullptr
            && shownIn<tools::ToolsView>(window()) == nullptr;
    })) << "the question that waits is shown, and nothing covers it";
    EXPECT_EQ(messagesBut({}).size(), 1);
    EXPECT_TRUE(signedIn());
    ASSERT_NO_FATAL_FAILURE(press(texts().confirm()));
    ASSERT_TRUE(until([&] { return !graph->user().state().isLoggedIn; }, 50)) << "then the sign-out goes on";
    ASSERT_EQ(scripts().size(), 1);
    EXPECT_EQ(scripts().first().content, typed);
}

} // namespace
} // namespace vantrel::ui::shell::test
