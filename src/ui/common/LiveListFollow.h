#pragma once

#include "ui/kit/lists/ScrollToEndBox.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>

class QAbstractItemView;

namespace vantrel::ui::kit {
class FadeRotationScaleBox;
}

namespace vantrel::ui::common {

// Keeps a live list with its newest row on top there while new rows come,
// until the user scrolls; then rows that arrive above leave the rows in view
// where they are. Its floating button shows the block icon while following
// and the vertical-align-top icon while not, and tells the owner when it is
// pressed. The owner holds the switch and hands it over on every change.
class LiveListFollow final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveListFollow)

public:
    // `onCancel` is called when the user scrolls while following; `onToggle` when the button
    // is pressed.
    LiveListFollow(QAbstractItemView *view, std::function<void()> onCancel, std::function<void()> onToggle);

    // The button, for the page's floating slot; the page's frame owns it.
    kit::FadeRotationScaleBox *button() const { return m_box; }
    bool isFollowing() const { return m_following; }
    bool isScrolling() const { return m_end->isAnimating(); }

    // The switch as it is now, and whether the rows changed with it.
    void update(bool following, bool rowsChanged);

private:
    // Lets a following box reach its protected step.
    class EndBox final : public kit::ScrollToEnd {
    public:
        using ScrollToEnd::ScrollToEnd;
        void step(bool enable, bool changed) { update(enable, changed); }
    };

    void showButton();
    void beforeInsert(int first);
    void afterInsert();

    QPointer<QAbstractItemView> m_view;
    EndBox *m_end;
    kit::FadeRotationScaleBox *m_box;
    std::function<void()> m_onToggle;
    bool m_following = true;
    bool m_shownFollowing = false;
    bool m_buttonBuilt = false;
    // The top row in view and where it was, while rows are inserted above it.
    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;
};

} // namespace vantrel::ui::common
