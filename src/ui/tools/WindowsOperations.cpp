/*
 * Gives the tools page its way to start programs on Windows by forwarding to the platform's runas;
 * other systems get a null pointer, which callers must test before use.
 */
#include "ui/tools/WindowsOperations.h"

#ifdef Q_OS_WIN
#include "platform/system/windows/WindowsServiceInstaller.h"
#endif

namespace vantrel::ui::tools {

#ifdef Q_OS_WIN
namespace {

class SystemWindowsOperations final : public WindowsOperations {
public:
    explicit SystemWindowsOperations(const platform::CommonPrint &print)
        : m_print(print)
    {
    }
    void runas(const QString &program, const QString &arguments) override
    {
        platform::system::runas(m_print, program, arguments, false);
    }

private:
    // Kept by reference, so the CommonPrint passed to the factory has to outlive the returned
    // object.
    const platform::CommonPrint &m_print;
};

} // namespace

std::unique_ptr<WindowsOperations> systemWindowsOperations(const platform::CommonPrint &print)
{
    return std::make_unique<SystemWindowsOperations>(print);
}
#else
std::unique_ptr<WindowsOperations> systemWindowsOperations(const platform::CommonPrint &)
{
    return nullptr;
}
#endif

} // namespace vantrel::ui::tools
