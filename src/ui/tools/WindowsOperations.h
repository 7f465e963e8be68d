#pragma once

#include <QString>

#include <memory>

namespace vantrel::platform {
class CommonPrint;
} // namespace vantrel::platform

namespace vantrel::ui::tools {

// The Windows operations the tools page starts. Absent on other systems,
// where the rows that need them do nothing.
class WindowsOperations {
public:
    virtual ~WindowsOperations() = default;
    // Starts the program elevated in a visible window; the system's result
    // code is logged, not shown.
    virtual void runas(const QString &program, const QString &arguments) = 0;

protected:
    WindowsOperations() = default;
    WindowsOperations(const WindowsOperations &) = default;
    WindowsOperations &operator=(const WindowsOperations &) = default;
};

// The system's operations on Windows; none elsewhere.
std::unique_ptr<WindowsOperations> systemWindowsOperations(const platform::CommonPrint &print);

} // namespace vantrel::ui::tools
