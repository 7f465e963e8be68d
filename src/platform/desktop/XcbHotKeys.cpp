#include "platform/desktop/XcbHotKeys.h"

#include "platform/desktop/HidKeyTable.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <set>

namespace vantrel::platform {

namespace {

// Locks that the user leaves on without meaning them as part of a hotkey.
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr std::uint16_t kCapsLock = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t kMeaningful
    = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// The masks one combination is grabbed under: with and without each lock it
// does not itself ask for.
std::set<std::uint16_t> grabVariants(std::uint16_t mask)
{
    std::set<std::uint16_t> variants;
    for (const std::uint16_t extra :
        {std::uint16_t(0), kNumLock, kCapsLock, std::uint16_t(kNumLock | kCapsLock)}) {
        variants.insert(std::uint16_t(mask | extra));
    }
    return variants;
}

} // namespace

XcbHotKeys::XcbHotKeys(xcb_connection_t *connection, std::uint32_t rootWindow, bool filterQtEvents)
    : m_connection(connection)
    , m_root(rootWindow)
    , m_filtering(filterQtEvents && QCoreApplication::instance() != nullptr)
{
    if (m_filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

XcbHotKeys::~XcbHotKeys()
{
    if (m_filtering && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    for (const Grab &grab : m_grabs) {
        ungrab(grab.keycode, grab.mask);
    }
    xcb_flush(m_connection);
}

std::optional<std::uint16_t> XcbHotKeys::modifierMask(const QList<model::KeyboardModifier> &modifiers)
{
    std::uint16_t mask = 0;
    for (const model::KeyboardModifier modifier : modifiers) {
        switch (modifier) {
        case model::KeyboardModifier::alt:
            mask |= XCB_MOD_MASK_1;
            break;
        case model::KeyboardModifier::capsLock:
            mask |= XCB_MOD_MASK_LOCK;
            break;
        case model::KeyboardModifier::control:
            mask |= XCB_MOD_MASK_CONTROL;
            break;
        case model::KeyboardModifier::meta:
            mask |= XCB_MOD_MASK_4;
            break;
        case model::KeyboardModifier::shift:
            mask |= XCB_MOD_MASK_SHIFT;
            break;
        case model::KeyboardModifier::fn:
            return std::nullopt;
        }
    }
    return mask;
}

QCoro::Task<void> XcbHotKeys::registerHotKey(HotKey key, KeyDown keyDown)
{
    const std::optional<int> keycode = x11KeyCode(key.usage);
    if (!keycode) {
        throw HotKeyError("no key code for usage 0x" + QString::number(key.usage, 16).toStdString());
    }
    const std::optional<std::uint16_t> mask = modifierMask(key.modifiers);
    if (!mask) {
        throw HotKeyError("the fn modifier cannot be grabbed");
    }
    const auto code = std::uint8_t(*keycode);
    std::vector<std::uint16_t> taken;
    bool refused = false;
    for (const std::uint16_t variant : grabVariants(*mask)) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            m_connection, 1, m_root, variant, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            std::free(error);
            refused = true;
            break;
        }
        taken.push_back(variant);
    }
    if (refused) {
        // Half a hotkey would fire only with some lock states; none is clearer.
        for (const std::uint16_t variant : taken) {
            ungrab(code, variant);
        }
        settle();
        throw HotKeyError("the key combination is held by another program");
    }
    m_grabs.push_back(Grab {key.id, code, *mask, std::move(keyDown)});
    co_return;
}

QCoro::Task<void> XcbHotKeys::unregisterAll()
{
    const std::vector<Grab> grabs = std::exchange(m_grabs, {});
    for (const Grab &grab : grabs) {
        ungrab(grab.keycode, grab.mask);
    }
    settle();
    co_return;
}

void XcbHotKeys::settle()
{
    // An ungrab has no answer, and the server orders requests only within one
    // connection: until it has read ours, another program's grab of the same
    // combination may still be refused. A request that does answer comes back
    // only after everything sent before it.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XcbHotKeys::ungrab(std::uint8_t keycode, std::uint16_t mask)
{
    for (const std::uint16_t variant : grabVariants(mask)) {
        xcb_ungrab_key(m_connection, keycode, m_root, variant);
    }
}

bool XcbHotKeys::handleEvent(const void *xcbEvent)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(xcbEvent);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto *press = static_cast<const xcb_key_press_event_t *>(xcbEvent);
    bool handled = false;
    // A copy: a handler may change the registrations.
    const std::vector<Grab> grabs = m_grabs;
    for (const Grab &grab : grabs) {
        std::uint16_t held = press->state & kMeaningful;
        if ((grab.mask & kCapsLock) == 0) {
            held &= std::uint16_t(~kCapsLock);
        }
        if (grab.keycode == press->detail && held == grab.mask) {
            handled = true;
            if (grab.keyDown) {
                grab.keyDown();
            }
        }
    }
    return handled;
}

bool XcbHotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    return handleEvent(message);
}

} // namespace vantrel::platform
