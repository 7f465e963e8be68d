#pragma once

#include "model/Overwrite.h"
#include "state/Listeners.h"
#include "ui/profiles/OverwriteSections.h"
#include "ui/profiles/ProfilesContext.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

namespace vantrel::ui::kit {
class CommonScaffold;
}

namespace vantrel::ui::profiles {

// How one profile is changed before the core gets it: the mode, and the
// section of that mode. Every change is stored at once; Reset brings back
// the override the page opened with. Leaving asks the controller to set
// the configuration up again when what it runs has changed.
class OverwriteView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverwriteView)

public:
    OverwriteView(ProfilesContext context, QString id, QWidget *parent = nullptr);
    ~OverwriteView() override;

    QCoro::Task<void> handleReset();
    const model::Overwrite &originOverwrite() const { return m_origin; }

    kit::CommonScaffold *scaffold() const { return m_scaffold; }
    OverwriteTitle *title() const { return m_title; }
    OverwriteContent *content() const { return m_content; }
    // Shown while the override differs from the opening one, else null.
    QWidget *resetButton() const { return m_reset; }

private:
    void refreshReset();
    QCoro::Task<bool> handleBack();

    ProfilesContext m_context;
    OverwriteAccess m_access;
    const model::Overwrite m_origin;
    state::ScopedSubscription m_subscription;
    bool m_asking = false;
    kit::CommonScaffold *m_scaffold;
    OverwriteTitle *m_title;
    OverwriteContent *m_content;
    QWidget *m_reset = nullptr;
};

} // namespace vantrel::ui::profiles
