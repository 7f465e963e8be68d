// Files the user picks: opening and saving in the downloads folder, and a
// subscription link read from a QR code image made by libqrencode.
#include "ShellFixture.h"

#include "../async/AsyncTestSupport.h"
#include "../platform_http/FakeHttpServer.h"
#include "support/TempDataDir.h"
#include "ui/shell/FileDialogs.h"
#include "ui/shell/Picker.h"
#include "ui/shell/StatusManager.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <qrencode.h>

namespace vantrel::ui::shell::test {
namespace {

using namespace std::chrono_literals;
using async::testing::waitForResult;

// A PNG of the text as a QR code, 6 pixels a module, with its quiet zone.
template <typename Dir> QString writeQrPng(const Dir &dir, const QString &name, const QByteArray &text)
{
    // Version 0 lets libqrencode choose the smallest symbol that holds the text, and the final 1
    // keeps upper and lower case apart, which a link's path and token need. The result belongs to
    // this function until QRcode_free. A null result, as for text too long for a code, gives the
    // caller an empty path.
    QRcode *code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (code == nullptr) {
        return {};
    }
    constexpr int scale = 6;
    constexpr int quiet = 4;
    // The quiet zone counts on both sides: a 21-module code gives (21 + 8) * 6 = 174 pixels.
    const int side = (code->width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    // A new QImage holds undefined pixels. The white fill supplies the quiet zone and the light
    // modules, so the loop draws only the dark ones.
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Modules lie row by row, one byte each. Only the lowest bit tells dark from light;
            // the others describe the module's role, so testing the whole byte would paint light
            // modules too.
            if ((code->data[y * code->width + x] & 1) != 0) {
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
            }
        }
    }
    painter.end();
    QRcode_free(code);
    const QString path = dir.filePath(name);
    return image.save(path, "PNG") ? path : QString();
}

class PickerFiles : public ::testing::Test {
protected:
    // Declaration order matters: downloads is built from data, and picker from downloads and
    // dialogs.
    vantrel::test::TempDataDir data;
    QString downloads = data.filePath(QStringLiteral("Downloads"));
    NextAnswerFileDialogs dialogs;
    Picker picker {downloads, dialogs};
};

TEST_F(PickerFiles, SavingMakesAMissingFolderReplacesAFileAndACancelWritesNothing)
{
    const QString target = data.filePath(QStringLiteral("new/deeper/profile.yaml"));
    dialogs.setNextAnswer(target);
    // The first content is longer than the second, so a save that overwrote without truncating
    // would leave a tail for the read below to catch.
    auto saving = picker.saveFile(QStringLiteral("profile.yaml"), "first: a much longer first content\n");
    EXPECT_EQ(waitForResult(saving), std::optional(target));
    EXPECT_EQ(dialogs.asked().constLast(),
        QStringLiteral("save ") + QDir(downloads).filePath(QStringLiteral("profile.yaml")));

    dialogs.setNextAnswer(target);
    auto replacing = picker.saveFile(QStringLiteral("profile.yaml"), "second\n");
    EXPECT_EQ(waitForResult(replacing), std::optional(target));
    EXPECT_EQ(data.read(QStringLiteral("new/deeper/profile.yaml")), QByteArray("second\n"));

    // No answer is set here. The one before was used up by the previous save, so the dialog counts
    // as cancelled.
    auto cancelled = picker.saveFile(QStringLiteral("other.yaml"), "x");
    EXPECT_EQ(waitForResult(cancelled), std::nullopt);
    // The suggested path is the one place a cancelled save might still have written to.
    EXPECT_FALSE(QFileInfo::exists(QDir(downloads).filePath(QStringLiteral("other.yaml"))));

    // Only the place: its folder is there for the caller's write.
    const QString logPath = data.filePath(QStringLiteral("logs/here/Dorvik.log"));
    dialogs.setNextAnswer(logPath);
    auto choosing = picker.chooseSavePath(QStringLiteral("Dorvik.log"));
    EXPECT_EQ(waitForResult(choosing), std::optional(logPath));
    EXPECT_TRUE(QFileInfo(QFileInfo(logPath).absolutePath()).isDir());
    EXPECT_FALSE(QFileInfo::exists(logPath));
}

TEST_F(PickerFiles, OpeningReadsTheChosenFileWholeAndAMissingOneFails)
{
    ASSERT_TRUE(data.write(QStringLiteral("home.yaml"), "proxies: []\n"));
    dialogs.setNextAnswer(data.filePath(QStringLiteral("home.yaml")));
    auto picking = picker.pickerFile();
    const auto picked = waitForResult(picking);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, QStringLiteral("home.yaml"));
    EXPECT_EQ(picked->bytes, QByteArray("proxies: []\n"));
    EXPECT_EQ(dialogs.asked().constLast(), QStringLiteral("open ") + downloads);

    auto cancelled = picker.pickerFile();
    EXPECT_EQ(waitForResult(cancelled), std::nullopt);

    // Nothing writes gone.yaml. A chosen file that can't be read is an error, while a cancelled
    // dialog is an empty result.
    dialogs.setNextAnswer(data.filePath(QStringLiteral("gone.yaml")));
    auto missing = picker.pickerFile();
    EXPECT_THROW(waitForResult(missing), std::runtime_error);
}

TEST_F(PickerFiles, AQrCodeGivesItsLinkAndAnythingElseAsksForAValidCode)
{
    const QString link = QStringLiteral("https://sub.example.test/api/v1/client/subscribe?token=abc");
    dialogs.setNextAnswer(writeQrPng(data, QStringLiteral("link.png"), link.toUtf8()));
    auto reading = picker.pickerConfigQRCode();
    EXPECT_EQ(waitForResult(reading), std::optional(link));
    EXPECT_EQ(dialogs.asked().constLast(), QStringLiteral("image ") + downloads);

    // A valid picture with no code in it; the file after it has a PNG name but holds plain text.
    QImage blank(120, 120, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(data.filePath(QStringLiteral("blank.png")), "PNG"));
    ASSERT_TRUE(data.write(QStringLiteral("not-an-image.png"), "text"));
    // The first two decode well but hold no subscription link, so reading a code is not enough:
    // its text is checked too.
    const QString rejected[] = {writeQrPng(data, QStringLiteral("text.png"), "just some words"),
        writeQrPng(data, QStringLiteral("mail.png"), "mailto:someone@example.test"),
        data.filePath(QStringLiteral("blank.png")), data.filePath(QStringLiteral("not-an-image.png"))};
    for (const QString &path : rejected) {
        SCOPED_TRACE(path.toStdString());
        dialogs.setNextAnswer(path);
        auto failing = picker.pickerConfigQRCode();
        // Caught by hand because the message matters as well as the type. ADD_FAILURE doesn't
        // throw, so the remaining paths still run.
        try {
            waitForResult(failing);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "Please upload a valid QR code");
        }
    }

    auto cancelled = picker.pickerConfigQRCode();
    EXPECT_EQ(waitForResult(cancelled), std::nullopt);
}

TEST_F(ShellTest, AQrCodeImportAddsTheSubscriptionFromTheServerItNames)
{
    // Each request gets the same valid profile, whatever it asks for.
    app.server.setHandler(
        [](const QByteArray &) { return vantrel::test::FakeAnswer::text(app::test::validProfile()); });
    const QString link = app.server.url(QStringLiteral("/qr-subscription"));
    // Not a second data directory: that would move the client's own.
    QTemporaryDir images;
    NextAnswerFileDialogs dialogs;
    Picker picker(images.path(), dialogs);
    app::ImportPickers pickers;
    // The lambda holds the picker by reference, so the picker must outlive every import started
    // through the controller.
    pickers.pickQrCodeUrl = [&picker] { return picker.pickerConfigQRCode(); };
    app.controller->setImportPickers(pickers);
    const qsizetype before = app.state->config().profiles.size();

    // Cancelled: nothing asked of anyone.
    wait(app.controller->addProfileFormQrCode());
    EXPECT_EQ(app.server.requests(), 0);

    // A readable code without a link: the failure reaches the user as a status message, and wait
    // returns normally.
    dialogs.setNextAnswer(writeQrPng(images, QStringLiteral("plain.png"), "hello"));
    wait(app.controller->addProfileFormQrCode());
    EXPECT_TRUE(until([&] {
        const auto &shown = shell->statusManager().messages();
        return std::any_of(shown.begin(), shown.end(), [](const auto &message) {
            return message.text == QStringLiteral("Please upload a valid QR code");
        });
    }));

    dialogs.setNextAnswer(writeQrPng(images, QStringLiteral("sub.png"), link.toUtf8()));
    wait(app.controller->addProfileFormQrCode());
    ASSERT_TRUE(until(
        [&] {
            const auto &profiles = app.state->config().profiles;
            return std::any_of(profiles.begin(), profiles.end(),
                [&](const model::Profile &profile) { return profile.url == link; });
        },
        50));
    // Exactly one profile and one request in total, so neither the cancelled nor the rejected
    // import added a profile or contacted the server.
    EXPECT_EQ(app.state->config().profiles.size(), before + 1);
    EXPECT_EQ(app.server.requests(), 1);
}

} // namespace
} // namespace vantrel::ui::shell::test
