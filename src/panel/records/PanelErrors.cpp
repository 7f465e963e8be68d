#include "panel/records/PanelErrors.h"

#include "panel/records/UriReference.h"

namespace vantrel::panel {

ApiException::ApiException(const QString &message, std::optional<int> statusCode)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_statusCode(statusCode)
{
}

PanelApiUnavailableException::PanelApiUnavailableException()
    : ApiException(QStringLiteral("panelApiUnavailable"))
{
}

OfflineModeException::OfflineModeException()
    : ApiException(QStringLiteral("panelOfflineMode"))
{
}

QString panelErrorCodeWithArg(const QString &code, const QString &argument)
{
    const QString trimmed = argument.trimmed();
    if (trimmed.isEmpty()) {
        return code;
    }
    return code + u':' + encodeUriComponent(trimmed);
}

PanelErrorPayload parsePanelErrorPayload(const QString &message)
{
    const qsizetype colon = message.indexOf(u':');
    if (colon < 0) {
        return {message.trimmed(), std::nullopt};
    }
    PanelErrorPayload payload {message.first(colon).trimmed(), std::nullopt};
    const QString argument = message.sliced(colon + 1).trimmed();
    if (!argument.isEmpty()) {
        payload.argument = percentDecode(argument).value_or(argument);
    }
    return payload;
}

} // namespace vantrel::panel
