/*
 * Drives the theme and hotkey pages with mouse clicks and reads back the stored theme and the
 * dialogs on top. A page is reached through the tools page, by clicking one of its rows and taking
 * what is then on top. The dialog helpers poll with until and report failure as false, so a test
 * must check what they return.
 */
#pragma once

#include "SettingsFixture.h"

#include "ui/kit/controls/Button.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/settings/HotKeyView.h"
#include "ui/settings/ThemeView.h"

#include <QTest>

namespace vantrel::ui::settings::test {

// The theme and hotkey pages opened the way a user opens them: the
// sidebar's settings button, then their rows on the tools page.
class ThemePagesTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        resizeTo(1040, 720);
    }

    template <typename Page> Page *openFromTools(kit::ListItem *(tools::ToolsView::*row)() const)
    {
        tools::ToolsView *tools = openToolsFromSidebar();
        EXPECT_NE(tools, nullptr);
        // EXPECT_NE records a failure but does not return, so this check keeps a null from being
        // dereferenced; a missing row gives null with no failure recorded here.
        if (tools == nullptr || (tools->*row)() == nullptr) {
            return nullptr;
        }
        QTest::mouseClick((tools->*row)()->tile(), Qt::LeftButton);
        return shownOnTop<Page>();
    }
    ThemeView *openTheme() { return openFromTools<ThemeView>(&tools::ToolsView::themeRow); }
    HotKeyView *openHotKeys() { return openFromTools<HotKeyView>(&tools::ToolsView::hotKeyRow); }

    model::ThemeProps theme() { return app.state->root().configStates().themeSettingProvider().value(); }

    // Presses the button with this text in the dialog on top.
    bool pressDialogButton(const QString &text)
    {
        kit::Button *found = nullptr;
        until([&] {
            kit::Route *route = topRoute();
            if (route == nullptr || route->kind() != kit::RouteKind::dialog) {
                return false;
            }
            // Only the top route's host is searched, so a button with the same text on a page
            // beneath is not pressed.
            for (kit::Button *button : route->host()->findChildren<kit::Button *>()) {
                if (button->text() == text && button->isVisible()) {
                    // The loop runs on, so the last visible match wins.
                    found = button;
                }
            }
            return found != nullptr;
        });
        if (found == nullptr) {
            return false;
        }
        QTest::mouseClick(found, Qt::LeftButton);
        return true;
    }
    bool dialogShown(const QString &text)
    {
        return until([&] {
            for (const QString &shown : dialogTexts()) {
                if (shown.contains(text)) {
                    return true;
                }
            }
            return false;
        });
    }
    // Until no dialog is on top any more.
    bool dialogsClosed()
    {
        // A null top route counts as not closed yet.
        return until([&] { return topRoute() != nullptr && topRoute()->kind() != kit::RouteKind::dialog; });
    }
};

} // namespace vantrel::ui::settings::test
