// The painted proxy cards keep pictures of their outlines and laid-out lines
// of text between frames. A card that changed after it was drawn must paint
// what it shows now: each change below is made to a page that has painted
// already, and the page must then look exactly as a page opened afresh on
// the same state, whose painter has kept nothing yet.
#include "../app_run/AppRunFixture.h"
#include "colour/ColorScheme.h"
#include "i18n/CatalogueRegistry.h"
#include "i18n/Localization.h"
#include "ui/kit/ThemeScope.h"
#include "ui/proxies/ProxiesTabView.h"
#include "ui/proxies/ProxyCardGrid.h"
#include "viewstate/PanelUser.h"
#include "viewstate/ProxyGroupViewStates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vantrel::ui::proxies::test {
namespace {

class Nobody final : public viewstate::PanelUser {
public:
    bool isLoggedIn() const override { return false; }
    state::Subscription listen(QObject *, state::Listener<bool>) override { return {}; }
};

// Whether a widget was painted since it was watched.
class PaintSeen final : public QObject {
public:
    explicit PaintSeen(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
    bool painted = false;
};

// A window of the proxies page at one size, with the state of a small
// select group set as the core would report it, on virtual time.
class ProxyCardsPaint : public ::testing::Test {
protected:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 420;

    ProxyCardsPaint()
    {
        i18n::initializeMessages(QStringLiteral("en_US"));
        i18n::Localization::instance().setDefaultLocale(QStringLiteral("en_US"));
        ProxiesTabView::pageListStoreMap().clear();
        h.controller->updateViewSize(QSizeF(kWidth, kHeight));
        h.run().sideWidthProvider().set(0);
        model::Profile profile;
        profile.id = QStringLiteral("1");
        profile.currentGroupName = QStringLiteral("Pick");
        auto &configs = h.global->root().configStates();
        configs.profilesProvider().setProfile(profile);
        configs.currentProfileIdProvider().set(profile.id);
        setNames({QStringLiteral("🇯🇵 Tokyo premium node with a name long enough to be cut short"),
            QStringLiteral("node-1"), QStringLiteral("node-2"), QStringLiteral("node-3"),
            QStringLiteral("node-4"), QStringLiteral("node-5")});
        views = std::make_unique<viewstate::ProxyGroupViewStates>(h.global->configViews(), user);
    }

    ~ProxyCardsPaint() override
    {
        // The pages go before the view-states they watch.
        windows.clear();
        i18n::Localization::instance().setDefaultLocale(QStringLiteral("en_US"));
    }

    void setNames(const QStringList &shown)
    {
        model::Group group;
        group.name = QStringLiteral("Pick");
        group.type = model::GroupType::Selector;
        group.hidden = false;
        for (const QString &name : shown) {
            group.all.push_back(model::Proxy {name, QStringLiteral("Shadowsocks"), std::nullopt});
        }
        h.run().groupsProvider().set({group});
        names = shown;
        // The same group in the profile's file: with no core running it, the groups the client
        // reads again (after a choice, say) come from there.
        QString yaml = QStringLiteral("proxies:\n");
        QString members;
        for (const QString &name : shown) {
            yaml += u"  - {name: \"" + name + u"\", type: ss}\n";
            members += u"      - \"" + name + u"\"\n";
        }
        yaml += u"proxy-groups:\n  - name: Pick\n    type: select\n    proxies:\n" + members;
        const QString path = h.global->services().paths().getProfilePath(QStringLiteral("1"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(yaml.toUtf8());
    }

    kit::Theme theme() const
    {
        return kit::buildClientTheme(
            colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, mode == kit::ThemeMode::dark), mode,
            1.0);
    }

    // A new window holding the proxies page; its painter has kept nothing.
    // Off the screen, nothing paints it before the frame it is compared by.
    QWidget *open(bool onScreen = true)
    {
        auto window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen, !onScreen);
        auto *scope = new kit::ThemeScope(window.get(), theme());
        // No fade between indicators: the frames compared are the final ones.
        scope->setReducedMotion(true);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ProxiesTabView(*h.controller, *views));
        window->resize(kWidth, kHeight);
        window->show();
        windows.push_back(std::move(window));
        settle();
        return windows.back().get();
    }

    static ProxyCardGrid *gridOf(QWidget *window)
    {
        return window->findChild<ProxiesTabView *>()->currentGrid();
    }

    void settle()
    {
        for (int turn = 0; turn < 3; ++turn) {
            h.clock.advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents();
        }
    }

    // The window painted as a frame would be, at that device pixel ratio.
    QImage frame(QWidget *window, double scale)
    {
        settle();
        QImage image(window->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        window->render(&painter);
        return image;
    }

    void setCardType(model::ProxyCardType type)
    {
        h.global->root().configStates().proxiesStyleSettingProvider().updateState(
            [type](const model::ProxiesStyle &style) {
                model::ProxiesStyle next = style;
                next.cardType = type;
                return next;
            });
    }

    // Kept for a look at the cards; nothing compares these files.
    static void save(const QImage &image, int step, const QString &what)
    {
        QString dir = qEnvironmentVariable("VANTREL_SHOT_DIR");
        if (dir.isEmpty() || !QDir().mkpath(dir)) {
            return;
        }
        QString name = what;
        name.replace(QLatin1Char(' '), QLatin1Char('-'));
        image.save(QDir(dir).filePath(
            QStringLiteral("proxy-cards-%1-%2.png").arg(step, 2, 10, QLatin1Char('0')).arg(name)));
    }

    static void hover(QWidget *window, int index)
    {
        ProxyCardGrid *grid = gridOf(window);
        const QPointF at = grid->cardRect(index).center();
        QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(grid->viewport(), &move);
    }

    app::test::AppHarness h;
    Nobody user;
    std::unique_ptr<viewstate::ProxyGroupViewStates> views;
    std::vector<std::unique_ptr<QWidget>> windows;
    kit::ThemeMode mode = kit::ThemeMode::light;
    QStringList names;
};

TEST_F(ProxyCardsPaint, ACardChangedAfterItWasPaintedPaintsWhatItShowsNow)
{
    QWidget *page = open();
    ASSERT_NE(gridOf(page), nullptr);
    ASSERT_EQ(gridOf(page)->proxies().size(), 6U);
    const QString url = h.controller->getRealTestUrl(std::nullopt);
    auto delay = [&](int index, qint64 ms) { h.controller->setDelay(model::Delay {names[index], url, ms}); };

    // The card under the pointer, on the fresh page as well.
    int hovered = -1;
    struct Change {
        const char *what;
        std::function<void()> apply;
        double scale = 1;
    };
    const Change changes[] = {
        {"a delay measured", [&] { delay(1, 120); }},
        {"the device pixel ratio", {}, 2},
        {"a new delay", [&] { delay(1, 640); }},
        {"a failed test", [&] { delay(2, -1); }},
        {"the language",
            [&] {
                PaintSeen seen(gridOf(page)->viewport());
                i18n::initializeMessages(QStringLiteral("ru"));
                i18n::Localization::instance().setDefaultLocale(QStringLiteral("ru"));
                settle();
                EXPECT_TRUE(seen.painted) << "the cards are painted again in the new language";
            }},
        {"a renamed proxy",
            [&] {
                QStringList renamed = names;
                renamed[3] = QStringLiteral("node-3 renamed");
                setNames(renamed);
            }},
        {"the selection", [&] { gridOf(page)->choose(4); }},
        {"a hovered card", [&] { hover(page, hovered = 5); }},
        {"a card hovered and selected", [&] { gridOf(page)->choose(5); }},
        {"the smaller card", [&] { setCardType(model::ProxyCardType::shrink); }},
        {"the smallest card", [&] { setCardType(model::ProxyCardType::min); }},
        {"the larger card again", [&] { setCardType(model::ProxyCardType::expand); }},
        {"the theme",
            [&] {
                mode = kit::ThemeMode::dark;
                page->findChild<kit::ThemeScope *>()->setTheme(theme());
            }},
    };

    // Painted once, so everything it shows is kept.
    QImage before = frame(page, 1);
    int step = 0;
    save(before, step, QStringLiteral("start"));
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        if (change.apply) {
            change.apply();
        }
        const QImage after = frame(page, change.scale);
        save(after, ++step, QString::fromLatin1(change.what));
        QWidget *fresh = open(false);
        if (hovered >= 0) {
            hover(fresh, hovered);
        }
        const QImage expected = frame(fresh, change.scale);
        EXPECT_NE(after, before) << "the change shows";
        EXPECT_TRUE(after == expected) << "the page that painted before shows what a new page shows";
        if (after != expected) {
            save(expected, step, QStringLiteral("expected"));
        }
        windows.pop_back();
        before = after;
    }
}

} // namespace
} // namespace vantrel::ui::proxies::test
