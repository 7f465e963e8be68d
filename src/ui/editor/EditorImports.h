#pragma once

#include "app/AppController.h"
#include "platform/http/HttpClient.h"

#include <QString>

#include <QCoroTask>

#include <functional>

namespace vantrel::ui::editor {

// Where the editor's imports come from; the composition root hands in the
// client's HTTP helper and the system file picker, tests their own. The
// editor offers no import whose source is absent.
struct EditorImports {
    // The text behind a URL: the HTTP helper's text download.
    std::function<QCoro::Task<platform::http::HttpResponse>(QString url)> fetchText;
    // One file the user picked, or nothing when the picker was cancelled.
    decltype(app::ImportPickers::pickFile) pickFile;
};

} // namespace vantrel::ui::editor
