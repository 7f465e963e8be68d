#pragma once

#include "ui/kit/overlay/CommonPopupMenu.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::panel {

// The domain picker at the end of the registration's e-mail row: "@domain" and an arrow; a
// press opens the list of allowed domains below it. It keeps no choice of its own: the caller
// hears the pick and hands the selection back.
class AuthEmailSuffixSelector final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthEmailSuffixSelector)

public:
    static constexpr int kMenuGap = 8;
    static constexpr int kMenuMinWidth = 180;
    static constexpr int kMenuMaxWidth = 360;
    static constexpr int kMenuMaxHeight = 360;

    explicit AuthEmailSuffixSelector(QWidget *parent = nullptr);

    // Items are rebuilt only when the list or the selection differs.
    void setSuffixes(const QStringList &suffixes, const std::optional<QString> &selected);
    QStringList suffixes() const { return m_suffixes; }
    std::optional<QString> selectedSuffix() const { return m_selected; }
    void setCompact(bool compact) { m_compact = compact; }
    void setMaxWidth(int width);
    const QList<kit::PopupMenuItemData> &menuItems() const { return m_items; }
    int itemBuilds() const { return m_builds; }
    // Opens the list, as a press does.
    void openMenu();

    QSize sizeHint() const override;

signals:
    void suffixSelected(const QString &suffix);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildItems();

    QStringList m_suffixes;
    std::optional<QString> m_selected;
    QList<kit::PopupMenuItemData> m_items;
    bool m_compact = false;
    int m_maxWidth = QWIDGETSIZE_MAX;
    int m_builds = 0;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::panel
