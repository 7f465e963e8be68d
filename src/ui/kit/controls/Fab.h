#pragma once

#include "ui/kit/controls/ButtonBase.h"

namespace vantrel::ui::kit {

// The floating action button: an icon on a raised square container.
class Fab final : public ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Fab)

public:
    Fab(const QString &iconName, const QString &accessibleName, FabSize size = FabSize::regular,
        QWidget *parent = nullptr);

    ButtonStyle style() const override;

protected:
    bool showsLabel() const override { return false; }

private:
    FabSize m_size;
};

// The extended floating action button: icon and label.
class ExtendedFab final : public ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExtendedFab)

public:
    ExtendedFab(const QString &iconName, const QString &text, QWidget *parent = nullptr);

    ButtonStyle style() const override;
};

} // namespace vantrel::ui::kit
