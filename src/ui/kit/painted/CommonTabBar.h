#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QTimer;
class QVariantAnimation;

namespace vantrel::ui::kit {

class ThemeListener;

// How the segmented bar looks around its segments.
struct TabBarLook {
    QMargins insets;
    QColor thumbColor;
    // Invalid: the bar has no fill.
    QColor backgroundColor;
    // The bar's corners; the thumb uses its own radius on all four.
    double barRadius = 9;
    double thumbRadius = 8;
    // Label colours; invalid ones paint on-surface.
    QColor labelColor {};
    QColor selectedLabelColor {};
    // An icon before the selected label (in its colour), and the gap after it.
    QString selectedIcon {};
    double selectedIconSize = 14;
    double selectedIconGap = 6;
    // An icon before every label, by segment; an empty entry falls back to selectedIcon.
    QStringList segmentIcons {};
    // The chosen label's weight; the others are medium (500).
    int selectedWeight = 600;
};

// The sliding segmented control, by segment index. It never changes the
// selection on its own: it reports the index the user chose and follows
// setSelectedIndex from its owner, except while the user drags the thumb.
class SegmentedBar : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentedBar)

public:
    static constexpr double kContentRoom = 20;
    static constexpr double kMinRowHeight = 28;
    static constexpr double kSeparator = 1;
    static constexpr double kThumbOverhang = 1;
    static constexpr double kDragScale = 0.95;
    static constexpr double kPressedOpacity = 0.2;
    static constexpr double kCancelDistanceSquared = 2500;
    static constexpr int kLongPressMs = 500;
    static constexpr double kSpringStiffness = 503.551;

    SegmentedBar(
        const QStringList &labels, std::optional<int> selected, TabBarLook look, QWidget *parent = nullptr);
    ~SegmentedBar() override;

    int count() const { return static_cast<int>(m_labels.size()); }
    QStringList labels() const { return m_labels; }
    // New texts for the same segments, in order (a language switch); a list
    // of another length is refused.
    void setLabels(const QStringList &labels);
    std::optional<int> selectedIndex() const { return m_selected; }
    void setSelectedIndex(std::optional<int> index);
    // A new look for a new theme; the selection and the motion go on.
    void setLook(TabBarLook look);
    // Segments this tall rather than one line of their text, and labels of
    // this size rather than the bar's own; none restores the bar's.
    void setRowHeight(std::optional<double> height);
    void setLabelSize(std::optional<double> size);
    // An owner that animates the thumb's colour sets it frame by frame.
    void setThumbColor(QColor colour);
    QColor thumbColor() const { return m_look.thumbColor; }
    int selectedWeight() const { return m_look.selectedWeight; }
    // One label colour per segment; a missing or invalid entry paints
    // on-surface.
    void setLabelColors(QList<QColor> colours);
    std::optional<int> highlightedIndex() const { return m_highlighted; }
    std::optional<int> pressedIndex() const { return m_pressed; }
    bool thumbDragged() const { return m_startedOnSelected.value_or(false); }

    // Geometry in widget coordinates: a segment by index, and the thumb as
    // painted last (unscaled), empty when no thumb shows.
    QRectF segmentRect(int index) const;
    QRectF thumbRect() const { return m_thumbRect.value_or(QRectF()); }
    double thumbScale() const { return m_thumbScale; }
    // The segment under a point, as a press there would pick it.
    int indexAt(double x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Gesture { none, possible, drag, longPress };
    struct SegmentMotion {
        double contentScale = 1;
        double opacity = 1;
        double opacityTo = 1;
        // 0 paints the regular weight, 1 the bold one.
        double weight = 0;
        double weightTo = 0;
        bool scaled = false;
        QPointer<QVariantAnimation> scaleRun;
        QPointer<QVariantAnimation> opacityRun;
        QPointer<QVariantAnimation> weightRun;
    };

    QRectF rowRect() const;
    double segmentWidth() const;
    double rowHeight() const;
    QSizeF contentSize() const;
    int visualIndex(int index) const;

    void onDown(QPointF at);
    void onUpdate(QPointF at);
    void onEnd();
    void onCancel();
    void onTapUp(QPointF at);
    bool draggedTooFar(QPointF at) const;
    void setPressed(std::optional<int> index);
    void animateMember(int index, double SegmentMotion::*value, double SegmentMotion::*target,
        QPointer<QVariantAnimation> SegmentMotion::*run, double to, std::chrono::milliseconds duration);
    void moveHighlight(int index);
    void restartThumb();
    void playThumbScale(bool shrink);
    void report(int index);
    void syncSegments();

    QRectF targetThumbRect() const;
    QRectF boundedThumbRect(const QRectF &rect) const;
    QRectF currentThumbAt(double t);

    QStringList m_labels;
    TabBarLook m_look;
    std::optional<double> m_rowHeight;
    std::optional<double> m_labelSize;
    QList<QColor> m_labelColours;
    std::optional<int> m_selected;
    std::optional<int> m_highlighted;
    std::optional<int> m_pressed;
    std::optional<bool> m_startedOnSelected;

    // The thumb's movement: progress 0..1 on the spring, and the rectangles
    // it runs between. m_tweenFloor remaps progress after a retarget.
    double m_thumbProgress = 1;
    QPointer<QVariantAnimation> m_thumbRun;
    std::optional<std::pair<QRectF, QRectF>> m_tween;
    double m_tweenFloor = 0;
    std::optional<QRectF> m_thumbRect;

    double m_thumbScale = 1;
    QPointer<QVariantAnimation> m_scaleRun;

    std::vector<SegmentMotion> m_motion;
    QList<QAbstractButton *> m_segments;

    // The segment the arrow keys reached; Space and Enter choose it.
    std::optional<int> m_keyIndex;
    Gesture m_gesture = Gesture::none;
    QPointF m_downAt;
    QTimer *m_longPress;
    ThemeListener *m_listener;
};

// The segmented control over a list of values: one label per value, in
// order. `onChanged` hears the value the user chose; the owner passes the
// new selection back with setSelectedValue.
template <typename T> class CommonTabBar final : public SegmentedBar {
public:
    CommonTabBar(std::vector<std::pair<T, QString>> segments, std::optional<T> selectedValue,
        std::function<void(const T &)> onChanged, TabBarLook look, QWidget *parent = nullptr)
        : SegmentedBar(labelsOf(segments), indexOf(segments, selectedValue), std::move(look), parent)
        , m_values(std::move(segments))
        , m_onChanged(std::move(onChanged))
    {
        connect(this, &SegmentedBar::chosen, this, [this](int index) {
            if (m_onChanged) {
                m_onChanged(m_values[static_cast<std::size_t>(index)].first);
            }
        });
    }

    void setSelectedValue(const std::optional<T> &value) { setSelectedIndex(indexOf(m_values, value)); }

    std::optional<T> selectedValue() const
    {
        const auto index = selectedIndex();
        return index ? std::optional<T>(m_values[static_cast<std::size_t>(*index)].first) : std::nullopt;
    }

private:
    static QStringList labelsOf(const std::vector<std::pair<T, QString>> &segments)
    {
        QStringList labels;
        for (const auto &segment : segments) {
            labels.append(segment.second);
        }
        return labels;
    }

    static std::optional<int> indexOf(
        const std::vector<std::pair<T, QString>> &segments, const std::optional<T> &value)
    {
        if (!value) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (segments[i].first == *value) {
                return static_cast<int>(i);
            }
        }
        return std::nullopt;
    }

    std::vector<std::pair<T, QString>> m_values;
    std::function<void(const T &)> m_onChanged;
};

} // namespace vantrel::ui::kit
