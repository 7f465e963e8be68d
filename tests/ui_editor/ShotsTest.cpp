// Pictures to look at, light and dark: the editor with its find bar open on
// YAML, and the scripts screen with its warning card.
#include "EditorFixture.h"

#include "support/WidgetShot.h"
#include "ui/editor/FindController.h"
#include "ui/editor/FindPanel.h"
#include "ui/editor/ScriptWarningCard.h"
#include "ui/kit/ThemeScope.h"
#include "ui/shell/MainWindow.h"

#include <QLineEdit>
#include <QTest>

namespace vantrel::ui::editor::test {
namespace {

// Holds UTF-8 bytes because of the comment on its first line, so it has to be decoded with
// fromUtf8; fromLatin1 would garble that line.
const char *const kProfile = R"(# 代理配置
mixed-port: 7890
allow-lan: false
mode: rule
proxies:
  - name: "proxy-hk-01"
    type: ss
    server: hk01.example.com
    port: 8388
    cipher: aes-128-gcm
    password: "secret"
    udp: true
  - name: "proxy-jp-01"
    type: vmess
    server: jp01.example.com
    port: 443
proxy-groups:
  - name: Auto
    type: url-test
    proxies: [proxy-hk-01, proxy-jp-01]
    url: http://www.gstatic.com/generate_204
    interval: 300
rules:
  - DOMAIN-SUFFIX,example.com,Auto
  - MATCH,DIRECT
)";

// One pass of the shots; the name becomes the ending of each picture's file name and keeps the two
// passes apart.
struct Look {
    const char *name;
    model::ThemeMode mode;
};

TEST_F(EditorTest, EditorAndScriptsShots)
{
    // Both passes run in the same window and store, so each must end with no route left to pop and
    // no scripts, or the second pass would start from the first one's leftovers.
    for (const Look look : {Look {"light", model::ThemeMode::light}, Look {"dark", model::ThemeMode::dark}}) {
        editTheme([&](model::ThemeProps &theme) { theme.themeMode = look.mode; });
        // The theme may reach the window after the setting changes, and a shot taken earlier would
        // show the old colours.
        ASSERT_TRUE(until(
            [&] { return shell->themeScope().theme().dark() == (look.mode == model::ThemeMode::dark); }));
        const QString suffix = QString::fromLatin1(look.name);

        EditorPage *page = openEditor(editable(QString::fromUtf8(kProfile), QStringLiteral("profile")));
        page->handleSearch();
        QTest::keyClicks(page->findPanel()->searchField(), QStringLiteral("proxy"));
        // Moves on from the first match, so the picture shows a current match with others on both
        // sides.
        page->findController().nextMatch();
        // Runs the event loop briefly so that pending layout and painting are done before the
        // picture is taken.
        QTest::qWait(20);
        // Checks only that a shot was produced; its content is not compared with anything.
        EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("editor-find-") + suffix)
                         .isEmpty());
        shell->navigator().pop();
        ASSERT_TRUE(until([&] { return !shell->navigator().canPop(); }));

        ScriptsView *view = openScriptsView();
        ASSERT_NE(view, nullptr);
        // Taken before any script is stored, which is why the store has to be emptied at the end
        // of each pass.
        QTest::qWait(20);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("editor-scripts-empty-") + suffix)
                .isEmpty());
        app.state->root().configStates().scriptsProvider().setScript(model::Script {
            QStringLiteral("s1"), QStringLiteral("Rename groups"), QStringLiteral("// rename")});
        app.state->root().configStates().scriptsProvider().setScript(
            model::Script {QStringLiteral("s2"), QStringLiteral("Add rules"), QStringLiteral("// rules")});
        // The rows are built from the store, so both must exist before one is selected.
        ASSERT_TRUE(until([&] { return view->rows().size() == 2; }));
        view->handleSelected(QStringLiteral("s2"));
        QTest::qWait(20);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("editor-scripts-") + suffix)
                .isEmpty());
        view->handleSelected(QStringLiteral("s2"));
        // The result is kept because it becomes ready only when the editor closes, and that is
        // awaited below.
        auto editing = view->handleToEditor(QStringLiteral("s1"));
        QTest::qWait(50);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("editor-script-editor-") + suffix)
                .isEmpty());
        shell->navigator().pop();
        // The editor must be finished before the next pop, which is meant for the scripts page
        // beneath it.
        ASSERT_TRUE(until([&] { return editing.isReady(); }));
        shell->navigator().pop();
        ASSERT_TRUE(until([&] { return !shell->navigator().canPop(); }));
        // Empties the store for the next pass.
        app.state->root().configStates().scriptsProvider().set({});
    }
}

} // namespace
} // namespace vantrel::ui::editor::test
