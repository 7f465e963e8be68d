#pragma once

#include "ui/kit/controls/ButtonBase.h"

namespace vantrel::ui::kit {

// A chip that is on or off: selected it fills and shows a check mark in
// place of its icon.
class FilterChip final : public ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterChip)

public:
    explicit FilterChip(const QString &text, QWidget *parent = nullptr);

    ButtonStyle style() const override;

protected:
    QString shownIcon() const override;
};

} // namespace vantrel::ui::kit
