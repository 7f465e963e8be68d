#include "ui/kit/lists/Sections.h"

#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Divider.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ListHeader.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/lists/Superellipse.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::kit {

namespace {

constexpr double kBlockRadius = 18;
constexpr double kInnerRadius = 4;
constexpr int kCardGap = 2;

} // namespace

QList<QWidget *> generateSection(
    const QList<QWidget *> &items, const std::optional<QString> &title, bool isFirst)
{
    QList<QWidget *> section;
    if (items.isEmpty()) {
        return section;
    }
    if (title) {
        QMarginsF padding = listHeaderPadding(fallbackTheme());
        if (isFirst) {
            padding.setTop(8);
        }
        section.append(new ListHeader(*title, padding));
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) {
            section.append(new Divider);
        }
        section.append(items[i]);
    }
    return section;
}

QWidget *generateSectionV2(const QList<QWidget *> &items, const QString &title)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!items.isEmpty()) {
        layout->addWidget(new ListHeader(title));
    }
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("sectionBlock"));
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(kCardGap);
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto *card = new CommonCard(model::CommonCardType::filled, items[i]);
        card->setRadius(0);
        const double top = i == 0 ? kBlockRadius : kInnerRadius;
        const double bottom = i == items.size() - 1 ? kBlockRadius : kInnerRadius;
        card->setShape([top, bottom](const QRectF &box) { return roundedEnds(box, top, bottom); });
        blockLayout->addWidget(card);
    }
    layout->addWidget(block);
    return column;
}

QScrollArea *generateListView(const QList<QWidget *> &items)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    for (QWidget *item : items) {
        layout->addWidget(item);
    }
    layout->addStretch(1);
    area->setWidget(content);
    // The page behind shows through; the rows paint their own backgrounds.
    // (Taking the widget turns its fill on, so this comes after.)
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    applyBaseScrollBehavior(area);
    return area;
}

} // namespace vantrel::ui::kit
