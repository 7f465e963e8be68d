#pragma once

#include "colour/ColorScheme.h"
#include "runtime/builder/LandingProxy.h"
#include "ui/kit/TextStyle.h"

#include <QLabel>
#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {
class Button;
class CommonPopupBox;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::landing {

// A label in one of the theme's text roles and colour roles, following
// the theme; `elide` keeps it to one line cut with an ellipsis.
class RoleText final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoleText)

public:
    RoleText(const QString &text, kit::TextRole role, colour::Role colourRole, int weight = 0,
        QWidget *parent = nullptr);

    void setElide(bool elide);
    kit::TextStyle textStyle() const;
    QColor shownColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    kit::TextRole m_role;
    colour::Role m_colourRole;
    int m_weight;
    bool m_elide = false;
    kit::ThemeListener *m_listener = nullptr;
};

// One icon-font glyph centred in a square box, in a colour role at an
// opacity.
class CenteredIcon final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CenteredIcon)

public:
    CenteredIcon(const QString &name, colour::Role colourRole, double iconSize, double boxSize = 24,
        double opacity = 1, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    QColor shownColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    colour::Role m_colourRole;
    double m_iconSize;
    double m_boxSize;
    double m_opacity;
    kit::ThemeListener *m_listener;
};

// The note on how chaining runs, tinted in the primary colour.
class LandingTipsCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LandingTipsCard)

public:
    explicit LandingTipsCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::ThemeListener *m_listener;
};

// One stored landing proxy: its state, name and address, its menu and the
// button that makes it the active one or no longer active.
class LandingItemCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LandingItemCard)

public:
    enum class MenuAction { edit, remove };

    LandingItemCard(const runtime::LandingProxyItem &item, bool active, bool busy,
        std::function<void()> onToggle, std::function<void(MenuAction)> onMenu, QWidget *parent = nullptr);

    const QString &itemId() const { return m_id; }
    bool isActive() const { return m_active; }
    RoleText *title() const { return m_title; }
    RoleText *subtitle() const { return m_subtitle; }
    kit::Button *toggleButton() const { return m_toggle; }
    kit::CommonPopupBox *menu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    bool m_active;
    RoleText *m_title;
    RoleText *m_subtitle;
    kit::Button *m_toggle;
    kit::CommonPopupBox *m_menu;
    kit::ThemeListener *m_listener;
};

// "SOCKS5 · host:1080": the scheme in capitals, the host and the port.
QString landingSubtitle(const runtime::LandingProxyItem &item);

// The centred note of an empty store.
QWidget *buildLandingEmptyState();
// The centred note of a failed load with its text and a Retry button.
QWidget *buildLandingErrorState(const QString &error, std::function<void()> onRetry);

} // namespace vantrel::ui::landing
