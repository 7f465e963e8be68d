/*
 * Seeds profiles straight into the app's state, drives the live window with clicks and reads back
 * what was stored or is shown. SetUp runs first; a test then seeds, opens the page and acts.
 * Seeding, opening and clicking all end in settle(), which drains events and animations so that
 * the next line meets a window at rest. The lookups give null or nullopt when nothing matches, and
 * the waits poll them until something does.
 */
#include "ProfilesFixture.h"

#include "support/WidgetShot.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/profiles/ProfilesView.h"
#include "ui/shell/MainWindow.h"
#include "ui_kit_navigation/NavigationTestSupport.h"

#include <QLabel>
#include <QTest>

namespace vantrel::ui::profiles::test {

void ProfilesTest::SetUp()
{
    ShellTest::SetUp();
    // As the program wires it: a change of the current profile or of the DNS sets the core up
    // again.
    app.controller->followConfigChanges();
    // The answer to any request until a test sets its own.
    app.server.setAnswer(vantrel::test::FakeAnswer::text(app::test::validProfile(QStringLiteral("Sub"))));
}

model::Profile ProfilesTest::subscription(
    const QString &id, const std::optional<QString> &label, const QString &path) const
{
    model::Profile profile;
    profile.id = id;
    profile.label = label;
    profile.url = app.server.url(path);
    // Writes the file as well, so the profile looks downloaded already and seeding it needs no
    // request.
    app.writeProfileFile(id, app::test::validProfile());
    return profile;
}

model::Profile ProfilesTest::fileProfile(const QString &id, const std::optional<QString> &label) const
{
    model::Profile profile;
    profile.id = id;
    profile.label = label;
    app.writeProfileFile(id, app::test::validProfile());
    return profile;
}

void ProfilesTest::seed(const QList<model::Profile> &profiles, const std::optional<QString> &current)
{
    auto &configs = app.state->root().configStates();
    // The list goes in before the current id, so whoever reacts to the new id finds its profile
    // stored.
    configs.profilesProvider().set(profiles);
    configs.currentProfileIdProvider().set(current);
    settle();
}

QStringList ProfilesTest::storedIds() const
{
    QStringList ids;
    for (const model::Profile &profile : stored()) {
        ids << profile.id;
    }
    return ids;
}

// Gives a copy: after a change, call it again to see the new values.
std::optional<model::Profile> ProfilesTest::storedProfile(const QString &id) const
{
    for (const model::Profile &profile : stored()) {
        if (profile.id == id) {
            return profile;
        }
    }
    return std::nullopt;
}

void ProfilesTest::openPage()
{
    app.controller->toProfiles();
    ASSERT_TRUE(until([&] { return page() != nullptr && page()->isVisible(); }));
    settle();
}

ProfilesView *ProfilesTest::page() const
{
    return shell->window().findChild<ProfilesView *>();
}

void ProfilesTest::settle()
{
    // Finishing an animation can post events, and these can start further animations, hence
    // several rounds. The call after the loop handles what the last round posted.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        vantrel::test::finishAnimations(shell->window());
    }
    QCoreApplication::processEvents();
}

void ProfilesTest::click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
    settle();
}

kit::Button *ProfilesTest::dialogButton(const QString &text) const
{
    for (kit::Button *button : shell->window().findChildren<kit::Button *>()) {
        // Hidden buttons are skipped, and the text must match exactly.
        if (button->isVisible() && button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

void ProfilesTest::answerMessage(const QString &button)
{
    ASSERT_TRUE(until([&] { return dialogButton(button) != nullptr; }));
    click(dialogButton(button));
}

QLabel *ProfilesTest::shownLabel(const QString &text) const
{
    for (QLabel *label : shell->window().findChildren<QLabel *>()) {
        if (label->isVisible() && label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

void ProfilesTest::shots(const QString &name, const std::function<void()> &prepare)
{
    for (const model::ThemeMode mode : {model::ThemeMode::light, model::ThemeMode::dark}) {
        editTheme([&](model::ThemeProps &theme) { theme.themeMode = mode; });
        const bool dark = mode == model::ThemeMode::dark;
        // The theme change has to reach the window before `prepare` and the picture, or the dark
        // file could show the light mode.
        ASSERT_TRUE(until([&] { return shell->themeScope().theme().dark() == dark; }));
        prepare();
        settle();
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), name + suffix).isEmpty());
    }
}

} // namespace vantrel::ui::profiles::test
