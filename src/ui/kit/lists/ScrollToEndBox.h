#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;
class QVariantAnimation;

namespace vantrel::ui::kit {

// Keeps a live list (logs, requests) at its end while new items arrive.
// The end is the largest scroll offset, or the smallest for a list laid
// out in reverse (newest at the top). A scroll the user makes (wheel, drag,
// the scroll bar, scrolling keys) calls onCancelToEnd, except while the box
// itself is catching up after being switched on. Give the area its scroll
// behaviour before the box, so the box hears drags of the content.
class ScrollToEnd : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrollToEnd)

public:
    static constexpr int kDurationMs = 200;

    ScrollToEnd(QAbstractScrollArea *view, std::function<void()> onCancelToEnd, bool reversed = false);

    bool isEnabled() const { return m_enable; }
    bool isFastScrolling() const { return m_fast; }
    bool isAnimating() const;

protected:
    // The new switch and whether the items differ from the last ones.
    void update(bool enable, bool itemsChanged);

private:
    void tryToEnd(std::function<void()> done);
    void fastToEnd();
    int endValue() const;
    void userScrolled();

    QPointer<QAbstractScrollArea> m_view;
    std::function<void()> m_onCancelToEnd;
    bool m_reversed;
    bool m_enable = false;
    bool m_fast = false;
    QPointer<QVariantAnimation> m_animation;
    // What waits for the running catch-up to reach the end.
    std::function<void()> m_settled;
};

// The box for one item type: hand it the list's items and the switch each
// time they change; it compares the items element by element.
template <typename T> class ScrollToEndBox final : public ScrollToEnd {
public:
    ScrollToEndBox(QAbstractScrollArea *view, std::function<void()> onCancelToEnd, bool reversed = false)
        : ScrollToEnd(view, std::move(onCancelToEnd), reversed)
    {
    }

    void setDataSource(const QList<T> &items, bool enable)
    {
        const bool changed = items != m_items;
        m_items = items;
        update(enable, changed);
    }

private:
    QList<T> m_items;
};

} // namespace vantrel::ui::kit
