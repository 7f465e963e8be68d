#include "ui/shell/PageArea.h"

#include "ui/kit/Motion.h"
#include "ui/kit/navigation/KeepScope.h"
#include "ui/kit/navigation/Navigator.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <memory>

namespace vantrel::ui::shell {

namespace {

// The picture of two pages while one slides over to the other; the live
// pages are hidden under it until it ends.
class SlideLayer final : public QWidget {
public:
    SlideLayer(QPixmap from, QPixmap to, bool forward, QWidget *parent)
        : QWidget(parent)
        , m_from(std::move(from))
        , m_to(std::move(to))
        , m_forward(forward)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setProgress(double t)
    {
        m_t = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const double shift = m_t * width() * (m_forward ? -1 : 1);
        const double incoming = shift + (m_forward ? width() : -width());
        painter.drawPixmap(QPointF(shift, 0), m_from);
        painter.drawPixmap(QPointF(incoming, 0), m_to);
    }

private:
    QPixmap m_from;
    QPixmap m_to;
    bool m_forward;
    double m_t = 0;
};

int keyOf(model::PageLabel page)
{
    return static_cast<int>(page);
}

} // namespace

PageArea::PageArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageArea"));
}

void PageArea::setItems(const QList<model::NavigationItem> &items, bool mobile)
{
    if (items == m_items && mobile == m_mobile) {
        return;
    }
    const QList<model::NavigationItem> previous = m_items;
    const bool widened = m_mobile && !mobile;
    m_items = items;
    m_mobile = mobile;
    delete m_slide;
    // The built pages stay, with whatever they opened in their navigators
    // and the input they hold: a window crossing the narrow width must not
    // close the editor the user is typing in. A page built narrow has no
    // navigator of its own; it gets one when the window widens, so that what
    // it opens from then on stays beside the sidebar. A page built wide keeps
    // its navigator in the narrow layout.
    const bool currentListed = m_current && indexOf(*m_current) >= 0;
    for (auto it = m_scopes.begin(); it != m_scopes.end(); ++it) {
        kit::KeepScope *scope = it.value();
        if (scope == nullptr) {
            continue;
        }
        // The page in view is shown first (a slide cut short hid it), so that
        // no keep flag drops it.
        const bool inView = currentListed && it.key() == keyOf(*m_current);
        if (inView) {
            scope->setGeometry(rect());
            scope->show();
        }
        const auto page = static_cast<model::PageLabel>(it.key());
        std::optional<model::NavigationItem> item = itemOf(m_items, page);
        if (item) {
            scope->setKeep(item->keep);
        } else {
            item = itemOf(previous, page);
        }
        QWidget *child = scope->child();
        if (widened && item && child != nullptr && qobject_cast<kit::Navigator *>(child) == nullptr) {
            kit::KeepScope *wrapped = makeScope(*item, child);
            it.value() = wrapped;
            delete scope;
            scope = wrapped;
            if (inView) {
                scope->show();
            }
        }
        if (!inView) {
            scope->hide();
        }
    }
    if (m_current && !currentListed) {
        // The page that left stays built, hidden, and comes back when it is listed again; until
        // then the area shows what the home page tells it, never nothing.
        m_current.reset();
    }
}

int PageArea::indexOf(model::PageLabel page) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].label == page) {
            return i;
        }
    }
    return -1;
}

std::optional<model::NavigationItem> PageArea::itemOf(
    const QList<model::NavigationItem> &items, model::PageLabel page)
{
    for (const model::NavigationItem &item : items) {
        if (item.label == page) {
            return item;
        }
    }
    return std::nullopt;
}

kit::KeepScope *PageArea::scopeFor(model::PageLabel page)
{
    if (auto scope = m_scopes.value(keyOf(page))) {
        return scope;
    }
    const std::optional<model::NavigationItem> item = itemOf(m_items, page);
    if (!item) {
        return nullptr;
    }
    kit::KeepScope *scope = makeScope(*item, nullptr);
    m_scopes.insert(keyOf(page), scope);
    return scope;
}

kit::KeepScope *PageArea::makeScope(const model::NavigationItem &item, QWidget *adopted)
{
    // The scope's first page is the one adopted, when there is one; a page
    // dropped later is built anew for the layout of that moment.
    auto pending = std::make_shared<QPointer<QWidget>>(adopted);
    auto *scope = new kit::KeepScope(
        [this, item, pending]() -> QWidget * {
            QWidget *built = pending->data();
            pending->clear();
            if (built == nullptr) {
                built = qobject_cast<QWidget *>(item.builder(nullptr));
            }
            if (built == nullptr || m_mobile) {
                return built;
            }
            auto *navigator = new kit::Navigator(built);
            navigator->setObjectName(QStringLiteral("pageNavigator"));
            return navigator;
        },
        item.keep, this);
    scope->setObjectName(QStringLiteral("scope-") + QString::fromStdString(model::enumName(item.label)));
    scope->setGeometry(rect());
    scope->hide();
    return scope;
}

QWidget *PageArea::builtPage(model::PageLabel page) const
{
    const auto scope = m_scopes.value(keyOf(page));
    return scope != nullptr ? scope->child() : nullptr;
}

QList<model::PageLabel> PageArea::builtPages() const
{
    QList<model::PageLabel> built;
    for (auto it = m_scopes.begin(); it != m_scopes.end(); ++it) {
        if (it.value() != nullptr && it.value()->child() != nullptr) {
            built.append(static_cast<model::PageLabel>(it.key()));
        }
    }
    std::sort(built.begin(), built.end());
    return built;
}

void PageArea::reveal(model::PageLabel page)
{
    const auto scope = m_scopes.value(keyOf(page));
    if (scope == nullptr || page == m_current) {
        return;
    }
    delete m_slide;
    if (m_current) {
        if (const auto from = m_scopes.value(keyOf(*m_current))) {
            from->hide();
        }
    }
    m_current = page;
    scope->setGeometry(rect());
    scope->show();
}

void PageArea::toPage(model::PageLabel page, bool animate)
{
    if (indexOf(page) < 0 || page == m_current) {
        return;
    }
    kit::KeepScope *from = m_current ? m_scopes.value(keyOf(*m_current)).data() : nullptr;
    kit::KeepScope *to = scopeFor(page);
    const bool forward = !m_current || indexOf(page) > indexOf(*m_current);
    m_current = page;
    delete m_slide;
    if (animate && from != nullptr && width() > 0) {
        slide(from, to, forward);
        return;
    }
    if (from != nullptr) {
        from->hide();
    }
    to->setGeometry(rect());
    to->show();
}

void PageArea::slide(QWidget *from, QWidget *to, bool forward)
{
    const QPixmap before = from->grab();
    to->setGeometry(rect());
    to->show();
    const QPixmap after = to->grab();
    from->hide();
    to->hide();
    auto *layer = new SlideLayer(before, after, forward, this);
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    m_slide = layer;
    QPointer<QWidget> target(to);
    kit::motion::animate(layer, kit::motion::Duration(kSlideMs), QEasingCurve(QEasingCurve::OutCubic),
        [this, layer, target](double t) {
            layer->setProgress(t);
            if (t >= 1) {
                if (target != nullptr) {
                    target->show();
                }
                layer->deleteLater();
                m_slide = nullptr;
            }
        });
}

void PageArea::resizeEvent(QResizeEvent *event)
{
    for (const QPointer<kit::KeepScope> &scope : std::as_const(m_scopes)) {
        if (scope != nullptr) {
            scope->setGeometry(rect());
        }
    }
    if (m_slide != nullptr) {
        m_slide->setGeometry(rect());
    }
    QWidget::resizeEvent(event);
}

} // namespace vantrel::ui::shell
