/*
 * Diverts Qt's process-wide message handler to the living LogCapture; the handler is a plain
 * function without user data, so it finds the capture through file globals, which hold one at a
 * time.
 */
#include "ui_panel_support/SupportUiSupport.h"

namespace vantrel::ui::panel::test {

namespace {

LogCapture *g_capture = nullptr;
const char *g_category = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Other categories are dropped, not passed to the previous handler.
    if (g_capture && context.category && qstrcmp(context.category, g_category) == 0) {
        g_capture->lines << message;
    }
}

} // namespace

LogCapture::LogCapture(const char *category)
    : m_previous(qInstallMessageHandler(captureMessage))
{
    g_capture = this;
    g_category = category;
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_capture = nullptr;
}

bool LogCapture::contains(const QString &part) const
{
    for (const QString &line : lines) {
        if (line.contains(part)) {
            return true;
        }
    }
    return false;
}

} // namespace vantrel::ui::panel::test
