// The system's look on Windows: the accent colour, "Make text bigger", the
// switch for animations inside programs, the light/dark choice for programs and
// the display languages, read again whenever the system tells the windows
// that a setting changed.

#include "platform/look/PlatformLook.h"

#include "win32/Win32Layer.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>

namespace vantrel::platform {

namespace {

class WindowsLookSource final : public PlatformLookSource, private QAbstractNativeEventFilter {
public:
    WindowsLookSource()
    {
        // One read for a burst of notices: the system sends several for one change.
        m_settle.setSingleShot(true);
        m_settle.setInterval(0);
        connect(&m_settle, &QTimer::timeout, this, &PlatformLookSource::refresh);
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        start();
    }
    ~WindowsLookSource() override
    {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
    Q_DISABLE_COPY_MOVE(WindowsLookSource)

protected:
    SystemLook read() override
    {
        const win32::SystemLookValues values = win32::readSystemLook();
        SystemLook look = defaultSystemLook();
        look.accentColor = values.accentArgb;
        look.textScale = values.textScale.value_or(1.0);
        look.reducedMotion = !values.clientAreaAnimation.value_or(true);
        look.dark = !values.appsUseLightTheme.value_or(true);
        if (!values.displayLanguages.empty()) {
            look.displayLanguages.clear();
            for (const std::wstring &name : values.displayLanguages) {
                look.displayLanguages.append(QString::fromStdWString(name));
            }
        }
        return look;
    }

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        Q_UNUSED(result)
        if (eventType == "windows_generic_MSG" && win32::isLookChange(message)) {
            m_settle.start();
        }
        return false;
    }

    QTimer m_settle;
};

} // namespace

std::unique_ptr<PlatformLookSource> makePlatformLookSource()
{
    return std::make_unique<WindowsLookSource>();
}

} // namespace vantrel::platform
