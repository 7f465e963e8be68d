#pragma once

#include "ui/kit/TextStyle.h"

#include <QList>
#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {

class IconGlyph;
class ThemeListener;
class TooltipText;

// A card's heading: a label and an optional icon name.
struct Info {
    QString label;
    QString iconName;

    bool operator==(const Info &) const = default;
};

// One line heading a card: icon and label on the left (the label cut with
// an ellipsis, its full text on long press), actions on the right.
class InfoHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InfoHeader)

public:
    explicit InfoHeader(Info info, QList<QWidget *> actions = {},
        std::optional<QMarginsF> padding = std::nullopt, QWidget *parent = nullptr);

    // The label follows a language switch through this.
    void setLabel(const QString &label);
    TooltipText *label() const { return m_label; }
    IconGlyph *icon() const { return m_icon; }
    // The insets in use: the given padding (or 16 adaptive pixels), less
    // 8 adaptive pixels above and below when there are actions.
    QMarginsF insets() const;

private:
    void applyTheme();

    std::optional<QMarginsF> m_padding;
    bool m_hasActions;
    IconGlyph *m_icon = nullptr;
    TooltipText *m_label;
    std::optional<TextStyle> m_labelStyle;
    QWidget *m_actions = nullptr;
    ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::kit
