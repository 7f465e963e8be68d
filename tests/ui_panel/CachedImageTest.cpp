#include "PanelUiFixture.h"
#include "support/WidgetShot.h"

#include "async/VirtualClock.h"
#include "ui/panel/common/PanelCachedImage.h"
#include "ui/panel/common/PanelImageLoader.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>

namespace vantrel::ui::panel::test {
namespace {

using vantrel::panel::test::PanelProcess;

// Delivers what is already posted (queued reports among it) without waiting for anything new.
void drainEvents()
{
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
}

// The image cache in a temporary folder, downloading from the stand-in panel over TCP.
class PanelImageTest : public ::testing::Test {
protected:
    QString imageUrl(int n) const
    {
        return QString::fromStdString(panel.origin()) + QStringLiteral("/_standin/image/%1.png").arg(n);
    }
    int served(int n) const
    {
        const auto answer
            = panel.get("/_standin/requests?path=/_standin/image/" + std::to_string(n) + ".png");
        return answer.json()["data"]["count"].get<int>();
    }
    int cachedFiles() const { return static_cast<int>(QDir(dir.path()).entryList(QDir::Files).size()); }

    PanelProcess panel;
    QTemporaryDir dir;
    async::VirtualClock clock;
    CountingImageFetcher fetcher;
    vantrel::panel::PanelImageCache cache {dir.path(), fetcher, clock};
};

TEST_F(PanelImageTest, BlankUrlRequestsNothing)
{
    PanelImageLoader loader(cache);
    QSignalSpy changed(&loader, &PanelImageLoader::changed);
    for (const QString &url : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
        loader.setUrl(url);
        EXPECT_EQ(loader.status(), PanelImageLoader::Status::empty);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(fetcher.fetches, 0);
}

TEST_F(PanelImageTest, BrokenImageIsEvictedOnceAndFailsOnce)
{
    PanelImageLoader loader(cache);
    QSignalSpy failed(&loader, &PanelImageLoader::failed);
    QSignalSpy ready(&loader, &PanelImageLoader::ready);
    loader.setUrl(imageUrl(0));
    EXPECT_EQ(loader.status(), PanelImageLoader::Status::loading);
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(failed.first().at(0).toString(), imageUrl(0));
    EXPECT_EQ(cachedFiles(), 0) << "the broken file left the disk cache";

    // Built again with the same URL (blanks aside): no new download, no second report.
    loader.setUrl(QStringLiteral("  ") + imageUrl(0) + QStringLiteral(" "));
    drainEvents();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(served(0), 1);

    // A new loader downloads it afresh, since the broken copy was evicted.
    PanelImageLoader again(cache);
    QSignalSpy failedAgain(&again, &PanelImageLoader::failed);
    again.setUrl(imageUrl(0));
    ASSERT_TRUE(failedAgain.wait(10000));
    EXPECT_EQ(served(0), 2);
}

TEST_F(PanelImageTest, UrlChangedWhileLoadingNeverReportsTheOldOne)
{
    PanelImageLoader loader(cache);
    loader.setDecodeSize(80, std::nullopt);
    QSignalSpy ready(&loader, &PanelImageLoader::ready);
    QSignalSpy failed(&loader, &PanelImageLoader::failed);
    loader.setUrl(imageUrl(0));
    loader.setUrl(imageUrl(1));
    loader.setUrl(imageUrl(2));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return served(0) == 1 && served(1) == 1 && ready.count() == 1; }, 10000));
    drainEvents();
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.first().at(0).toString(), imageUrl(2));
    EXPECT_EQ(failed.count(), 0) << "the broken first URL was no longer current";
    EXPECT_EQ(loader.image().width(), 80);
}

TEST_F(PanelImageTest, CachedImageShowsPlaceholderThenPictureAndErrorPart)
{
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        PanelWindow window(mode);
        window.resize(360, 130);
        window.fill(mode);
        const auto placeholder = [](QWidget *parent) { return new QLabel(QStringLiteral("…"), parent); };
        PanelCachedImage::Options round;
        round.circle = true;
        round.fit = PanelImageFit::cover;
        round.cacheWidth = 96;
        round.placeholder = placeholder;
        PanelCachedImage::Options contained;
        contained.placeholder = placeholder;
        contained.error
            = [](QWidget *parent, const QString &) { return new QLabel(QStringLiteral("broken"), parent); };
        auto *logo = new PanelCachedImage(cache, round, &window);
        logo->setGeometry(10, 10, 100, 100);
        auto *banner = new PanelCachedImage(cache, contained, &window);
        banner->setGeometry(120, 10, 110, 100);
        auto *broken = new PanelCachedImage(cache, contained, &window);
        broken->setGeometry(240, 10, 110, 100);
        window.show();
        QSignalSpy logoReady(logo, &PanelCachedImage::ready);
        QSignalSpy bannerReady(banner, &PanelCachedImage::ready);
        QSignalSpy brokenFailed(broken, &PanelCachedImage::failed);
        logo->setUrl(imageUrl(3));
        banner->setUrl(imageUrl(4));
        broken->setUrl(imageUrl(0));
        // The first round downloads and decodes; the second finds the pictures decoded in memory
        // and shows them at once, without a placeholder in between.
        if (mode == kit::ThemeMode::light) {
            ASSERT_NE(logo->placeholderWidget(), nullptr);
            EXPECT_TRUE(logo->placeholderWidget()->isVisible());
        } else {
            EXPECT_TRUE(logo->showsImage()) << "the round logo was decoded again";
            EXPECT_TRUE(banner->showsImage()) << "the banner was decoded again";
            EXPECT_TRUE(logo->placeholderWidget() == nullptr || !logo->placeholderWidget()->isVisible());
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return logoReady.count() == 1 && bannerReady.count() == 1 && brokenFailed.count() == 1; },
            10000));
        EXPECT_TRUE(logo->showsImage());
        EXPECT_TRUE(logo->placeholderWidget() == nullptr || !logo->placeholderWidget()->isVisible());
        ASSERT_NE(broken->errorWidget(), nullptr);
        EXPECT_TRUE(broken->errorWidget()->isVisible());
        vantrel::test::saveWidgetShot(window,
            QStringLiteral("panel-common-images-") + (mode == kit::ThemeMode::dark ? u"dark" : u"light"));
    }
}

} // namespace
} // namespace vantrel::ui::panel::test
