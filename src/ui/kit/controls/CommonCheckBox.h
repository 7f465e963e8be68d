#pragma once

#include "ui/kit/controls/SelectionControl.h"

#include <optional>

namespace vantrel::ui::kit {

// The round check box of the list editors. Its value may be absent (a mixed
// selection), shown as a dash; a press reports the next value through
// valueChanged and shows it.
class CommonCheckBox final : public SelectionControl {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonCheckBox)

public:
    explicit CommonCheckBox(const QString &accessibleName, QWidget *parent = nullptr);

    std::optional<bool> value() const { return m_value; }
    void setValue(std::optional<bool> value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void valueChanged(bool value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    std::optional<bool> m_value = false;
};

} // namespace vantrel::ui::kit
