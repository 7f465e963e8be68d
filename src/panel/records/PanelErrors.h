#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace vantrel::panel {

// A panel error. The message is the panel's own text, a fixed network or
// time-out text, or an error key ("code" or "code:percent-encoded-argument")
// that the screens localise through formatPanelError.
class ApiException : public std::runtime_error {
public:
    explicit ApiException(const QString &message, std::optional<int> statusCode = std::nullopt);

    const QString &message() const { return m_message; }
    // The HTTP status when the panel answered.
    std::optional<int> statusCode() const { return m_statusCode; }
    // The message alone, with no class name or prefix.
    QString toString() const { return m_message; }

private:
    QString m_message;
    std::optional<int> m_statusCode;
};

// No API object can be built: no API host is known.
class PanelApiUnavailableException final : public ApiException {
public:
    PanelApiUnavailableException();
};

// The panel configuration is in offline mode.
class OfflineModeException final : public ApiException {
public:
    OfflineModeException();
};

// "code" alone when the argument's trimmed text is empty, else "code:" and
// the argument encoded as a URI component.
QString panelErrorCodeWithArg(const QString &code, const QString &argument);

// An error message split at its first ":" into a trimmed key and a trimmed,
// percent-decoded argument (left as it is when it does not decode; none when
// empty).
struct PanelErrorPayload {
    QString key;
    std::optional<QString> argument;
};
PanelErrorPayload parsePanelErrorPayload(const QString &message);

} // namespace vantrel::panel
