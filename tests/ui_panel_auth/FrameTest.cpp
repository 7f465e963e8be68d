#include "AuthFixture.h"
#include "support/PointerDrag.h"
#include "support/WidgetShot.h"

#include "app/GlobalState.h"
#include "async/UncaughtError.h"
#include "async/VirtualClock.h"
#include "i18n/LocaleId.h"
#include "i18n/Localization.h"
#include "i18n/LocalizedText.h"
#include "panel/routing/ConfigNotifier.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/Route.h"
#include "ui/kit/painted/ColorSchemeBox.h"
#include "ui/kit/painted/Palette.h"
#include "ui/panel/auth/AuthCarousel.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/AuthFrame.h"
#include "ui/panel/auth/AuthHeaderButtons.h"
#include "ui/panel/auth/V2boardLoginPage.h"
#include "ui/panel/auth/V2boardRegisterPage.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QCoroSignal>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace vantrel::ui::panel::test {
namespace {

// Qt's animations stand still until the test steps them, together with the virtual clock.
class AnimationsOnVirtualTime final : public QAnimationDriver {
public:
    explicit AnimationsOnVirtualTime(async::VirtualClock &clock)
        : m_clock(clock)
    {
        install();
    }
    ~AnimationsOnVirtualTime() override { uninstall(); }
    AnimationsOnVirtualTime(const AnimationsOnVirtualTime &) = delete;
    AnimationsOnVirtualTime &operator=(const AnimationsOnVirtualTime &) = delete;

    // Animations started since the last step (they start from the event loop) take part.
    void step(std::chrono::milliseconds by)
    {
        QCoreApplication::processEvents();
        m_clock.advance(by);
        m_elapsed += by.count();
        advance();
        QCoreApplication::processEvents();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    async::VirtualClock &m_clock;
    qint64 m_elapsed = 0;
};

class AuthSignInFrameTest : public AuthTest {
protected:
    void TearDown() override
    {
        // The run-wide carousel decisions start clean for the next case.
        authCarouselFailed() = false;
        authCarouselReady() = false;
        AuthTest::TearDown();
    }

    QString imageUrl(const QString &name) const
    {
        return QString::fromStdString(panel->origin()) + QStringLiteral("/_standin/image/") + name;
    }

    void setCarousel(const QStringList &names)
    {
        nlohmann::json items = nlohmann::json::array();
        for (const QString &name : names) {
            items.push_back({{"Carouselimages", imageUrl(name).toStdString()}});
        }
        ASSERT_EQ(panel->postJson("/_standin/config", {{"Carousel", items}}).status, 200);
    }

    V2boardStartupPage &signInShown(int width = kWide, int height = 760, bool inNavigator = false)
    {
        V2boardStartupPage &page = makeStartup(width, height, inNavigator);
        EXPECT_TRUE(window.showActive());
        page.start();
        EXPECT_TRUE(until([&] { return !page.startupBusy() && page.loginPage()->status().configLoaded; }, 0));
        return page;
    }

    AuthLeftPanel *left() const { return startup->authFrame()->leftPanel(); }
};

// 799 wide is compact and 800 wide; crossing keeps the page, its text and its focus; a press on
// the card where it lies over the band reaches the card.
TEST_F(AuthSignInFrameTest, CompactBelow800KeepsThePageAndTheCardTakesPressesOverTheBand)
{
    startPanel();
    V2boardStartupPage &page = signInShown(799);
    AuthFrame *frame = page.authFrame();
    V2boardLoginPage *login = page.loginPage();
    ASSERT_TRUE(until([&] { return frame->compact() && login->panelFrame()->compact(); }, 0));
    EXPECT_FALSE(frame->leftPanel()->isVisible());

    QLineEdit *email = login->emailField()->field()->editor();
    email->setFocus();
    QTest::keyClicks(email, QStringLiteral("kept@vantrel.test"));
    window.resize(800, 760);
    ASSERT_TRUE(until([&] { return !frame->compact() && !login->panelFrame()->compact(); }, 0));
    EXPECT_TRUE(frame->leftPanel()->isVisible());
    EXPECT_EQ(page.loginPage(), login) << "the page is laid out again, not built again";
    EXPECT_EQ(email->text(), QStringLiteral("kept@vantrel.test"));
    EXPECT_TRUE(email->hasFocus());

    window.resize(kCompact, 760);
    ASSERT_TRUE(until([&] { return login->panelFrame()->compact(); }, 0));
    QWidget *card = login->panelFrame()->card();
    QWidget *hero = login->panelFrame()->hero();
    const QPoint cardTop = card->mapTo(&window, QPoint(card->width() / 2, 0));
    const QPoint heroBottom = hero->mapTo(&window, QPoint(0, hero->height()));
    EXPECT_EQ(heroBottom.y() - cardTop.y(), AuthPanelFrame::kOverlap) << "the card lies 52 over the band";
    QWidget *hit = window.childAt(cardTop + QPoint(0, 20));
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == card || card->isAncestorOf(hit)) << hit->objectName().toStdString();

    // A form that starts at the card's top edge: the press inside the overlap focuses it.
    auto *form = new QLineEdit;
    form->setObjectName(QStringLiteral("overlapField"));
    AuthScreenContext screen = authContext();
    auto *holder = new QWidget;
    AuthPanelFrame *probe = fillAuthPanelFrame(holder, screen, form, nullptr, AuthFormGaps());
    kit::Navigator *navigator = page.authFrame()->navigator();
    async::detach(navigator->pushRoute(std::make_unique<AuthFadeRoute>(holder)));
    ASSERT_TRUE(until([&] { return topAuthPage() == holder && probe->compact(); }));
    QTest::qWait(1);
    const QPoint fieldAt = form->mapTo(&window, QPoint(form->width() / 2, 4));
    EXPECT_LT(fieldAt.y(), probe->hero()->mapTo(&window, QPoint(0, probe->hero()->height())).y());
    QWidget *under = window.childAt(fieldAt);
    ASSERT_NE(under, nullptr);
    EXPECT_TRUE(under == form || form->isAncestorOf(under))
        << under->objectName().toStdString() << " " << under->metaObject()->className();
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&window, fieldAt));
    EXPECT_TRUE(form->hasFocus());
    // Back on the page below, then nothing: the first page stays.
    auto *back = probe->topActions()->backButton();
    ASSERT_NE(back, nullptr);
    static_cast<QAbstractButton *>(back)->click();
    ASSERT_TRUE(until([&] { return topAuthPage() == login; }));
    auto *firstBack = login->panelFrame()->topActions()->backButton();
    EXPECT_EQ(firstBack, nullptr) << "the sign-in page brings its own actions, without back";
    auto *lone = new AuthMobileBackButton(login);
    lone->click();
    delete lone;
    EXPECT_EQ(topAuthPage(), login);
    EXPECT_EQ(navigator->top()->host(), login);
}

// A short compact window: a drag of the mouse on the band moves the form, which shows no bar.
TEST_F(AuthSignInFrameTest, AMouseDragOnTheBandScrollsTheFormWithoutABar)
{
    startPanel();
    V2boardStartupPage &page = signInShown(kCompact, 420);
    V2boardLoginPage *login = page.loginPage();
    ASSERT_TRUE(until([&] { return login->panelFrame()->compact(); }, 0));
    auto *scroll = login->panelFrame()->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_TRUE(until([&] { return bar->maximum() > 0; }, 0)) << "the form is taller than the window";
    EXPECT_FALSE(bar->isVisible());
    QWidget *hero = login->panelFrame()->hero();
    const QPoint start = hero->mapTo(&window, QPoint(hero->width() / 2, hero->height() - 70));
    EXPECT_TRUE(
        vantrel::test::dragInWindow(window, start, start - QPoint(0, 120), [&] { return bar->value() > 0; }));
}

// The left panel's painters: nothing in an empty box; the overlay's top strength rises from
// 0.08 (light) or 0.12 (dark) to 0.26 when the pictures show.
TEST(AuthPainters, EmptyBoxesStayEmptyAndTheOverlayDarkensOverPictures)
{
    const kit::Theme light = panelTheme(kit::ThemeMode::light);
    const kit::Theme dark = panelTheme(kit::ThemeMode::dark);
    QImage blank(8, 8, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    QImage painted = blank;
    {
        QPainter painter(&painted);
        for (const QSizeF empty : {QSizeF(0, 0), QSizeF(0, 8), QSizeF(8, 0)}) {
            paintAuthBackgroundDecor(painter, empty, light, false);
            paintAuthBackgroundOverlay(painter, empty, dark, true);
            paintAuthMobileHeroDecor(painter, empty);
        }
    }
    EXPECT_EQ(painted, blank);

    // At the top-left corner only the two linear fills reach: t1 at 0.55 a, then t1 at a.
    auto cornerAlpha = [](const kit::Theme &theme, bool visible) {
        QImage image(400, 800, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintAuthBackgroundOverlay(painter, QSizeF(image.size()), theme, visible);
        painter.end();
        return qAlpha(image.pixel(0, 0)) / 255.0;
    };
    auto expected = [](double a) { return 1 - (1 - 0.55 * a) * (1 - a); };
    EXPECT_NEAR(cornerAlpha(light, false), expected(0.08), 0.01);
    EXPECT_NEAR(cornerAlpha(dark, false), expected(0.12), 0.01);
    EXPECT_NEAR(cornerAlpha(light, true), expected(0.26), 0.01);
    EXPECT_NEAR(cornerAlpha(dark, true), expected(0.26), 0.01);
}

// Three pictures, the second broken: the carousel fades in once the first is drawn, turns every
// 5 s of virtual time, shows nothing on page two, and darkens the overlay while it shows.
TEST_F(AuthSignInFrameTest, CarouselFadesInAdvancesAndSkipsABrokenPicture)
{
    startPanel();
    setCarousel({QStringLiteral("1.png"), QStringLiteral("0.png"), QStringLiteral("2.png")});
    window.scope->setReducedMotion(false);
    signInShown();
    ASSERT_TRUE(until([&] { return left()->carousel() != nullptr; }, 0));
    AuthCarouselBackground *carousel = left()->carousel();
    EXPECT_EQ(carousel->items().size(), 3);
    ASSERT_TRUE(until([&] { return left()->carouselVisible(); }, 0));
    QTRY_COMPARE_WITH_TIMEOUT(
        static_cast<QGraphicsOpacityEffect *>(carousel->graphicsEffect())->opacity(), 1.0, 3000);
    EXPECT_FALSE(left()->capturedGradientColors().has_value());

    auto overlayCorner = [&] {
        QImage image(left()->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        left()->overlay()->render(&image, {}, {}, QWidget::DrawChildren);
        return qAlpha(image.pixel(0, 0)) / 255.0;
    };
    EXPECT_NEAR(overlayCorner(), 1 - (1 - 0.55 * 0.26) * (1 - 0.26), 0.01);

    EXPECT_EQ(carousel->currentIndex(), 0);
    app.clock.advance(5s);
    {
        // The slide and the dots run on virtual time from here, so the change-over is seen
        // half-way however fast the machine is.
        AnimationsOnVirtualTime animations(app.clock);
        for (int step = 0; step < 50 && carousel->currentIndex() == 0; ++step) {
            animations.step(10ms);
        }
        ASSERT_EQ(carousel->currentIndex(), 1);
        // The dots change over in step: at the start the old one is wide, half-way both are 16.
        EXPECT_DOUBLE_EQ(carousel->dotWidth(0), 24);
        EXPECT_DOUBLE_EQ(carousel->dotWidth(1), 8);
        animations.step(std::chrono::milliseconds(AuthCarouselBackground::kDotMs / 2));
        EXPECT_DOUBLE_EQ(carousel->dotWidth(1), 16);
        EXPECT_DOUBLE_EQ(carousel->dotWidth(0), 16);
        animations.step(std::chrono::milliseconds(AuthCarouselBackground::kSlideMs));
        EXPECT_DOUBLE_EQ(carousel->dotWidth(1), 24);
        EXPECT_DOUBLE_EQ(carousel->dotWidth(0), 8);
    }
    QTRY_VERIFY_WITH_TIMEOUT(carousel->failedImages().contains(1), 5000);
    EXPECT_TRUE(carousel->pageImage(1).isNull()) << "a broken picture leaves its page empty";
    EXPECT_TRUE(left()->carouselVisible()) << "one broken picture does not hide the others";
    QTRY_COMPARE_WITH_TIMEOUT(carousel->position(), 1.0, 3000);
    app.clock.advance(5s);
    QTRY_COMPARE_WITH_TIMEOUT(carousel->currentIndex(), 2, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!carousel->pageImage(2).isNull(), 5000);

    const int broken = requestCount("/_standin/image/0.png");
    // The same addresses in a new configuration fetch nothing again.
    setCarousel({QStringLiteral("1.png"), QStringLiteral("0.png"), QStringLiteral("2.png")});
    wait(config->loadConfig(true, 1));
    QTest::qWait(50);
    EXPECT_EQ(left()->carousel(), carousel);
    EXPECT_EQ(requestCount("/_standin/image/0.png"), broken);
    EXPECT_TRUE(carousel->failedImages().contains(1)) << "what was known stays known";

    // Compact has no left panel: the band shows its own gradient whatever the carousel holds.
    for (const int width : {kWide, kCompact}) {
        window.resize(width, 760);
        ASSERT_TRUE(until([&] { return startup->loginPage()->panelFrame()->compact() == (width < 800); }, 0));
        if (width < 800) {
            // The band that comes into view stands at its height at once, motion or not.
            EXPECT_DOUBLE_EQ(startup->loginPage()->panelFrame()->shownHeroHeight(),
                authMobileHeroHeight(760, true, window.scope->theme().textScale));
        }
        for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
            window.scope->setTheme(panelTheme(mode));
            QTest::qWait(1);
            EXPECT_FALSE(vantrel::test::saveWidgetShot(window,
                QStringLiteral("auth-frame-carousel-%1-%2")
                    .arg(width < 800 ? QStringLiteral("compact") : QStringLiteral("wide"),
                        mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")))
                             .isEmpty());
        }
    }
}

// Every picture broken: the plain gradient, still plain on the registration page, tried again
// on a new sign-in page.
TEST_F(AuthSignInFrameTest, CarouselWhosePicturesAllFailIsDroppedUntilSignInOpensAgain)
{
    startPanel();
    setCarousel({QStringLiteral("0.png"), QStringLiteral("0.png?second")});
    signInShown();
    ASSERT_TRUE(until([&] { return authCarouselFailed(); }, 0));
    EXPECT_FALSE(left()->carouselShown());
    EXPECT_EQ(left()->carousel(), nullptr);
    QTest::qWait(1);
    const double plain = [&] {
        QImage image(left()->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        left()->overlay()->render(&image, {}, {}, QWidget::DrawChildren);
        return qAlpha(image.pixel(0, 0)) / 255.0;
    }();
    EXPECT_NEAR(plain, 1 - (1 - 0.55 * 0.08) * (1 - 0.08), 0.01);

    startup->loginPage()->registerLink()->click();
    ASSERT_TRUE(until([&] { return qobject_cast<V2boardRegisterPage *>(topAuthPage()) != nullptr; }));
    EXPECT_FALSE(left()->carouselShown()) << "the registration page keeps it plain";
    const int fetched = requestCount("/_standin/image/0.png");

    // A fresh sign-in page (as after a sign-out) tries the pictures again.
    AuthScreenContext screen = authContext();
    auto *login = new V2boardLoginPage(screen, {}, {});
    EXPECT_FALSE(authCarouselFailed());
    AuthFrame second(screen, login);
    second.resize(kWide, 760);
    second.show();
    EXPECT_TRUE(second.leftPanel()->carouselShown());
    ASSERT_TRUE(until([&] { return authCarouselFailed(); }, 0));
    EXPECT_GT(requestCount("/_standin/image/0.png"), fetched);
    EXPECT_FALSE(second.leftPanel()->carouselShown());
}

// Changing the list moves a page beyond its end back to the first; the same addresses in a new
// list object change nothing.
TEST_F(AuthSignInFrameTest, NewListResetsWhatItMustAndNothingElse)
{
    startPanel();
    auto list = [&](int count) {
        QList<vantrel::panel::CarouselItem> items;
        for (int i = 1; i <= count; ++i) {
            items.append({imageUrl(QStringLiteral("%1.png").arg(i))});
        }
        return items;
    };
    window.resize(400, 300);
    auto *carousel = new AuthCarouselBackground(*imageCache, app.clock, list(5), &window);
    carousel->resize(400, 300);
    window.show();
    carousel->animateToPage(4);
    QTRY_COMPARE_WITH_TIMEOUT(carousel->currentIndex(), 4, 2000);
    EXPECT_FALSE(carousel->autoAdvancing()) << "reduced motion: no turning by itself";
    QTRY_VERIFY_WITH_TIMEOUT(carousel->loadedImages().contains(4), 5000);
    const auto loaded = carousel->loadedImages();
    carousel->setItems(list(5));
    EXPECT_EQ(carousel->loadedImages(), loaded) << "the same addresses keep what was loaded";
    carousel->setItems(list(3));
    EXPECT_EQ(carousel->currentIndex(), 0);
    EXPECT_TRUE(carousel->loadedImages().isEmpty());
    EXPECT_FALSE(sameCarouselImageUrls(list(3), list(5)));
    EXPECT_TRUE(sameCarouselImageUrls(list(3), list(3)));
}

// On the narrowest window, in every language the client ships, the remember-password and
// auto-login choices show their whole labels on one line inside the page, wrapping onto a
// second line of choices where both do not fit; wide, they share their row half and half.
TEST_F(AuthSignInFrameTest, SignInChoicesShowWholeLabelsAt300WideInEveryLanguage)
{
    startPanel();
    // The languages loaded here must not reach the cases that follow.
    struct LanguageRestore {
        QString locale = i18n::Localization::instance().defaultLocale();
        bool hadLookup = i18n::Localization::instance().hasLookup();
        LanguageRestore() = default;
        LanguageRestore(const LanguageRestore &) = delete;
        LanguageRestore &operator=(const LanguageRestore &) = delete;
        LanguageRestore(LanguageRestore &&) = delete;
        LanguageRestore &operator=(LanguageRestore &&) = delete;
        ~LanguageRestore()
        {
            if (!hadLookup) {
                i18n::Localization::instance().reset();
            }
            i18n::Localization::instance().setDefaultLocale(locale);
        }
    } restore;
    V2boardStartupPage &page = signInShown(300, 760, true);
    V2boardLoginPage *login = page.loginPage();
    ASSERT_EQ(window.width(), 300);
    ASSERT_TRUE(until([&] { return login->panelFrame()->compact(); }, 0));
    login->rememberOption()->setValue(true);
    // What the widget's ancestors leave of it, in the window.
    const auto shownPart = [&](const QWidget *widget) {
        QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        for (const QWidget *up = widget->parentWidget(); up != nullptr && up != &window;
             up = up->parentWidget()) {
            shown &= QRect(up->mapTo(&window, QPoint(0, 0)), up->size());
        }
        return shown & window.rect();
    };
    const auto whole = [&](const AuthCheckboxOption *option) -> testing::AssertionResult {
        const auto *label = option->findChild<AuthText *>();
        if (label == nullptr || !label->isVisible()) {
            return testing::AssertionFailure() << "no label on show";
        }
        const QRect full(label->mapTo(&window, QPoint(0, 0)), label->size());
        const QString text = label->text();
        if (shownPart(label) != full || !shownPart(login).contains(full)) {
            return testing::AssertionFailure() << text.toStdString() << " is clipped";
        }
        // Narrow, each label keeps to one line; wide, a label may take two lines of its half.
        const bool oneLine = login->panelFrame()->compact();
        if ((oneLine && label->width() < label->fontMetrics().horizontalAdvance(text))
            || label->height() < label->heightForWidth(label->width())) {
            return testing::AssertionFailure() << text.toStdString() << " does not fit its label";
        }
        return testing::AssertionSuccess();
    };
    const auto bothWhole = [&] {
        return whole(login->rememberOption()) && whole(login->autoLoginOption())
            && !login->rememberOption()->geometry().intersects(login->autoLoginOption()->geometry());
    };
    const auto *heading = login->findChild<AuthPageHeading *>();
    ASSERT_NE(heading, nullptr);
    const auto shots = [&](const QString &layout) {
        for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
            window.scope->setTheme(panelTheme(mode));
            const QString tone
                = mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
            // The heading has taken the height of the layout just entered.
            EXPECT_TRUE(
                until([&] { return heading->height() == heading->heightForWidth(heading->width()); }, 0));
            EXPECT_FALSE(vantrel::test::saveWidgetShot(
                window, QStringLiteral("auth-login-choices-%1-%2").arg(layout, tone))
                             .isEmpty());
        }
    };
    for (const char *code : {"en", "ja", "ko", "ru", "vi", "zh_CN", "zh_TW"}) {
        // As the client switches its language.
        i18n::AppLocalizations::load(i18n::LocaleId::fromText(QString::fromLatin1(code)));
        const auto &texts = i18n::appLocalizations();
        ASSERT_EQ(login->rememberOption()->findChild<AuthText *>()->text(), texts.rememberPassword()) << code;
        ASSERT_EQ(login->autoLoginOption()->findChild<AuthText *>()->text(), texts.autologin()) << code;
        EXPECT_TRUE(until(bothWhole, 0, 3000)) << code << ": " << whole(login->rememberOption()).message()
                                               << " / " << whole(login->autoLoginOption()).message();
        if (QLatin1String(code) == QLatin1String("vi")) {
            shots(QStringLiteral("300-vi"));
        }
    }
    i18n::AppLocalizations::load(i18n::LocaleId::fromText(QStringLiteral("en")));
    EXPECT_TRUE(until(bothWhole, 0, 3000));
    shots(QStringLiteral("300"));

    window.resize(kWide, 760);
    ASSERT_TRUE(until([&] { return !login->panelFrame()->compact(); }, 0));
    const QWidget *password = login->passwordField();
    const auto leftOf = [&](const QWidget *widget) { return widget->mapTo(&window, QPoint(0, 0)).x(); };
    // Each choice starts its own half of the row.
    const auto inHalves = [&] {
        const int half = leftOf(password) + (password->width() + V2boardLoginPage::kChoiceGap) / 2;
        return leftOf(login->rememberOption()) == leftOf(password)
            && std::abs(leftOf(login->autoLoginOption()) - half) <= 1;
    };
    EXPECT_TRUE(until([&] { return bothWhole() && inHalves(); }, 0, 3000))
        << leftOf(login->rememberOption()) << " " << leftOf(login->autoLoginOption()) << " "
        << leftOf(password) << " " << password->width();
    shots(QStringLiteral("wide"));
}

// The language menu stores the code, the button follows at once and the preference file is
// written 3 s later; saved locales resolve to the seven codes or the interface's own.
TEST_F(AuthSignInFrameTest, LanguageMenuStoresTheCodeAndResolvesSavedLocales)
{
    startPanel();
    signInShown(kWide, 760, true);
    AuthLanguageButton *button = left()->languageButton();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    AuthMenuPanel *menu = nullptr;
    ASSERT_TRUE(until([&] { return (menu = window.findChild<AuthMenuPanel *>()) != nullptr; }));
    ASSERT_EQ(menu->items().size(), 7);
    QTRY_VERIFY_WITH_TIMEOUT(menu->items()[2]->hasFocus(), 2000); // English, the current one
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_TRUE(menu->items()[1]->hasFocus());
    EXPECT_EQ(menu->items()[1]->text(), QStringLiteral("繁體中文"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(app.state->root().configStates().appSettingProvider().value().locale,
        std::optional<QString>(QStringLiteral("zh_TW")));
    EXPECT_EQ(button->label(), QStringLiteral("繁體中文"));
    auto written = [&] {
        QFile file(app.preferencesPath());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("zh_TW");
    };
    app.clock.advance(2900ms);
    QTest::qWait(1);
    EXPECT_FALSE(written());
    ASSERT_TRUE(until([&] { return written(); }, 20));

    i18n::Localization::instance().setDefaultLocale(QStringLiteral("ja"));
    struct Case {
        std::optional<QString> saved;
        const char *code;
    };
    const Case cases[] = {{QStringLiteral("zh_HK"), "zh_TW"}, {QStringLiteral("zh_Hant_MO"), "zh_TW"},
        {QStringLiteral("zh"), "zh_CN"}, {QStringLiteral("en_GB"), "en"}, {QStringLiteral("ru_RU"), "ru"},
        {QStringLiteral("pt_BR"), "ja"}, {std::nullopt, "ja"}, {QStringLiteral("!!"), "ja"}};
    for (const Case &c : cases) {
        EXPECT_EQ(resolveAuthLocaleCode(c.saved), QString::fromLatin1(c.code))
            << c.saved.value_or(QStringLiteral("none")).toStdString();
    }
    i18n::Localization::instance().setDefaultLocale(QStringLiteral("en"));
    EXPECT_EQ(authLocaleLabel(QStringLiteral("xx")), QStringLiteral("English"));
}

// The theme menu: pure black is off and dimmed in the light theme; the colour dialog appends a
// picked colour opaque, refuses it the second time, and offers Reset only when not default.
TEST_F(AuthSignInFrameTest, ThemeMenuAndColourDialog)
{
    startPanel();
    signInShown(kWide, 760, true);
    auto &theme = app.state->root().configStates().themeSettingProvider();
    const auto options = resolveAuthThemeMenuOptions(false, true, model::ThemeMode::light);
    EXPECT_EQ(options[3], (AuthThemeMenuOption {AuthThemeMenuAction::pureBlack, false, false}));
    EXPECT_EQ(options[1].selected, true);
    EXPECT_EQ(resolveAuthThemeMenuOptions(true, true, model::ThemeMode::system)[3].selected, true);
    EXPECT_EQ(authThemeMenuActionName(AuthThemeMenuAction::themeColor),
        QStringLiteral("AuthThemeMenuAction.themeColor"));

    AuthThemePopupMenu *button = left()->themeButton();
    button->click();
    AuthMenuPanel *menu = nullptr;
    ASSERT_TRUE(until([&] { return (menu = window.findChild<AuthMenuPanel *>()) != nullptr; }));
    ASSERT_EQ(menu->items().size(), 5);
    EXPECT_FALSE(menu->items()[3]->isEnabled()) << "pure black needs the dark theme";
    menu->items()[3]->click();
    EXPECT_FALSE(theme.value().pureBlack);
    menu->items()[2]->click();
    EXPECT_EQ(theme.value().themeMode, model::ThemeMode::dark);

    EXPECT_TRUE(authThemeColorsAreDefault(theme.value()));
    // An accent of the platform's own, as the program hands it over at start-up.
    const colour::Argb accent = 0xFF00897Bu;
    app.state->setSystemColours(colour::SystemColourState {std::nullopt, accent});
    async::detach(showAuthThemeColorDialog(button, *app.controller, app.state->root()));
    QWidget *dialog = nullptr;
    ASSERT_TRUE(until([&] {
        return (dialog = window.findChild<QWidget *>(QStringLiteral("authThemeColorDialog"))) != nullptr;
    }));
    EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("authResetColors")), nullptr);
    const QList<QWidget *> tiles = dialog->findChildren<QWidget *>(QStringLiteral("authColorTile"));
    ASSERT_FALSE(tiles.isEmpty());
    for (const QWidget *tile : tiles) {
        EXPECT_EQ(tile->size(), QSize(60, 60));
    }
    EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("authAddColor"))->size(), QSize(60, 60));
    // The first tile, the system's colour, previews that accent rather than a fixed blue.
    auto *systemTile = qobject_cast<kit::ColorSchemeBox *>(tiles.front());
    ASSERT_NE(systemTile, nullptr);
    auto *reference = new kit::ColorSchemeBox(QColor::fromRgba(accent), false, tiles.front()->parentWidget());
    EXPECT_EQ(kit::themeOf(systemTile->swatch()).color(colour::Role::primary),
        kit::themeOf(reference->swatch()).color(colour::Role::primary));
    delete reference;
    EXPECT_FALSE(vantrel::test::saveWidgetShot(window, QStringLiteral("auth-theme-colour-dialog")).isEmpty());

    auto pick = [&](QColor colour) {
        dialog->findChild<QAbstractButton *>(QStringLiteral("authAddColor"))->click();
        AuthPaletteDialog *palette = nullptr;
        EXPECT_TRUE(until([&] { return (palette = window.findChild<AuthPaletteDialog *>()) != nullptr; }));
        // The picker keeps the starting alpha of 0, as a user's drag would.
        colour.setAlpha(0);
        palette->holder().setValue(colour);
        palette->findChild<QAbstractButton *>(QStringLiteral("authPaletteConfirm"))->click();
        EXPECT_TRUE(until([&] { return window.findChild<AuthPaletteDialog *>() == nullptr; }));
    };
    const std::size_t before = theme.value().primaryColors.size();
    pick(QColor(0x12, 0x34, 0x56));
    ASSERT_EQ(theme.value().primaryColors.size(), before + 1);
    EXPECT_EQ(theme.value().primaryColors.back(), 0xFF123456) << "stored opaque";
    ASSERT_TRUE(
        until([&] { return dialog->findChild<QWidget *>(QStringLiteral("authResetColors")) != nullptr; }));
    pick(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(theme.value().primaryColors.size(), before + 1) << "not twice";
    EXPECT_EQ(authOpaqueColor(0x00ABCDEF), 0xFFABCDEF);
    EXPECT_FALSE(authThemeColorsAreDefault(theme.value()));
    EXPECT_TRUE(authThemeColorsAreDefault(authDefaultThemeColors(theme.value())));
}

// The support button opens one sheet for two quick presses and dims while it opens; the
// band's status button follows the route snapshot.
TEST_F(AuthSignInFrameTest, SupportOpensOnceAndTheStatusFollowsTheRoute)
{
    startPanel();
    ASSERT_EQ(
        panel->postJson("/_standin/config", {{"chatType", "crisp"}, {"chatLink", "chat.vantrel.test/x"}})
            .status,
        200);
    int opens = 0;
    QAction gate;
    QString openedLink;
    V2boardStartupPage &page = [&]() -> V2boardStartupPage & {
        window.resize(kWide, 760);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        AuthScreenContext screen = authContext();
        screen.openOnlineSupport
            = [&](QWidget *, QString link, vantrel::panel::ChatType, double width) -> QCoro::Task<void> {
            ++opens;
            openedLink = link;
            EXPECT_EQ(width, 700);
            co_await qCoro(&gate, &QAction::triggered);
        };
        startup = new V2boardStartupPage(screen, [] { return new QWidget; });
        layout->addWidget(startup);
        return *startup;
    }();
    ASSERT_TRUE(window.showActive());
    page.start();
    ASSERT_TRUE(until([&] { return left()->supportButton() != nullptr; }, 0));
    AuthOnlineSupportButton *supportButton = left()->supportButton();
    supportButton->click();
    supportButton->click();
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(supportButton->opening());
    QTRY_COMPARE_WITH_TIMEOUT(supportButton->plateOpacity(), 0.7, 1000);
    EXPECT_EQ(openedLink, QStringLiteral("https://chat.vantrel.test/x"));
    gate.trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!supportButton->opening(), 1000);
    supportButton->click();
    EXPECT_EQ(opens, 2);
    gate.trigger();
    // The second opening ends before the case does, so nothing waits on a gone gate.
    QTRY_VERIFY_WITH_TIMEOUT(!supportButton->opening(), 1000);

    window.resize(kCompact, 760);
    V2boardLoginPage *login = page.loginPage();
    ASSERT_TRUE(until([&] { return login->panelFrame()->compact(); }, 0));
    AuthMobileApiStatusButton *status = login->panelFrame()->topActions()->statusButton();
    const QString shown = status->toolTip();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown, status->label());
    status->click();
    EXPECT_EQ(snackText(), shown);
    // Once the panel is reached through its fallback route, the tooltip and the message say so.
    ApiRouteStatusSnapshot viaFallback;
    viaFallback.hasConfig = true;
    viaFallback.hasFallbackProxies = true;
    viaFallback.apiNeedsProxy = true;
    viaFallback.activeProxyUrl = QStringLiteral("http://127.0.0.1:17890");
    status->setSnapshot(viaFallback);
    const QString proxied = i18n::appLocalizations().apiConnectionProxy();
    EXPECT_NE(proxied, shown);
    EXPECT_EQ(status->toolTip(), proxied);
    status->click();
    EXPECT_EQ(snackText(), proxied);
    EXPECT_TRUE(login->panelFrame()->topActions()->supportButton()->isVisibleTo(login));

    // Tab walks the band's buttons in order.
    QWidget *language = login->panelFrame()->topActions()->findChild<AuthLanguageButton *>();
    language->setFocus();
    QTest::keyClick(language, Qt::Key_Tab);
    EXPECT_EQ(
        QApplication::focusWidget(), login->panelFrame()->topActions()->findChild<AuthThemePopupMenu *>());
}

// The frame with a carousel and without, wide and compact, light and dark, for a look.
TEST_F(AuthSignInFrameTest, FrameScreenshots)
{
    startPanel();
    ASSERT_EQ(panel
                  ->postJson("/_standin/config",
                      {{"description", "Fast lines for every day, wherever you are."}, {"chatType", "crisp"},
                          {"chatLink", "chat.vantrel.test/x"}})
                  .status,
        200);
    signInShown();
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        const QString tone = mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {kWide, kCompact}) {
            window.resize(width, 760);
            ASSERT_TRUE(
                until([&] { return startup->loginPage()->panelFrame()->compact() == (width < 800); }, 0));
            // The heading takes this layout's size, and the card is as high as the form then
            // needs, not as in the last layout.
            auto *heading = startup->loginPage()->findChild<AuthPageHeading *>();
            ASSERT_TRUE(until([&] { return heading->height() == heading->sizeHint().height(); }, 0));
            QWidget *card = startup->loginPage()->panelFrame()->card();
            EXPECT_EQ(card->height(), card->layout()->totalHeightForWidth(card->width()));
            EXPECT_FALSE(vantrel::test::saveWidgetShot(window,
                QStringLiteral("auth-frame-%1-%2")
                    .arg(width < 800 ? QStringLiteral("compact") : QStringLiteral("wide"), tone))
                             .isEmpty());
        }
    }
}

} // namespace
} // namespace vantrel::ui::panel::test
