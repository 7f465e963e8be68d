#include "ui/panel/auth/AuthEmailSuffixSelector.h"

#include "async/UncaughtError.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/CommonPopupMenu.h"
#include "ui/panel/common/PanelBottomSheetRoute.h"
#include "ui/panel/common/PanelModalSheetSurface.h"

#include <QApplication>
#include <QPainter>

namespace vantrel::ui::panel {

AuthEmailSuffixSelector::AuthEmailSuffixSelector(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("authEmailSuffixSelector"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_listener = new kit::ThemeListener(this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
    setEnabled(false);
    rebuildItems();
}

void AuthEmailSuffixSelector::setSuffixes(const QStringList &suffixes, const std::optional<QString> &selected)
{
    if (suffixes == m_suffixes && selected == m_selected) {
        return;
    }
    m_suffixes = suffixes;
    m_selected = selected;
    setEnabled(!m_suffixes.isEmpty());
    setAccessibleName(QStringLiteral("@") + m_selected.value_or(QString()));
    rebuildItems();
    updateGeometry();
    update();
}

void AuthEmailSuffixSelector::setMaxWidth(int width)
{
    m_maxWidth = width;
    setMaximumWidth(width);
}

void AuthEmailSuffixSelector::rebuildItems()
{
    ++m_builds;
    m_items.clear();
    for (const QString &suffix : m_suffixes) {
        QPointer<AuthEmailSuffixSelector> self(this);
        m_items.append(kit::PopupMenuItemData(
            QStringLiteral("@") + suffix,
            [self, suffix] {
                if (self != nullptr) {
                    emit self->suffixSelected(suffix);
                }
            },
            m_selected == suffix ? QStringLiteral("check") : QString()));
    }
}

void AuthEmailSuffixSelector::openMenu()
{
    if (m_suffixes.isEmpty()) {
        return;
    }
    // The keyboard leaves the field first, so the list is not hidden under an input panel.
    if (QWidget *focused = QApplication::focusWidget(); focused != nullptr && m_compact) {
        focused->clearFocus();
    }
    kit::Navigator *navigator = kit::Navigator::forPresenter(this, "AuthEmailSuffixSelector");
    if (navigator == nullptr) {
        return;
    }
    if (m_compact) {
        // Narrow windows pick from a sheet along the bottom edge, the list scrolling past 55 %.
        auto *list = new kit::CommonPopupMenu(m_items);
        list->setObjectName(QStringLiteral("authEmailSuffixSheetList"));
        auto *sheet = new PanelModalSheetSurface(
            list, PanelModalSheetSurface::Options {0.55, false, QMargins(8, 16, 8, 16), std::nullopt});
        sheet->setObjectName(QStringLiteral("authEmailSuffixSheet"));
        // The list closes the sheet's route itself when an entry is chosen.
        async::detach(navigator->pushRoute(std::make_unique<PanelBottomSheetRoute>(sheet)));
        return;
    }
    auto *menu = new kit::CommonPopupMenu(m_items);
    menu->setObjectName(QStringLiteral("authEmailSuffixMenu"));
    const QSize hint = menu->sizeHint();
    menu->setFixedSize(
        std::clamp(hint.width(), kMenuMinWidth, kMenuMaxWidth), std::min(hint.height(), kMenuMaxHeight));
    auto *anchor = new kit::PopupAnchor(this);
    // The route places the content's top-right corner at the anchor.
    anchor->setPoint(QPointF(mapTo(navigator, QPoint(width(), height() + kMenuGap))));
    async::detach(navigator->pushRoute(std::make_unique<kit::CommonPopupRoute>(menu, anchor)));
}

QSize AuthEmailSuffixSelector::sizeHint() const
{
    const kit::Theme &theme = m_listener->theme();
    const kit::TextStyle style = theme.text.bodyMedium().toBold();
    const QString label = QStringLiteral("@") + m_selected.value_or(QString());
    const int width = static_cast<int>(QFontMetricsF(style.font()).horizontalAdvance(label)) + 4 + 20 + 12;
    return {std::min(width, m_maxWidth), 40};
}

void AuthEmailSuffixSelector::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = theme.color(colour::Role::onSurface);
    if (!isEnabled()) {
        colour = kit::withOpacity(colour, 0.38);
    }
    const kit::TextStyle style = theme.text.bodyMedium().toBold();
    const QRectF box = rect().adjusted(4, 0, -4, 0);
    kit::paintTextLine(painter, box.adjusted(0, 0, -24, 0), style,
        QStringLiteral("@") + m_selected.value_or(QString()), colour);
    kit::paintIcon(painter, QRectF(box.right() - 20, box.center().y() - 10, 20, 20),
        QStringLiteral("arrow_drop_down"), colour);
    if (hasFocus()) {
        kit::paintFocusRing(painter, rect(), 8, theme.color(colour::Role::primary));
    }
}

} // namespace vantrel::ui::panel
