#include "panel/desktop/PanelImageCache.h"
#include "panel/net/NetworkImageFetcher.h"
#include "panel/net/PanelProxyHttpClientFactory.h"

#include "Socks5TestServer.h"
#include "async/AsyncTestSupport.h"
#include "async/VirtualClock.h"
#include "platform/LoopbackHttpServer.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel::panel;
using vantrel::async::VirtualClock;
using vantrel::async::testing::waitForResult;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QCoro::Task<QByteArray> getBody(QNetworkAccessManager &network, QString url)
{
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.get(), &QNetworkReply::finished);
        co_await std::move(finished);
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw std::runtime_error(reply->errorString().toStdString());
    }
    co_return reply->readAll();
}

TEST(PanelProxyClient, RequestsGoThroughTheSocksEndpoint)
{
    vantrel::test::LoopbackHttpServer http;
    http.respond("through the tunnel");
    vantrel::test::Socks5TestServer socks;

    QNetworkAccessManager network;
    EXPECT_FALSE(PanelProxyHttpClientFactory::applyProxy(network, std::nullopt));
    EXPECT_FALSE(PanelProxyHttpClientFactory::applyProxy(network, u"socks5://127.0.0.1"_s));
    EXPECT_EQ(network.proxy().type(), QNetworkProxy::DefaultProxy)
        << "no endpoint leaves the client as it was";

    // The scheme is not looked at: an http URL is used as a SOCKS5 endpoint too.
    ASSERT_TRUE(PanelProxyHttpClientFactory::applyProxy(
        network, u"http://us%3Aer:p@ss@127.0.0.1:%1"_s.arg(socks.port())));
    // Target names reach the proxy unresolved.
    const QString target = http.url(u"/logo.png"_s).replace(u"127.0.0.1"_s, u"localhost"_s);
    auto task = getBody(network, target);
    EXPECT_EQ(waitForResult(task), QByteArray("through the tunnel"));
    EXPECT_EQ(socks.tunnels, 1);
    EXPECT_EQ(socks.lastTargetHost, QByteArray("localhost"));
    EXPECT_EQ(socks.lastUser, QByteArray("us"));
    EXPECT_EQ(socks.lastPassword, QByteArray("er:p@ss"));
    EXPECT_EQ(http.requests(), 1);

    EXPECT_THROW(PanelProxyHttpClientFactory::applyEndpoint(
                     network, PanelProxyEndpoint {u"localhost"_s, 1080, {}, {}}),
        PanelProxyHttpClientFactory::EndpointError);
}

TEST(PanelImageFetch, RefusesOtherSchemesAndOversizedBodies)
{
    QTemporaryDir dir;
    QFile secret(dir.filePath(u"secret.png"_s));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write(pngBytes(2, 2));
    secret.close();

    NetworkImageFetcher fetcher(1024);
    for (const QString &url : {QUrl::fromLocalFile(secret.fileName()).toString(),
             u"data:image/png;base64,AAAA"_s, u"ftp://127.0.0.1/x.png"_s}) {
        auto task = fetcher.fetch(url);
        EXPECT_THROW(waitForResult(task), ImageFetchError) << url.toStdString();
    }

    vantrel::test::LoopbackHttpServer http;
    http.respond(QByteArray(4096, 'x'));
    auto tooLarge = fetcher.fetch(http.url(u"/big.png"_s));
    EXPECT_THROW(waitForResult(tooLarge), ImageFetchError);
    http.respond(QByteArray(1000, 'y'));
    auto fits = fetcher.fetch(http.url(u"/small.png"_s));
    EXPECT_EQ(waitForResult(fits).size(), 1000);
}

class PanelImageCacheTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualClock clock;
    NetworkImageFetcher fetcher;
    vantrel::test::LoopbackHttpServer http;

    QString getFile(PanelImageCache &cache, const QString &url)
    {
        auto task = cache.getFile(url);
        return waitForResult(task);
    }
};

TEST_F(PanelImageCacheTest, CachesByTrimmedUrlUntilExpiry)
{
    PanelImageCache cache(dir.filePath(u"images"_s), fetcher, clock);
    http.respond(pngBytes(4, 4));
    const QString url = http.url(u"/logo.png"_s);

    const QString file = getFile(cache, url);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(getFile(cache, u"  "_s + url + u" "_s), file);
    EXPECT_EQ(http.requests(), 1);

    clock.advance(24h * 29);
    getFile(cache, url);
    EXPECT_EQ(http.requests(), 1);
    clock.advance(48h);
    getFile(cache, url);
    EXPECT_EQ(http.requests(), 2) << "an expired file is fetched again";

    cache.evict(u" "_s + url);
    EXPECT_FALSE(QFile::exists(file));
    getFile(cache, url);
    EXPECT_EQ(http.requests(), 3);
    cache.evict(u"   "_s);

    auto blank = cache.getFile(u" \t"_s);
    try {
        waitForResult(blank);
        ADD_FAILURE() << "a blank URL must fail";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Image url is empty");
    }
}

TEST_F(PanelImageCacheTest, OldestFilesLeaveBeyondTheSizeCap)
{
    PanelImageCacheLimits limits;
    limits.maxBytes = 2500;
    PanelImageCache cache(dir.filePath(u"images"_s), fetcher, clock, limits);
    http.respond(QByteArray(1000, 'a'));
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(getFile(cache, http.url(u"/%1.png"_s.arg(i))));
        clock.advance(1min);
    }
    EXPECT_FALSE(QFile::exists(files[0]));
    EXPECT_TRUE(QFile::exists(files[1]));
    EXPECT_TRUE(QFile::exists(files[2]));
}

TEST_F(PanelImageCacheTest, DecodingIsScaledAndBounded)
{
    const QString file = dir.filePath(u"wide.png"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pngBytes(200, 100));
    out.close();

    PanelImageCacheLimits limits;
    EXPECT_EQ(PanelImageCache::decode(file, {}, {}, limits).size(), QSize(200, 100));
    EXPECT_EQ(PanelImageCache::decode(file, {}, 50, limits).size(), QSize(50, 25));
    EXPECT_EQ(PanelImageCache::decode(file, 20, {}, limits).size(), QSize(40, 20));
    // Both sides make a box: the picture keeps its shape, whole inside it or over it and cut.
    EXPECT_EQ(PanelImageCache::decode(file, 10, 10, limits).size(), QSize(10, 5));
    EXPECT_EQ(PanelImageCache::decode(file, 10, 40, limits, ImageFit::contain).size(), QSize(20, 10));
    {
        QImage banded(200, 100, QImage::Format_RGB32);
        banded.fill(Qt::red);
        QPainter(&banded).fillRect(50, 0, 100, 100, Qt::blue);
        const QString bandedFile = dir.filePath(u"banded.png"_s);
        ASSERT_TRUE(banded.save(bandedFile, "PNG"));
        const QImage covered = PanelImageCache::decode(bandedFile, 10, 10, limits, ImageFit::cover);
        ASSERT_EQ(covered.size(), QSize(10, 10));
        for (const int x : {1, 5, 8}) {
            const QColor at = covered.pixelColor(x, 5);
            EXPECT_GT(at.blue(), 200) << "the middle is kept at " << x;
            EXPECT_LT(at.red(), 60) << x;
        }
        const QImage strip = PanelImageCache::decode(bandedFile, 100, 10, limits, ImageFit::cover);
        EXPECT_EQ(strip.size(), QSize(10, 100));
        EXPECT_GT(strip.pixelColor(5, 50).blue(), 200);
    }
    limits.maxPixels = 20'000;
    const QImage bounded = PanelImageCache::decode(file, 1'000'000, {}, limits);
    EXPECT_LE(qint64(bounded.width()) * bounded.height(), limits.maxPixels)
        << "asked-for sizes are bounded too";
    EXPECT_NEAR(double(bounded.width()) / bounded.height(), 2.0, 0.05) << "and keep the picture's shape";

    {
        // A thin strip whose asked-for size passes the side limit on one side: both sides shrink
        // together, whole or cut, never stretched.
        const QString thinFile = dir.filePath(u"thin.png"_s);
        QFile thin(thinFile);
        ASSERT_TRUE(thin.open(QIODevice::WriteOnly));
        thin.write(pngBytes(400, 4));
        thin.close();
        PanelImageCacheLimits sides;
        sides.maxSide = 1000;
        const struct {
            const char *name;
            std::optional<int> height;
            std::optional<int> width;
            ImageFit fit;
            QSize size;
        } rows[] = {{"height alone", 100, {}, ImageFit::contain, QSize(1000, 10)},
            {"cover of a square", 100, 100, ImageFit::cover, QSize(100, 10)},
            {"cover of a tall box", 500, 20, ImageFit::cover, QSize(20, 10)}};
        for (const auto &row : rows) {
            EXPECT_EQ(
                PanelImageCache::decode(thinFile, row.height, row.width, sides, row.fit).size(), row.size)
                << row.name;
        }
    }
    {
        // A camera's picture stored 200 x 100 and tagged to be turned a quarter: sized as shown,
        // 100 x 200.
        QImage stored(200, 100, QImage::Format_RGB32);
        stored.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(stored.save(&buffer, "JPEG"));
        // An EXIF block right after the start marker: one entry, orientation 6 (turn 90 degrees).
        jpeg.insert(2,
            QByteArray::fromHex("FFE10022"
                                "457869660000"
                                "49492A0008000000"
                                "0100"
                                "120103000100000006000000"
                                "00000000"));
        const QString turnedFile = dir.filePath(u"turned.jpg"_s);
        QFile turned(turnedFile);
        ASSERT_TRUE(turned.open(QIODevice::WriteOnly));
        turned.write(jpeg);
        turned.close();
        const struct {
            const char *name;
            std::optional<int> height;
            std::optional<int> width;
            ImageFit fit;
            QSize size;
        } rows[] = {{"as shown", {}, {}, ImageFit::contain, QSize(100, 200)},
            {"width alone", {}, 50, ImageFit::contain, QSize(50, 100)},
            {"height alone", 20, {}, ImageFit::contain, QSize(10, 20)},
            {"fitted in a square", 40, 40, ImageFit::contain, QSize(20, 40)},
            {"covering a wide box", 10, 40, ImageFit::cover, QSize(40, 10)}};
        for (const auto &row : rows) {
            EXPECT_EQ(
                PanelImageCache::decode(turnedFile, row.height, row.width, PanelImageCacheLimits {}, row.fit)
                    .size(),
                row.size)
                << row.name;
        }
    }
    limits.maxPixels = 19'999;
    EXPECT_THROW(PanelImageCache::decode(file, 10, 10, limits), ImageDecodeError)
        << "the declared canvas is checked even when a small size is asked for";
    limits = {};
    limits.maxSide = 199;
    EXPECT_THROW(PanelImageCache::decode(file, {}, {}, limits), ImageDecodeError);
    EXPECT_THROW(PanelImageCache::decode(dir.filePath(u"missing.png"_s), {}, {}, {}), ImageDecodeError);
}

TEST_F(PanelImageCacheTest, PrecacheDecodesForLiveScreensAndEvictsBrokenFiles)
{
    PanelImageCache cache(dir.filePath(u"images"_s), fetcher, clock);
    QObject screen;
    http.respond(pngBytes(30, 10));
    const QString url = http.url(u"/banner.png"_s);

    auto good = cache.precache(&screen, url, 5);
    waitForResult(good);
    ASSERT_TRUE(cache.cachedImage(url, 5));
    EXPECT_EQ(cache.cachedImage(url, 5)->size(), QSize(15, 5));
    EXPECT_FALSE(cache.cachedImage(url));

    auto gone = std::make_unique<QObject>();
    QPointer<QObject> goneScreen = gone.get();
    gone.reset();
    auto skipped = cache.precache(goneScreen, url, 7);
    waitForResult(skipped);
    EXPECT_FALSE(cache.cachedImage(url, 7)) << "nothing is decoded for a screen that went away";

    http.respond("<html>not an image</html>");
    const QString brokenUrl = http.url(u"/broken.png"_s);
    auto broken = cache.precache(&screen, brokenUrl);
    EXPECT_THROW(waitForResult(broken), ImageDecodeError);
    EXPECT_FALSE(QFile::exists(cache.fileFor(brokenUrl))) << "a broken download is fetched again next time";
    const int before = http.requests();
    auto again = cache.precache(&screen, brokenUrl);
    EXPECT_THROW(waitForResult(again), ImageDecodeError);
    EXPECT_EQ(http.requests(), before + 1);

    cache.clearDecoded();
    EXPECT_FALSE(cache.cachedImage(url, 5));
}

} // namespace
