#include "platform/desktop/windows/WindowsRegistry.h"

#include "win32/Win32Layer.h"

#include <string>

namespace vantrel::platform {

namespace {

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

} // namespace

std::optional<RegistryValue> WindowsRegistry::value(const QString &key, const QString &name) const
{
    try {
        const auto found = win32::readUserValue(wide(key), wide(name));
        if (!found) {
            return std::nullopt;
        }
        switch (found->kind) {
        case win32::RegistryData::Kind::text:
            return RegistryValue(QString::fromStdWString(found->text));
        case win32::RegistryData::Kind::number: {
            // The client writes no numbers here; one read back is its bytes.
            const std::uint32_t number = found->number;
            return RegistryValue(QByteArray(reinterpret_cast<const char *>(&number), sizeof number));
        }
        case win32::RegistryData::Kind::binary:
            break;
        }
        return RegistryValue(QByteArray(
            reinterpret_cast<const char *>(found->binary.data()), qsizetype(found->binary.size())));
    } catch (const win32::Win32Error &error) {
        throw RegistryError(error.what());
    }
}

void WindowsRegistry::setValue(const QString &key, const QString &name, const RegistryValue &value)
{
    try {
        if (const auto *text = std::get_if<QString>(&value)) {
            win32::writeUserText(wide(key), wide(name), wide(*text));
        } else {
            const QByteArray &data = std::get<QByteArray>(value);
            win32::writeUserBinary(wide(key), wide(name), win32::Bytes(data.begin(), data.end()));
        }
    } catch (const win32::Win32Error &error) {
        throw RegistryError(error.what());
    }
}

bool WindowsRegistry::deleteValue(const QString &key, const QString &name)
{
    try {
        return win32::deleteUserValue(wide(key), wide(name));
    } catch (const win32::Win32Error &error) {
        throw RegistryError(error.what());
    }
}

bool WindowsRegistry::deleteTree(const QString &key)
{
    try {
        return win32::deleteUserTree(wide(key));
    } catch (const win32::Win32Error &error) {
        throw RegistryError(error.what());
    }
}

} // namespace vantrel::platform
