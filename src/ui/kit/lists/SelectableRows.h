#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel::ui::kit {

class CommonCard;
class CommonCheckBox;
class ThemeListener;

// A text line of a row, painted in one style; rows of the editors show
// data this way (plain text, never markup).
class RowText final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowText)

public:
    enum class Kind { title, subtitle };

    explicit RowText(const QString &text, Kind kind = Kind::title, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Kind m_kind;
    ThemeListener *m_listener = nullptr;
};

// A row of a selectable list (override scripts, added rules): a filled
// card of radius 18 with the title and a round check box. A press ticks
// the row while the list is in selection mode and opens it otherwise.
class CommonSelectedListItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonSelectedListItem)

public:
    CommonSelectedListItem(const QString &title, bool isSelected, bool isEditing,
        std::function<void()> onSelected, std::function<void()> onPressed, QWidget *parent = nullptr);

    CommonCard *card() const { return m_card; }
    CommonCheckBox *checkBox() const { return m_check; }

private:
    CommonCard *m_card;
    CommonCheckBox *m_check;
};

// What a row of a list editor shows.
struct InputListItemProps {
    // The copy drawn under the pointer while a row is dragged.
    bool isDecorator = false;
    bool isFirst = false;
    bool isLast = false;
    QString title;
    QString subtitle;
    QWidget *trailing = nullptr;
    bool isSelected = false;
    std::function<void()> onPressed;
};

// A row of a list editor: rows stack into one block whose first row is
// rounded (24, continuous corners) at the top and whose last is rounded at
// the bottom, with an inset hairline between rows.
class CommonInputListItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonInputListItem)

public:
    static constexpr double kEndRadius = 24;

    explicit CommonInputListItem(InputListItemProps props, QWidget *parent = nullptr);

    CommonCard *card() const { return m_card; }
    // The divider under the row, or null for the last row and the copy.
    QWidget *divider() const { return m_divider; }
    bool isFirst() const { return m_props.isFirst; }
    bool isLast() const { return m_props.isLast; }
    double topRadius() const;
    double bottomRadius() const;

private:
    InputListItemProps m_props;
    CommonCard *m_card;
    QWidget *m_divider = nullptr;
};

// The editor row with a check box at the end: a press ticks it while the
// list is in selection mode and edits the entry otherwise; the drag copy
// does nothing.
struct SelectedInputListItemProps {
    bool isSelected = false;
    bool isEditing = false;
    QString title;
    QString subtitle;
    std::function<void()> onSelected;
    std::function<void()> onPressed;
    bool isFirst = false;
    bool isLast = false;
    bool isDecorator = false;
};

CommonInputListItem *makeSelectedInputListItem(SelectedInputListItemProps props, QWidget *parent = nullptr);

} // namespace vantrel::ui::kit
