#pragma once

#include "ui/kit/controls/ButtonBase.h"

namespace vantrel::ui::kit {

// The labelled button: text, filled, tonal or outlined, with an optional
// leading icon.
class Button final : public ButtonBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Button)

public:
    Button(ButtonKind kind, const QString &text, QWidget *parent = nullptr);

    ButtonKind kind() const { return m_kind; }
    ButtonStyle style() const override;

private:
    ButtonKind m_kind;
};

} // namespace vantrel::ui::kit
