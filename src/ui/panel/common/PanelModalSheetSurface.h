#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

namespace vantrel::ui::panel {

// The surface of the panel's bottom sheets (purchase, payment, payment QR, gift card): the two
// top corners rounded, the bottom square, the content inset by the padding, and never taller
// than a share of the window.
class PanelModalSheetSurface final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelModalSheetSurface)

public:
    static constexpr double kTopRadius = 24;

    struct Options {
        double maxHeightFactor = 0.9;
        // Rise above an on-screen keyboard; desktops have none, so this lifts by 0 there.
        bool liftWithKeyboard = false;
        QMargins padding {24, 24, 24, 24};
        // None: the theme's surface colour.
        std::optional<QColor> surfaceColor;
    };

    explicit PanelModalSheetSurface(QWidget *child, Options options, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    const Options &options() const { return m_options; }
    // The tallest the sheet may be in a window of this height.
    int maxHeight(int windowHeight) const;
    // How far the sheet stands above the window's bottom edge.
    int bottomLift() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
    Options m_options;
};

} // namespace vantrel::ui::panel
