#pragma once

#include "ui/kit/Theme.h"
#include "ui/kit/navigation/PageRoute.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <any>
#include <array>
#include <optional>

class QScrollArea;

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

// The wide frame's left side: the gradient with the brand and the provider's description.
class AuthLeftPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthLeftPanel)

public:
    explicit AuthLeftPanel(vantrel::panel::ConfigNotifier &config, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    vantrel::panel::ConfigNotifier &m_config;
    kit::ThemeListener *m_listener;
};

// The sign-in screens' frame: wide, the left panel beside the navigator of the sign-in pages;
// compact, the navigator alone. Crossing the width keeps the pages and what they hold.
class AuthFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthFrame)

public:
    AuthFrame(vantrel::panel::ConfigNotifier &config, QWidget *firstPage, QWidget *parent = nullptr);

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

// The actions at the top of the compact hero: a back button when asked for, then the
// page's own actions at the end.
class AuthMobileTopActions final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthMobileTopActions)

public:
    AuthMobileTopActions(bool withBack, QList<QWidget *> extra, QWidget *parent = nullptr);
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
    AuthPanelFrame(vantrel::panel::ConfigNotifier &config, QWidget *form, AuthMobileTopActions *topActions,
        QWidget *parent = nullptr);

    bool compact() const { return m_compact; }
    QWidget *card() const { return m_card; }
    QWidget *hero() const { return m_hero; }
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
