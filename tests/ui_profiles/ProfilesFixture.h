#pragma once

#include "../ui_shell/ShellFixture.h"
#include "model/Profile.h"
#include "ui/shell/MainWindow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;

namespace vantrel::ui::kit {
class Button;
}

namespace vantrel::ui::profiles {
class ProfilesView;
}

namespace vantrel::ui::profiles::test {

// The whole client with the profiles page open: the stand-in core and panel
// over TCP, the loopback subscription server of the harness, virtual time
// and the live window.
class ProfilesTest : public shell::test::ShellTest {
protected:
    void SetUp() override;

    // A subscription profile served by the harness's server at `path`.
    model::Profile subscription(
        const QString &id, const std::optional<QString> &label, const QString &path) const;
    // A file profile whose file holds a configuration the core accepts.
    model::Profile fileProfile(const QString &id, const std::optional<QString> &label) const;
    void seed(const QList<model::Profile> &profiles, const std::optional<QString> &current);
    QList<model::Profile> stored() const { return app.state->config().profiles; }
    QStringList storedIds() const;
    std::optional<model::Profile> storedProfile(const QString &id) const;

    // Shows the profiles page through the client's own navigation.
    void openPage();
    ProfilesView *page() const;
    template <typename T> T *find() const { return shell->window().findChild<T *>(); }

    void settle();
    void click(QWidget *widget);
    // The visible button of a dialog with this text.
    kit::Button *dialogButton(const QString &text) const;
    void answerMessage(const QString &button);
    // A visible label showing exactly this text.
    QLabel *shownLabel(const QString &text) const;
    // Saves the window as <name>-light.png and <name>-dark.png after
    // `prepare` has run in each mode.
    void shots(const QString &name, const std::function<void()> &prepare);
};

} // namespace vantrel::ui::profiles::test
