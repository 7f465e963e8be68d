#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {

// Holds one page of a switching view. With `keep`, the page lives on while
// it is out of view, so its scroll position and input survive; without it
// the page is dropped (deleted later) when it leaves the view and built
// again when it comes back. A hidden or minimised window keeps its pages:
// the page in view is never dropped. Nor is a page whose navigator holds
// more than the page itself: what the user opened from it, and may be
// typing in, stays until it is closed; a page that is out of view by then
// goes as it closes.
class KeepScope final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeepScope)

public:
    using Builder = std::function<QWidget *()>;

    KeepScope(Builder builder, bool keep, QWidget *parent = nullptr);

    bool keep() const { return m_keep; }
    void setKeep(bool keep);
    // The page, or null while it is dropped.
    QWidget *child() const { return m_child; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build();
    void drop();
    bool isInView() const;
    // Something was opened over the page and is still open.
    bool holdsOpened() const;
    void followRoutes();

    Builder m_builder;
    bool m_keep;
    QPointer<QWidget> m_child;
};

} // namespace vantrel::ui::kit
