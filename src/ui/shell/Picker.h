#pragma once

#include "app/AppController.h"
#include "ui/shell/FileDialogs.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace vantrel::ui::shell {

// The client's way to files the user chooses: one file to import, a place to
// save bytes, and a subscription link read from a QR code in an image. The
// dialogs start in the downloads folder.
class Picker final {
public:
    struct PickedFile {
        QString name;
        QString path;
        QByteArray bytes;
    };

    Picker(QString downloadDir, FileDialogs &dialogs);

    // The chosen file, read whole; none when cancelled. Throws when it cannot be read.
    QCoro::Task<std::optional<PickedFile>> pickerFile();
    // The same, as the controller's imports take it: name and bytes.
    QCoro::Task<std::optional<app::ImportPickers::PickedFile>> pickImportFile();
    // Writes the bytes where the user chose (folders made, a file there
    // replaced) and gives the path; none and nothing written when cancelled.
    QCoro::Task<std::optional<QString>> saveFile(QString fileName, QByteArray bytes);
    // Only the place: the caller writes. Its folder exists afterwards.
    QCoro::Task<std::optional<QString>> chooseSavePath(QString fileName);
    // The link in the first QR code of the chosen image; none when cancelled.
    // Throws the "valid QR code" message when the image holds no link.
    QCoro::Task<std::optional<QString>> pickerConfigQRCode();

    // The text of the first QR code in the image, if any.
    static std::optional<QString> readQrCode(const QImage &image);

private:
    QString m_downloadDir;
    FileDialogs &m_dialogs;
};

} // namespace vantrel::ui::shell
