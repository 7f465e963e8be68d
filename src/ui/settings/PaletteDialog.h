#pragma once

#include <QColor>
#include <QWidget>

namespace vantrel::ui::kit {
class Button;
class ColorHolder;
class CommonDialog;
class Palette;
class PrimaryColorBox;
} // namespace vantrel::ui::kit

class QVBoxLayout;

namespace vantrel::ui::settings {

// Picks a colour on the wheel and previews the scheme it grows; Confirm
// closes with the colour as a 32-bit ARGB number, Cancel with nothing.
class PaletteDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteDialog)

public:
    static constexpr int kPaletteSide = 250;

    explicit PaletteDialog(QColor start, QWidget *parent = nullptr);

    kit::ColorHolder &colour() const { return *m_colour; }
    kit::Palette *palette() const { return m_palette; }
    kit::Button *previewButton() const { return m_preview; }
    kit::Button *confirmButton() const { return m_confirm; }
    kit::Button *cancelButton() const { return m_cancel; }
    kit::CommonDialog *dialog() const { return m_dialog; }

private:
    void showPreview(QColor colour);

    kit::ColorHolder *m_colour;
    kit::Palette *m_palette;
    QVBoxLayout *m_previewSlot = nullptr;
    kit::PrimaryColorBox *m_previewBox = nullptr;
    kit::Button *m_preview = nullptr;
    kit::Button *m_confirm;
    kit::Button *m_cancel;
    kit::CommonDialog *m_dialog;
};

} // namespace vantrel::ui::settings
