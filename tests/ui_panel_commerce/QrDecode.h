#pragma once

#include <QImage>
#include <QString>

#include <ZXing/ReadBarcode.h>

#include <optional>

namespace vantrel::ui::panel::test {

// The text of the first QR code a reader finds in the picture.
inline std::optional<QString> decodeQrCode(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(
        grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid()) {
            return QString::fromStdString(result.text());
        }
    }
    return std::nullopt;
}

} // namespace vantrel::ui::panel::test
