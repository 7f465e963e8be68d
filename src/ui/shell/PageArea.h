#pragma once

#include "model/Enums.h"
#include "model/UiRecords.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace vantrel::ui::kit {
class KeepScope;
}

namespace vantrel::ui::shell {

// The home page's page view: one page per navigation item, one shown at a
// time, moved only by the current page label. A page is built the first
// time it is shown and then kept or dropped as its item says. In the wide
// layout each page sits in a navigator of its own, so what it opens stays
// inside the page area beside the sidebar. The narrow layout may slide
// between pages. A built page outlives a change of layout or list, with
// what it opened.
class PageArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageArea)

public:
    static constexpr int kSlideMs = 300;

    explicit PageArea(QWidget *parent = nullptr);

    // A new list or layout keeps the built pages (a page built narrow gets
    // its navigator when the window widens) and shows the current one
    // again; a page the new list leaves out stays hidden until listed. When
    // that is the page in view, no page is current until `toPage` names one.
    void setItems(const QList<model::NavigationItem> &items, bool mobile);
    // Shows the page; slides there when `animate` (and a page was shown).
    void toPage(model::PageLabel page, bool animate);

    std::optional<model::PageLabel> current() const { return m_current; }
    // What the page's scope holds: its navigator in the wide layout, else the
    // page itself; null when it is not built.
    QWidget *builtPage(model::PageLabel page) const;
    // The pages built now, listed or not.
    QList<model::PageLabel> builtPages() const;
    // Shows a built page even while the navigation leaves it out: the one way
    // to it while it holds a question for the user.
    void reveal(model::PageLabel page);
    bool isSliding() const { return m_slide != nullptr; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    kit::KeepScope *scopeFor(model::PageLabel page);
    // A scope for the item's page; it holds `adopted` first when given.
    kit::KeepScope *makeScope(const model::NavigationItem &item, QWidget *adopted);
    static std::optional<model::NavigationItem> itemOf(
        const QList<model::NavigationItem> &items, model::PageLabel page);
    void slide(QWidget *from, QWidget *to, bool forward);
    int indexOf(model::PageLabel page) const;

    QList<model::NavigationItem> m_items;
    bool m_mobile = false;
    QHash<int, QPointer<kit::KeepScope>> m_scopes;
    std::optional<model::PageLabel> m_current;
    QPointer<QWidget> m_slide;
};

} // namespace vantrel::ui::shell
