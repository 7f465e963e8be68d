#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class QVBoxLayout;

namespace vantrel::panel {
struct AppConfig;
}

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::panel {

class PanelIcon;
using AccountIcon = PanelIcon;
class PanelLabel;

// A titled group of account rows: a rounded box on the low surface container with a faint
// outline, its header, then the rows in the order given.
class AccountMenuSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountMenuSection)

public:
    static constexpr double kRadius = 20;

    AccountMenuSection(
        const QString &icon, const QString &title, QList<QWidget *> entries, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    QList<QWidget *> entries() const { return m_entries; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PanelLabel *m_title;
    QList<QWidget *> m_entries;
    kit::ThemeListener *m_listener;
};

// One row of a section: icon, title and a chevron, on a tinted rounded surface whose colour
// eases over 200 ms; Enter, Space or a press runs the action. The 8 below each row belong to it.
class AccountMenuItem final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountMenuItem)

public:
    static constexpr int kRowHeight = 48;
    static constexpr int kGapBelow = 8;

    AccountMenuItem(
        const QString &icon, const QString &title, std::function<void()> onTap, QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }
    void setTitle(const QString &title);
    // The wrapper's fill as painted now.
    QColor surfaceColour() const { return m_shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void retarget();

    QString m_icon;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
    QColor m_shown;
    QVariantAnimation *m_fade;
    kit::ThemeListener *m_listener;
};

// The entries of the account page's menu, in the order shown.
enum class AccountEntry {
    orderHistory,
    trafficDetails,
    myTickets,
    onlineSupport,
    officialWebsite,
    joinGroup,
    inviteManagement,
    giftCardExchange,
    changePassword,
    networkDiagnostics,
    toolsSettings,
};

// Which entries the menu shows for the configuration in use, the configuration in use or
// cached (either may be null), and the sign-in state.
QList<AccountEntry> visibleAccountEntries(const vantrel::panel::AppConfig *current,
    const vantrel::panel::AppConfig *currentOrCached, bool signedIn);

} // namespace vantrel::ui::panel
