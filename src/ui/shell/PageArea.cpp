#include "ui/shell/PageArea.h"

#include "ui/kit/Motion.h"
#include "ui/kit/navigation/KeepScope.h"
#include "ui/kit/navigation/Navigator.h"

#include <QPainter>
#include <QPixmap>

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
    m_items = items;
    m_mobile = mobile;
    delete m_slide;
    for (const QPointer<kit::KeepScope> &scope : std::as_const(m_scopes)) {
        delete scope.data();
    }
    m_scopes.clear();
    if (m_current) {
        const model::PageLabel shown = *m_current;
        m_current.reset();
        toPage(shown, false);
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

kit::KeepScope *PageArea::scopeFor(model::PageLabel page)
{
    if (auto scope = m_scopes.value(keyOf(page))) {
        return scope;
    }
    const int index = indexOf(page);
    if (index < 0) {
        return nullptr;
    }
    const model::NavigationItem item = m_items[index];
    const bool mobile = m_mobile;
    auto *scope = new kit::KeepScope(
        [item, mobile]() -> QWidget * {
            auto *built = qobject_cast<QWidget *>(item.builder(nullptr));
            if (built == nullptr || mobile) {
                return built;
            }
            auto *navigator = new kit::Navigator(built);
            navigator->setObjectName(QStringLiteral("pageNavigator"));
            return navigator;
        },
        item.keep, this);
    scope->setObjectName(QStringLiteral("scope-") + QString::fromStdString(model::enumName(page)));
    scope->setGeometry(rect());
    scope->hide();
    m_scopes.insert(keyOf(page), scope);
    return scope;
}

QWidget *PageArea::builtPage(model::PageLabel page) const
{
    const auto scope = m_scopes.value(keyOf(page));
    return scope != nullptr ? scope->child() : nullptr;
}

void PageArea::releaseOffscreenPages()
{
    if (m_slide != nullptr) {
        return;
    }
    for (auto it = m_scopes.begin(); it != m_scopes.end();) {
        if (m_current && it.key() == keyOf(*m_current)) {
            ++it;
            continue;
        }
        delete it.value().data();
        it = m_scopes.erase(it);
    }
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
