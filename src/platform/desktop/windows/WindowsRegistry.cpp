#include "platform/desktop/windows/WindowsRegistry.h"

#include <windows.h>

#include <string>

namespace vantrel::platform {

namespace {

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

[[noreturn]] void fail(const char *what, const QString &key, LSTATUS status)
{
    throw RegistryError(
        std::string(what) + " " + key.toStdString() + " failed with " + std::to_string(status));
}

// Closes the key however the operation ends.
class OpenKey final {
public:
    OpenKey() = default;
    ~OpenKey()
    {
        if (handle != nullptr) {
            RegCloseKey(handle);
        }
    }
    OpenKey(const OpenKey &) = delete;
    OpenKey &operator=(const OpenKey &) = delete;

    HKEY handle = nullptr;
};

} // namespace

std::optional<RegistryValue> WindowsRegistry::value(const QString &key, const QString &name) const
{
    OpenKey opened;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, wide(key), 0, KEY_QUERY_VALUE, &opened.handle);
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (status != ERROR_SUCCESS) {
        fail("opening", key, status);
    }
    DWORD type = 0;
    DWORD size = 0;
    status = RegQueryValueExW(opened.handle, wide(name), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (status != ERROR_SUCCESS) {
        fail("reading", key, status);
    }
    QByteArray data(qsizetype(size), '\0');
    status = RegQueryValueExW(
        opened.handle, wide(name), nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size);
    if (status != ERROR_SUCCESS) {
        fail("reading", key, status);
    }
    data.resize(qsizetype(size));
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Stored text may or may not end in a terminator; drop what there is.
        QString text
            = QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData()), data.size() / 2);
        while (text.endsWith(QChar(u'\0'))) {
            text.chop(1);
        }
        return RegistryValue(text);
    }
    return RegistryValue(data);
}

void WindowsRegistry::setValue(const QString &key, const QString &name, const RegistryValue &value)
{
    OpenKey opened;
    LSTATUS status = RegCreateKeyExW(
        HKEY_CURRENT_USER, wide(key), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened.handle, nullptr);
    if (status != ERROR_SUCCESS) {
        fail("creating", key, status);
    }
    if (const auto *text = std::get_if<QString>(&value)) {
        // The terminator is part of a stored string.
        const DWORD bytes = DWORD((text->size() + 1) * 2);
        status = RegSetValueExW(
            opened.handle, wide(name), 0, REG_SZ, reinterpret_cast<const BYTE *>(wide(*text)), bytes);
    } else {
        const QByteArray &data = std::get<QByteArray>(value);
        status = RegSetValueExW(opened.handle, wide(name), 0, REG_BINARY,
            reinterpret_cast<const BYTE *>(data.constData()), DWORD(data.size()));
    }
    if (status != ERROR_SUCCESS) {
        fail("writing", key, status);
    }
}

bool WindowsRegistry::deleteValue(const QString &key, const QString &name)
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, wide(key), wide(name));
    if (status == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    if (status != ERROR_SUCCESS) {
        fail("deleting a value of", key, status);
    }
    return true;
}

bool WindowsRegistry::deleteTree(const QString &key)
{
    // With a subkey named, the call removes that key as well as everything
    // below it.
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, wide(key));
    if (status == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    if (status != ERROR_SUCCESS) {
        fail("deleting", key, status);
    }
    return true;
}

} // namespace vantrel::platform
