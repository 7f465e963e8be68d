#pragma once

#include <QString>
#include <QWidget>

namespace vantrel::ui::kit {

class ThemeAwareSvg;
class ThemeListener;

// The seven empty-state drawings.
enum class EmptyIllustration { log, proxy, data, profile, script, rule, connection };

// The asset path of a drawing.
QString emptyIllustrationPath(EmptyIllustration illustration);

// A drawing in a tinted rounded frame (corner 24, primary at 7 % over the
// low container, 14 % in a dark theme, with a primary hairline).
class EmptyIllustrationFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyIllustrationFrame)

public:
    explicit EmptyIllustrationFrame(const QString &path, QWidget *parent = nullptr);

    ThemeAwareSvg *drawing() const { return m_drawing; }
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeAwareSvg *m_drawing;
    ThemeListener *m_listener = nullptr;
};

// What an empty list shows: a theme-tinted drawing and a short label,
// centred across and a little above the middle (37.5 % of the free height
// above, 62.5 % below).
class NullStatus final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NullStatus)

public:
    NullStatus(const QString &label, EmptyIllustration illustration, QWidget *parent = nullptr);
    // A drawing from any path (a screen's own, or one that may be missing).
    NullStatus(const QString &label, const QString &illustrationPath, QWidget *parent = nullptr);

    // The label follows a language switch through this.
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    EmptyIllustrationFrame *frame() const { return m_frame; }
    // Where the label is drawn.
    QRectF labelRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    double labelHeight() const;

    QString m_label;
    EmptyIllustrationFrame *m_frame;
    ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::kit
