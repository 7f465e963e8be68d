#pragma once

#include "ui/kit/overlay/OverlayRoute.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::panel {

// One domain of the picker's list, and whether it is the chosen one.
struct SuffixMenuItem {
    QString suffix;
    bool selected = false;

    bool operator==(const SuffixMenuItem &) const = default;
};

// One row of the picker's list: "@domain" taking the free width; the chosen row carries a
// check mark after the text, and in the compact sheet it is also filled as selected.
class AuthEmailSuffixRow final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthEmailSuffixRow)

public:
    static constexpr int kHeight = 48;

    AuthEmailSuffixRow(SuffixMenuItem item, bool compact, QWidget *parent = nullptr);
    const SuffixMenuItem &item() const { return m_item; }
    // The check mark's box, empty on a row that is not the chosen one.
    QRectF checkBox() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SuffixMenuItem m_item;
    bool m_compact;
    bool m_hovered = false;
    kit::ThemeListener *m_listener;
};

// The desktop menu's route: it opens below its label, easing out over 120 ms, and closes easing
// in over 90 ms.
class AuthEmailSuffixMenuRoute final : public kit::OverlayRoute {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthEmailSuffixMenuRoute)

public:
    static constexpr kit::motion::Duration kOpen {120};
    static constexpr kit::motion::Duration kClose {90};

    AuthEmailSuffixMenuRoute(QWidget *content, QWidget *label);

    QRect placeContent(const QRect &area) const override;
    void paintContent(QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const override;
    // The share of the menu shown at progress t, by the curve of the way it is going.
    double shownAt(double t) const;

private:
    QPointer<QWidget> m_label;
};

// The domain picker at the end of the registration's e-mail row: "@domain" and an arrow; a
// press opens the list of allowed domains below it, or on a compact layout a sheet from the
// bottom. It keeps no choice of its own: the caller hears the pick and hands the selection back.
class AuthEmailSuffixSelector final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthEmailSuffixSelector)

public:
    static constexpr int kMenuGap = 8;
    static constexpr int kMenuMinWidth = 180;
    static constexpr int kMenuMaxWidth = 360;
    static constexpr int kMenuMaxHeight = 360;
    static constexpr int kMenuRadius = 12;
    static constexpr double kSheetListShare = 0.55;

    explicit AuthEmailSuffixSelector(QWidget *parent = nullptr);

    // Items are rebuilt only when the list or the selection differs.
    void setSuffixes(const QStringList &suffixes, const std::optional<QString> &selected);
    QStringList suffixes() const { return m_suffixes; }
    std::optional<QString> selectedSuffix() const { return m_selected; }
    void setCompact(bool compact) { m_compact = compact; }
    bool compact() const { return m_compact; }
    void setMaxWidth(int width);
    // Keeps the picker at most this share of the row's width as the row is laid out.
    void followRowWidth(QWidget *row, double share);
    const QList<SuffixMenuItem> &menuItems() const { return m_items; }
    int itemBuilds() const { return m_builds; }
    // Opens the list, as a press does.
    void openMenu();

    QSize sizeHint() const override;

signals:
    void suffixSelected(const QString &suffix);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildItems();
    QWidget *buildList(bool compact);

    QStringList m_suffixes;
    std::optional<QString> m_selected;
    QList<SuffixMenuItem> m_items;
    bool m_compact = false;
    int m_maxWidth = QWIDGETSIZE_MAX;
    int m_builds = 0;
    QPointer<QWidget> m_row;
    double m_rowShare = 1;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::panel
