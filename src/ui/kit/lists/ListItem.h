#pragma once

#include "ui/kit/lists/ListItemDelegates.h"
#include "ui/kit/lists/ListItemStyle.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {

class OpenContainer;
class Radio;
class StateLayer;
class Switch;
class ThemeListener;

enum class TileTitleAlignment { center, top };

// What a settings row shows and does. The row takes the widgets given here
// as its children.
struct ListItemProps {
    QString title;
    QString subtitle;
    // A second line of another look than the tile's (a value to read rather
    // than a hint): its type-scale role and its colour role.
    std::optional<TextRole> subtitleRole;
    std::optional<colour::Role> subtitleColour;
    // A leading widget, or an icon name drawn in the leading slot.
    QWidget *leading = nullptr;
    QString leadingIcon;
    QFont::Weight leadingIconWeight = QFont::Normal;
    QWidget *trailing = nullptr;
    // 16 left and right unless given (a switch row: 16 and 8).
    std::optional<QMarginsF> padding;
    TileTitleAlignment titleAlignment = TileTitleAlignment::center;
    bool dense = false;
    std::optional<double> horizontalTitleGap;
    ListItemDelegate delegate = Delegate {};
    // The tap of a plain row.
    std::function<void()> onTap;
};

// The painted tile of a row: leading, one or two lines of text, trailing.
// The whole tile presses like a button.
class ListItemTile final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListItemTile)

public:
    explicit ListItemTile(const ListItemProps &props, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    QString subtitle() const { return m_subtitle; }
    void setLeading(QWidget *leading);
    QFont::Weight leadingIconWeight() const { return m_leadingIconWeight; }
    void setTrailing(QWidget *trailing);
    QWidget *leading() const { return m_leading; }
    QWidget *trailing() const { return m_trailing; }
    void setPadding(std::optional<QMarginsF> padding);

    ListItemStyle style() const;
    const StateLayer &stateLayer() const { return *m_layer; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    QMarginsF padding() const;
    QRectF textRect() const;
    void placeParts();

    QString m_subtitle;
    QString m_leadingIcon;
    QFont::Weight m_leadingIconWeight;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
    std::optional<QMarginsF> m_padding;
    TileTitleAlignment m_alignment;
    bool m_dense;
    std::optional<double> m_titleGap;
    std::optional<TextRole> m_subtitleRole;
    std::optional<colour::Role> m_subtitleColour;
    ThemeListener *m_listener = nullptr;
    StateLayer *m_layer;
};

// A row of a settings list. Its delegate decides what a tap does: run the
// row's action, flip a switch, pick a radio option, open a sub-page, pick
// from an options dialog or edit a text in an input dialog.
class ListItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListItem)

public:
    explicit ListItem(ListItemProps props, QWidget *parent = nullptr);

    // Texts follow a language switch through these; setText lets
    // i18n::bindText bind the title.
    void setText(const QString &title);
    void setTitle(const QString &title) { setText(title); }
    QString title() const;
    void setSubtitle(const QString &subtitle);

    // The owner's new delegate after a change (a new switch value, a new
    // current option). It must be of the same kind as the first one.
    void setDelegate(ListItemDelegate delegate);
    const ListItemDelegate &delegate() const { return m_delegate; }

    ListItemTile *tile() const { return m_tile; }
    Switch *switchControl() const { return m_switch; }
    Radio *radio() const { return m_radio; }
    OpenContainer *container() const { return m_container; }

    // What a tap does, as if the row were tapped.
    void tap();

private:
    QCoro::Task<void> openPage(OpenDelegate delegate);
    QCoro::Task<void> showOptions(OptionsDelegate delegate);
    QCoro::Task<void> showInput(InputDelegate delegate);

    ListItemDelegate m_delegate;
    std::function<void()> m_onTap;
    ListItemTile *m_tile;
    Switch *m_switch = nullptr;
    Radio *m_radio = nullptr;
    OpenContainer *m_container = nullptr;
};

// The width up to which the window counts as mobile.
inline constexpr int kMobileViewMaxWidth = 600;
// Whether the window holding the widget is in the mobile view.
bool isMobileView(const QWidget *widget);

} // namespace vantrel::ui::kit
