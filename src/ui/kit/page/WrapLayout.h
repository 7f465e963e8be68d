#pragma once

#include <QLayout>
#include <QList>

namespace vantrel::ui::kit {

// How the items of a wrapping layout share each line's width.
enum class WrapAlignment {
    // From the start of the line.
    start,
    // While all fit on one line, spread to both ends (the first at the
    // start, the last at the end); once they wrap, each line centred.
    spreadOrCentre,
};

// Lays items out left to right and wraps them onto new lines, with one gap
// between items and between lines (the keyword chips of a page) unless the
// lines are given a gap of their own.
class WrapLayout final : public QLayout {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrapLayout)

public:
    explicit WrapLayout(QWidget *parent = nullptr, int gap = 8);
    ~WrapLayout() override;

    void setLineGap(int gap);
    void setLineAlignment(WrapAlignment alignment);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_gap;
    int m_lineGap;
    WrapAlignment m_alignment = WrapAlignment::start;
};

} // namespace vantrel::ui::kit
