#pragma once

#include "app/AppController.h"
#include "app/GlobalState.h"
#include "async/Clock.h"
#include "ui/editor/EditorImports.h"
#include "viewstate/LayoutViewStates.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantrel::ui::profiles {

// What the profile screens take from the program. The shell fills it; the
// file dialogs are the shell's, so they arrive here as functions.
struct ProfilesContext {
    app::GlobalState &globalState;
    app::AppController &controller;
    viewstate::LayoutViewStates &layout;
    async::Clock &clock;
    // The place to save a file under the suggested name; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> chooseSavePath;
    // One file the user picked; none when cancelled.
    decltype(app::ImportPickers::pickFile) pickFile;
    // The editor's imports, for the scripts page the override page links to.
    editor::EditorImports imports;
};

} // namespace vantrel::ui::profiles
