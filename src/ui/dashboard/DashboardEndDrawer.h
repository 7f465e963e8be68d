#pragma once

#include "i18n/LocalizedText.h"
#include "ui/dashboard/DashboardContext.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;

namespace vantrel::ui::kit {
class IconButton;
class Switch;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::dashboard {

enum class FeatureCardType { toggle, info, management };

// One card of the options grid: an icon badge and a title above, a status
// pill, a line of text or a switch below. Cards with an action highlight on
// hover and focus; a toggle card without one highlights while its switch is
// hovered.
class FeatureCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeatureCard)

public:
    FeatureCard(FeatureCardType type, QString icon, QString title, std::function<void()> onTap = {},
        bool withSwitch = false, QWidget *parent = nullptr);

    FeatureCardType type() const { return m_type; }
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString summary() const { return m_summary; }
    void setSummary(const QString &summary);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    bool isInteractive() const;
    bool isHighlighted() const { return m_hovered || m_focused; }
    // The switch of a toggle card, or null.
    kit::Switch *toggle() const { return m_switch; }
    // What the pill or text line shows now.
    QString shownSummary() const;
    void setCardHeight(double height);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovered(bool hovered);
    void setFocused(bool focused);
    double bottomRowHeight() const;

    FeatureCardType m_type;
    QString m_icon;
    QString m_title;
    QString m_summary;
    std::function<void()> m_onTap;
    kit::Switch *m_switch = nullptr;
    QWidget *m_switchBox = nullptr;
    bool m_active = false;
    bool m_loading = false;
    bool m_hovered = false;
    bool m_focused = false;
    bool m_pressed = false;
    double m_height = 156;
    kit::ThemeListener *m_listener;
};

// The "Options" panel of the dashboard: TUN, system proxy, the local address,
// bypass mode, and the added rules, override scripts and landing proxy
// managers, as a grid of cards.
class DashboardEndDrawer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardEndDrawer)

public:
    explicit DashboardEndDrawer(std::shared_ptr<DashboardContext> context, QWidget *parent = nullptr);

    QList<FeatureCard *> cards() const { return m_cards; }
    FeatureCard *card(const QString &objectName) const;
    int columns() const { return m_columns; }
    kit::IconButton *closeButton() const { return m_close; }

    void openTunSheet();
    void openSystemProxySheet();
    QCoro::Task<void> setBypass(bool on);
    void openAddedRules();
    void openScripts();
    QCoro::Task<void> openLandingProxies();
    // Reads the landing-proxy store again into its card.
    void loadLandingStore(bool force);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildCards();
    void layOutGrid();
    void openRowsSheet(i18n::TextOf title, const QList<RowBuilder> &rows);

    std::shared_ptr<DashboardContext> m_context;
    kit::IconButton *m_close;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    QList<FeatureCard *> m_cards;
    FeatureCard *m_landing = nullptr;
    int m_columns = 0;
    double m_cardHeight = 0;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::dashboard
