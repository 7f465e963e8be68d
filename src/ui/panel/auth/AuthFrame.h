#pragma once

#include "ui/kit/Theme.h"
#include "ui/kit/navigation/PageRoute.h"
#include "ui/panel/auth/AuthContext.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <any>
#include <array>
#include <optional>

class QScrollArea;
class QVariantAnimation;

namespace vantrel::panel {
class ConfigNotifier;
class UserNotifier;
} // namespace vantrel::panel

namespace vantrel::ui::kit {
class Navigator;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

class AuthText;

// Below this window width the sign-in screens use their compact layout.
inline constexpr int kAuthCompactBelow = 800;
bool isAuthMobileLayout(const QWidget *widget);

// The three colours of the left panel and the compact hero, top-left to bottom-right.
std::array<QColor, 3> authLeftPanelGradientColors(const kit::Theme &theme);

// The compact hero's height without the top system inset.
double authMobileHeroHeight(double windowHeight, bool hasDescription, double textScale);

// The left panel's painters. Each draws nothing into an empty box.
void paintAuthBackgroundDecor(QPainter &painter, QSizeF size, const kit::Theme &theme, bool visible);
void paintAuthBackgroundOverlay(QPainter &painter, QSizeF size, const kit::Theme &theme, bool visible);
void paintAuthMobileHeroDecor(QPainter &painter, QSizeF size);
// The overlay's strongest share (a): 0.26 over a visible carousel, else 0.12 dark, 0.08 light.
double authOverlayStrength(bool dark, bool visible);

// The logo the sign-in frame shows: the guest configuration's when set, else the app's.
QString authLogoUrl(const vantrel::panel::ConfigNotifier &config, const vantrel::panel::UserNotifier &user);

// The sign-in frame's page transition: a cross-fade, instant under reduced motion.
class AuthFadeRoute final : public kit::PageRoute {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthFadeRoute)

public:
    static constexpr int kDurationMs = 300;
    explicit AuthFadeRoute(QWidget *page);

protected:
    void paintFrame(QPainter &painter, const QRectF &area, double t, const QPixmap &below,
        const QPixmap &self) const override;
};

// Opens a sign-in page over the one holding `context`, on the frame's fade route.
QCoro::Task<std::optional<std::any>> pushAuthFadePage(QWidget *context, QWidget *page);

class AuthCarouselBackground;
class AuthLanguageButton;
class AuthMobileApiStatusButton;
class AuthOnlineSupportButton;
class AuthThemePopupMenu;
class PanelImageLoader;

// The wide frame's left side: the gradient and its decor, the provider's images when there are
// any, the header buttons, the logo and the provider's description. One panel stays while the
// sign-in pages change beside it.
class AuthLeftPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthLeftPanel)

public:
    static constexpr int kFadeMs = 180;

    explicit AuthLeftPanel(AuthScreenContext &context, QWidget *parent = nullptr);

    // The carousel is built (it may still be invisible while its first image loads).
    bool carouselShown() const;
    // The carousel is drawn at full strength (or fading in).
    bool carouselVisible() const;
    bool ready() const { return m_ready; }
    AuthCarouselBackground *carousel() const { return m_carousel; }
    QWidget *overlay() const { return m_overlay; }
    QWidget *header() const { return m_header; }
    AuthLanguageButton *languageButton() const { return m_language; }
    AuthThemePopupMenu *themeButton() const { return m_theme; }
    AuthOnlineSupportButton *supportButton() const { return m_support; }
    // The gradient colours the background paints now.
    std::array<QColor, 3> shownGradientColors() const;
    std::optional<std::array<QColor, 3>> capturedGradientColors() const { return m_captured; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void handleCarouselHashChanged(std::size_t hash);
    void capturePendingCarouselGradientColorsIfNeeded();
    void onCarouselReady();
    void onCarouselFailed();
    void sync();
    void syncSupport();

    AuthScreenContext &m_context;
    kit::ThemeListener *m_listener;
    QWidget *m_background;
    AuthCarouselBackground *m_carousel = nullptr;
    QWidget *m_overlay;
    QWidget *m_foreground;
    QWidget *m_header;
    AuthLanguageButton *m_language;
    AuthThemePopupMenu *m_theme;
    AuthOnlineSupportButton *m_support = nullptr;
    bool m_ready = false;
    bool m_dependenciesSeen = false;
    bool m_wasVisible = false;
    std::optional<std::array<QColor, 3>> m_captured;
};

// The sign-in screens' frame: wide, the left panel beside the navigator of the sign-in pages;
// compact, the navigator alone. Crossing the width keeps the pages and what they hold.
class AuthFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthFrame)

public:
    AuthFrame(AuthScreenContext &context, QWidget *firstPage, QWidget *parent = nullptr);

    kit::Navigator *navigator() const { return m_navigator; }
    AuthLeftPanel *leftPanel() const { return m_left; }
    bool compact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void follow();

    AuthLeftPanel *m_left;
    kit::Navigator *m_navigator;
    bool m_compact = false;
};

// The actions at the top of the compact hero: a back button when asked for, then language,
// theme, support (when the provider has it), the route status and the page's own actions.
class AuthMobileTopActions final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthMobileTopActions)

public:
    AuthMobileTopActions(
        AuthScreenContext &context, bool withBack, QList<QWidget *> extra, QWidget *parent = nullptr);

    QWidget *backButton() const { return m_back; }
    AuthMobileApiStatusButton *statusButton() const { return m_status; }
    AuthOnlineSupportButton *supportButton() const { return m_support; }

private:
    void syncSupport();

    AuthScreenContext &m_context;
    QWidget *m_back = nullptr;
    AuthMobileApiStatusButton *m_status;
    AuthOnlineSupportButton *m_support;
};

// Where a sign-in page's form sits: wide, a column 420 wide centred in the right side;
// compact, a card over the bottom of the hero band. The form is moved, not rebuilt, when the
// layout changes, so its text and focus stay.
class AuthPanelFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthPanelFrame)

public:
    static constexpr int kWideWidth = 420;
    static constexpr int kCardMaxWidth = 430;
    static constexpr int kOverlap = 52;

    // `topActions` null: a back button and nothing else.
    AuthPanelFrame(AuthScreenContext &context, QWidget *form, AuthMobileTopActions *topActions,
        QWidget *parent = nullptr);

    bool compact() const { return m_compact; }
    QWidget *card() const { return m_card; }
    QWidget *hero() const { return m_hero; }
    AuthMobileTopActions *topActions() const { return m_topActions; }
    // The band's height as laid out now (it slides to a new height over 200 ms).
    double shownHeroHeight() const { return m_shownHero; }
    // Widgets placed over the wide form's top-right corner.
    void setWideCornerActions(QWidget *actions);

signals:
    void compactChanged(bool compact);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void followHeroHeight(bool jump);

    AuthMobileTopActions *m_topActions;
    double m_shownHero = -1;
    double m_heroTarget = -1;
    QPointer<QVariantAnimation> m_heroSlide;
    QScrollArea *m_scroll;
    QWidget *m_inner;
    QWidget *m_hero;
    QWidget *m_card;
    QWidget *m_form;
    QPointer<QWidget> m_corner;
    bool m_compact = false;
    bool m_laying = false;
};

} // namespace vantrel::ui::panel
