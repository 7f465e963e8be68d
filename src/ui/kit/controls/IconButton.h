#pragma once

#include "ui/kit/controls/ButtonBase.h"

namespace vantrel::ui::kit {

// A button that is only an icon. Made checkable it toggles, and its
// selected look follows its kind.
class IconButton final : public ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconButton)

public:
    // The accessible name stands in for the label the icon does not show.
    IconButton(IconButtonKind kind, const QString &iconName, const QString &accessibleName,
        QWidget *parent = nullptr);

    IconButtonKind kind() const { return m_kind; }
    ButtonStyle style() const override;

protected:
    bool showsLabel() const override { return false; }

private:
    IconButtonKind m_kind;
};

} // namespace vantrel::ui::kit
