#include "ui/kit/overlay/AdaptiveSheetScaffold.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/OverlayStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel::ui::kit {

QList<int> genActionGaps(qsizetype count, int space)
{
    QList<int> gaps;
    for (qsizetype i = 0; i + 1 < count; ++i) {
        gaps.append(space);
    }
    gaps.append(8);
    return gaps;
}

AdaptiveSheetScaffold::AdaptiveSheetScaffold(
    SheetType type, QWidget *body, const QString &title, QList<QWidget *> actions, QWidget *parent)
    : QWidget(parent)
    , m_type(type)
    , m_body(body)
    , m_title(new QLabel(title))
    , m_hasActions(!actions.isEmpty())
{
    const bool bottom = type == SheetType::bottomSheet;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (bottom) {
        // Room for the drag handle, which is painted.
        column->addSpacing(16 + 4);
    }

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sheetBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(bottom ? 8 : 4, 0, bottom ? 8 : 0, 0);
    row->setSpacing(0);

    const bool automaticLeading = !(bottom || (type == SheetType::sideSheet && actions.isEmpty()));
    if (automaticLeading) {
        auto *back = new IconButton(IconButtonKind::standard, QStringLiteral("arrow_back"), QString(), bar);
        i18n::bindText(
            back, [](const i18n::AppLocalizations &l) { return l.back(); },
            [button = back](const QString &text) { button->setAccessibleName(text); });
        connect(back, &QAbstractButton::clicked, this, [this] {
            if (Navigator *navigator = Navigator::of(this)) {
                navigator->maybePop();
            }
        });
        m_leading = back;
        row->addWidget(back);
        row->addSpacing(4);
    } else if (!bottom) {
        row->addSpacing(12);
    }
    m_title->setTextFormat(Qt::PlainText);
    m_title->setParent(bar);
    row->addWidget(m_title, 1);

    if (type == SheetType::sideSheet && actions.isEmpty()) {
        auto *close = new IconButton(IconButtonKind::standard, QStringLiteral("close"), QString(), bar);
        i18n::bindText(
            close, [](const i18n::AppLocalizations &l) { return l.close(); },
            [close](const QString &text) { close->setAccessibleName(text); });
        connect(close, &QAbstractButton::clicked, this, [this] {
            if (Navigator *navigator = Navigator::of(this)) {
                navigator->maybePop();
            }
        });
        m_close = close;
        actions.append(close);
    }
    const QList<int> gaps = genActionGaps(actions.size());
    for (qsizetype i = 0; i < actions.size(); ++i) {
        actions[i]->setParent(bar);
        row->addWidget(actions[i]);
        row->addSpacing(gaps[i]);
    }
    column->addWidget(bar);
    body->setParent(this);
    column->addWidget(body, bottom ? 0 : 1);

    m_title->setAlignment(isTitleCentred() ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    new ThemeListener(this, [this] { applyTheme(); });
}

bool AdaptiveSheetScaffold::isTitleCentred() const
{
    return m_type == SheetType::bottomSheet && !m_hasActions;
}

void AdaptiveSheetScaffold::applyTheme()
{
    const Theme &theme = themeOf(this);
    const SheetStyle style = sheetStyle(theme);
    m_title->setFont(style.title.font());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, style.titleColor);
    m_title->setPalette(palette);
    if (auto *bar = findChild<QWidget *>(QStringLiteral("sheetBar"))) {
        bar->setFixedHeight(
            static_cast<int>(m_type == SheetType::bottomSheet ? theme.ap(56) : style.barHeight));
    }
    update();
}

void AdaptiveSheetScaffold::paintEvent(QPaintEvent *)
{
    const Theme &theme = themeOf(this);
    const SheetStyle style = sheetStyle(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_type != SheetType::bottomSheet) {
        // Pages and side sheets stand on the surface; a bottom sheet shows
        // its own sheet colour through.
        painter.fillRect(rect(), style.background);
        return;
    }
    const QRectF handle((width() - style.dragHandleSize.width()) / 2, style.dragHandleTop,
        style.dragHandleSize.width(), style.dragHandleSize.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.dragHandle);
    painter.drawRoundedRect(handle, 2, 2);
}

} // namespace vantrel::ui::kit
