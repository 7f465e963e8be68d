#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace vantrel::ui::kit {

class ThemeListener;

// The check-mark disc that selected cards and swatches lay over
// themselves. A theme change moves its colour over 200 ms.
class SelectIcon final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectIcon)

public:
    explicit SelectIcon(QWidget *parent = nullptr);

    QColor fill() const { return m_fill; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor target() const;

    QColor m_fill;
    QColor m_check;
    QPointer<QVariantAnimation> m_animation;
    ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::kit
