#pragma once

#include <QList>
#include <QString>

#include <optional>

class QScrollArea;
class QWidget;

namespace vantrel::ui::kit {

// A section of rows: a header (only when there are rows and a title; its
// top inset 8 instead of 24 for the first section of a page), then the rows
// with a hairline between every two. No rows give an empty list.
QList<QWidget *> generateSection(
    const QList<QWidget *> &items, const std::optional<QString> &title = std::nullopt, bool isFirst = false);

// A section as one block: a header (only when there are rows), then the
// rows on filled cards 2 apart, the block's outer corners rounded by 18 and
// the inner ones by 4.
QWidget *generateSectionV2(const QList<QWidget *> &items, const QString &title);

// A vertical scrolling list of the widgets with 16 below the last, with the
// client's scroll behaviour.
QScrollArea *generateListView(const QList<QWidget *> &items);

} // namespace vantrel::ui::kit
