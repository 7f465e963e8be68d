#include "ui/shell/Picker.h"

#include "async/RunOnWorker.h"
#include "i18n/AppLocalizations.h"
#include "util/Extensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <ZXing/ReadBarcode.h>

#include <stdexcept>
#include <string>

namespace vantrel::ui::shell {

namespace {

// A failure by its message name, then the file and the system's own words.
[[noreturn]] void throwFileFailure(const char *name, const QString &path, const QFileDevice &file)
{
    throw std::runtime_error(std::string(name) + ": " + QDir::toNativeSeparators(path).toStdString() + ": "
        + file.errorString().toStdString());
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throwFileFailure("fileNotRead", path, file);
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throwFileFailure("fileNotRead", path, file);
    }
    return bytes;
}

void makeParentFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("folderNotCreated: " + folder.toStdString());
    }
}

void saveWholeFile(const QString &path, const QByteArray &bytes)
{
    makeParentFolder(path);
    // Written beside and renamed over, so a failure leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throwFileFailure("fileNotWritten", path, file);
    }
}

std::optional<QString> readQrCodeFile(const QString &path)
{
    QImage image;
    if (!image.load(path)) {
        return std::nullopt;
    }
    return Picker::readQrCode(image);
}

} // namespace

Picker::Picker(QString downloadDir, FileDialogs &dialogs)
    : m_downloadDir(std::move(downloadDir))
    , m_dialogs(dialogs)
{
}

QCoro::Task<std::optional<Picker::PickedFile>> Picker::pickerFile()
{
    auto choosing = m_dialogs.openFile(m_downloadDir);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path) {
        co_return std::nullopt;
    }
    auto reading = async::runOnWorker(readWholeFile, *path);
    QByteArray bytes = co_await std::move(reading);
    co_return PickedFile {QFileInfo(*path).fileName(), *path, std::move(bytes)};
}

QCoro::Task<std::optional<app::ImportPickers::PickedFile>> Picker::pickImportFile()
{
    auto picking = pickerFile();
    std::optional<PickedFile> file = co_await std::move(picking);
    if (!file) {
        co_return std::nullopt;
    }
    co_return app::ImportPickers::PickedFile {file->name, std::move(file->bytes)};
}

QCoro::Task<std::optional<QString>> Picker::saveFile(QString fileName, QByteArray bytes)
{
    auto choosing = m_dialogs.saveFile(QDir(m_downloadDir).filePath(fileName));
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path) {
        co_return std::nullopt;
    }
    auto writing = async::runOnWorker(saveWholeFile, *path, std::move(bytes));
    co_await std::move(writing);
    co_return path;
}

QCoro::Task<std::optional<QString>> Picker::chooseSavePath(QString fileName)
{
    auto choosing = m_dialogs.saveFile(QDir(m_downloadDir).filePath(fileName));
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path) {
        co_return std::nullopt;
    }
    auto making = async::runOnWorker(makeParentFolder, *path);
    co_await std::move(making);
    co_return path;
}

QCoro::Task<std::optional<QString>> Picker::pickerConfigQRCode()
{
    auto choosing = m_dialogs.openImage(m_downloadDir);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path) {
        co_return std::nullopt;
    }
    auto reading = async::runOnWorker(readQrCodeFile, *path);
    const std::optional<QString> text = co_await std::move(reading);
    if (!text || !util::isUrl(*text)) {
        throw std::runtime_error(i18n::appLocalizations().pleaseUploadValidQrcode().toStdString());
    }
    co_return text;
}

std::optional<QString> Picker::readQrCode(const QImage &image)
{
    if (image.isNull()) {
        return std::nullopt;
    }
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(
        grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
    for (const ZXing::Result &result : results) {
        if (result.isValid()) {
            return QString::fromStdString(result.text());
        }
    }
    return std::nullopt;
}

} // namespace vantrel::ui::shell
