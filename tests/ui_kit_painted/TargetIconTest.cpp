/*
 * Checks how an icon finds its picture: an empty source gives the default icon, inline base64 data
 * is decoded on the spot, and an address goes through a file cache that may download. A cache in a
 * temporary folder stands between the icons and a local HTTP server and counts lookups and
 * downloads, so the tests can prove that a request was not made. A fresh entry ends at the lookup,
 * while a stale one is shown at once and then replaced by a download. Downloads need the event
 * loop, so the tests wait on a signal or a counter before they look at the outcome.
 */
#include "PaintedTestSupport.h"
#include "async/VirtualClock.h"
#include "platform_http/FakeHttpServer.h"
#include "support/WidgetShot.h"
#include "ui/kit/painted/CommonTargetIcon.h"
#include "ui/kit/painted/ImageCacheWidget.h"
#include "ui/kit/painted/ImageFileCache.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QFile>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace vantrel::ui::kit;
using vantrel::test::FakeAnswer;
using vantrel::test::FakeHttpServer;
using vantrel::test::PaintedWindow;

namespace {

// One flat colour in an 8 by 8 picture, so a single pixel is enough to tell which image a file
// holds.
QByteArray pngBytes(QColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Holds the cache's first answer back until released, so a test can
// remove the widget while the lookup is under way.
class LookupGate final : public QObject {
    Q_OBJECT

signals:
    // Awaited by a held lookup, which resumes when a test emits it.
    void released();
};

// A file cache in a temporary folder that downloads for real.
class FolderImageCache final : public ImageFileCache {
public:
    // Key and address are taken by value in both coroutines, so they live in the coroutine's frame
    // and survive a suspension that outlasts the caller's strings.
    QCoro::Task<std::optional<CachedFile>> cachedFile(QString key) override
    {
        // Counted before the possible wait, so a test sees the lookup while it is still held back.
        ++lookups;
        // Without hold nothing here suspends, so the answer is ready as soon as the call returns.
        if (hold) {
            co_await qCoro(&gate, &LookupGate::released);
        }
        const auto found = files.find(key);
        if (found == files.end()) {
            co_return std::nullopt;
        }
        co_return found->second;
    }

    QCoro::Task<std::optional<QString>> getFile(QString url, QString key) override
    {
        ++downloads;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
        // Waiting on a reply that has already finished would wait for a signal that will not come
        // again.
        if (!reply->isFinished()) {
            co_await qCoro(reply, &QNetworkReply::finished);
        }
        // Deletion waits for the event loop, and nothing below suspends, so the reply can still be
        // read for its error and its body.
        reply->deleteLater();
        // Counted for failed downloads too, which gives a test something to wait for when no file
        // will appear.
        ++finished;
        if (reply->error() != QNetworkReply::NoError) {
            co_return std::nullopt;
        }
        // Each file gets a new number, so a download under a known key does not overwrite the old
        // file, and a changed path shows that the entry was replaced.
        const QString path = folder.filePath(QStringLiteral("file%1").arg(++stored));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            co_return std::nullopt;
        }
        file.write(reply->readAll());
        file.close();
        // The entry is recorded once the file is closed, so a lookup cannot find a path whose
        // bytes are not written yet. A new download counts as fresh for seven days.
        files[key] = {path, QDateTime::currentDateTimeUtc().addDays(7)};
        co_return path;
    }

    // Puts an entry in place without any request. An expiry in the past makes it stale, and
    // storing under a key again replaces its entry. The file is closed, and so flushed, when the
    // function returns.
    QString store(const QString &key, const QByteArray &bytes, QDateTime expires)
    {
        const QString path = folder.filePath(QStringLiteral("file%1").arg(++stored));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        files[key] = {path, std::move(expires)};
        return path;
    }

    QTemporaryDir folder;
    QNetworkAccessManager network;
    std::map<QString, CachedFile> files;
    LookupGate gate;
    bool hold = false;
    int lookups = 0;
    int downloads = 0;
    int finished = 0;
    int stored = 0;
};

struct IconServer {
    IconServer()
        : server(clock, FakeAnswer::with(200, {{"Content-Type", "image/png"}}, pngBytes(Qt::red)))
    {
    }
    // Declared before the server because the server's constructor takes it, and members are built
    // in this order.
    vantrel::async::VirtualClock clock;
    FakeHttpServer server;
};

TEST(TargetIconTest, EmptyAndEmbeddedSourcesNeverTouchTheCache)
{
    FolderImageCache cache;
    CommonTargetIcon empty(QString(), 24, cache);
    EXPECT_EQ(empty.source(), CommonTargetIcon::Source::defaultIcon);
    const QString data
        = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(Qt::blue).toBase64());
    CommonTargetIcon embedded(data, 24, cache);
    EXPECT_EQ(embedded.source(), CommonTargetIcon::Source::embedded);
    EXPECT_TRUE(embedded.showsEmbeddedImage());
    // The form of the source decides its kind, so this counts as embedded although its bytes make
    // no image.
    CommonTargetIcon notAnImage(QStringLiteral("data:image/png;base64,aGVsbG8="), 24, cache);
    EXPECT_EQ(notAnImage.source(), CommonTargetIcon::Source::embedded);
    EXPECT_FALSE(notAnImage.showsEmbeddedImage());
    EXPECT_EQ(cache.lookups, 0);

    // Text that ends at the marker and characters outside the base64 alphabet give no payload.
    // Text before the marker does no harm, as the last case shows.
    EXPECT_EQ(base64Payload(QStringLiteral("x base64,")), std::nullopt);
    EXPECT_EQ(base64Payload(QStringLiteral("base64,@@not")), std::nullopt);
    EXPECT_EQ(base64Payload(QStringLiteral("a,base64,aGk=")), QByteArray("hi"));
}

TEST(TargetIconTest, FreshCachedFileMakesNoRequestAndAStaleOneIsReplaced)
{
    IconServer icons;
    FolderImageCache cache;
    const QString url = icons.server.url(QStringLiteral("/group.png"));
    const QString fresh = cache.store(url, pngBytes(Qt::green), QDateTime::currentDateTimeUtc().addDays(1));
    CommonTargetIcon kept(url, 24, cache);
    ASSERT_NE(kept.networkImage(), nullptr);
    // No event loop has run since the icon was built, so the fresh file must have been taken over
    // during construction.
    EXPECT_EQ(kept.networkImage()->shownFile(), fresh);
    EXPECT_TRUE(kept.networkImage()->showsImage());
    EXPECT_EQ(cache.downloads, 0);
    EXPECT_EQ(icons.server.requests(), 0);

    // The same key again, now expired. The stored files so far are file1 and file2, and the
    // download below becomes file3.
    const QString stale = cache.store(url, pngBytes(Qt::green), QDateTime::currentDateTimeUtc().addDays(-1));
    CommonTargetIcon refreshed(url, 24, cache);
    ImageCacheWidget *image = refreshed.networkImage();
    EXPECT_EQ(image->shownFile(), stale) << "the stale copy shows at once";
    // The download cannot finish before the event loop runs inside wait, so the spy is in place in
    // time.
    QSignalSpy changed(image, &ImageCacheWidget::fileChanged);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_NE(image->shownFile(), stale);
    // The stored copies are green and the server sends red, so a red pixel proves that the file
    // came from the server.
    EXPECT_EQ(QImage(image->shownFile()).pixelColor(1, 1), QColor(Qt::red));
    // The server has served both icons, so a count of one also confirms that the fresh icon made
    // no request.
    EXPECT_EQ(icons.server.requests(), 1);
}

TEST(TargetIconTest, UpperCaseSvgIsReadAsRasterAndFallsBack)
{
    IconServer icons;
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                           "<rect width='10' height='10' fill='red'/></svg>";
    icons.server.setAnswer(FakeAnswer::with(200, {{"Content-Type", "image/svg+xml"}}, svg));
    FolderImageCache cache;
    // Both addresses get the same SVG body and content type. Only the case of the suffix differs,
    // so that alone decides whether the file is drawn as SVG.
    for (const auto &[path, drawn] : {std::pair {"/icon.svg", true}, std::pair {"/icon.SVG", false}}) {
        CommonTargetIcon icon(icons.server.url(QString::fromLatin1(path)), 24, cache);
        QSignalSpy changed(icon.networkImage(), &ImageCacheWidget::fileChanged);
        // The file changes in both cases: the signal tells that a file arrived, not that it can be
        // drawn.
        ASSERT_TRUE(changed.wait(5000)) << path;
        EXPECT_EQ(icon.networkImage()->showsImage(), drawn) << path;
    }
}

TEST(TargetIconTest, WidgetGoneBeforeTheAnswerStartsNoDownload)
{
    IconServer icons;
    FolderImageCache cache;
    // The lookup now suspends, so the icon can be destroyed between the question and its answer.
    cache.hold = true;
    auto icon = std::make_unique<CommonTargetIcon>(icons.server.url(QStringLiteral("/late.png")), 24, cache);
    EXPECT_EQ(cache.lookups, 1);
    icon.reset();
    emit cache.gate.released();
    // Gives a continuation that is still queued its chance to run, so that the zero counts below
    // mean something.
    QCoreApplication::processEvents();
    EXPECT_EQ(cache.downloads, 0);
    EXPECT_EQ(icons.server.requests(), 0);

    // A failed download keeps the default icon.
    cache.hold = false;
    icons.server.setAnswer(FakeAnswer::text("gone", 404));
    CommonTargetIcon missing(icons.server.url(QStringLiteral("/missing.png")), 24, cache);
    // The first icon did not get as far as a download, so the first finished one belongs to this
    // icon.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.finished == 1; }, 5000));
    EXPECT_EQ(icons.server.requests(), 1);
    EXPECT_FALSE(missing.networkImage()->showsImage());
}

TEST(TargetIconTest, Shots)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        PaintedWindow window(mode);
        const Theme &theme = window.scope->theme();
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, theme.color(vantrel::colour::Role::surfaceContainerLow));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        FolderImageCache cache;
        auto *row = new QHBoxLayout(&window);
        row->addWidget(new CommonTargetIcon(QString(), 40, cache));
        row->addWidget(new CommonTargetIcon(QStringLiteral("data:image/png;base64,")
                + QString::fromLatin1(pngBytes(QColor(0x4A, 0x90, 0xE2)).toBase64()),
            40, cache));
        const QString url = QStringLiteral("http://127.0.0.1:9/cached.png");
        // Stored before the icon is built and valid for a day, so the icon shows it without a
        // request.
        cache.store(url, pngBytes(QColor(0xE2, 0x90, 0x4A)), QDateTime::currentDateTimeUtc().addDays(1));
        row->addWidget(new CommonTargetIcon(url, 40, cache));
        window.resize(180, 64);
        window.show();
        const QString name = mode == ThemeMode::light ? QStringLiteral("kit5-target-icons-light")
                                                      : QStringLiteral("kit5-target-icons-dark");
        EXPECT_FALSE(vantrel::test::saveWidgetShot(window, name).isEmpty());
    }
}

} // namespace

#include "TargetIconTest.moc"
