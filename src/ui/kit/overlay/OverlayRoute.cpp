#include "ui/kit/overlay/OverlayRoute.h"

#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/TransitionLayer.h"
#include "ui/kit/overlay/Blur.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

namespace vantrel::ui::kit {

namespace {

QList<QWidget *> focusChain(QWidget *root)
{
    QList<QWidget *> chain;
    if (root == nullptr) {
        return chain;
    }
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled() && w->isVisibleTo(root)
            && w->focusProxy() == nullptr) {
            chain.append(w);
        }
    }
    // findChildren lists in creation order; Tab follows the widgets' own
    // focus order, so walk it from the first element.
    QList<QWidget *> ordered;
    if (chain.isEmpty()) {
        return ordered;
    }
    QWidget *start = chain.first();
    QWidget *w = start;
    do {
        if (chain.contains(w) && !ordered.contains(w)) {
            ordered.append(w);
        }
        w = w->nextInFocusChain();
    } while (w != nullptr && w != start && ordered.size() < chain.size());
    for (QWidget *rest : chain) {
        if (!ordered.contains(rest)) {
            ordered.append(rest);
        }
    }
    return ordered;
}

} // namespace

QWidget *firstFocusable(QWidget *root)
{
    const QList<QWidget *> chain = focusChain(root);
    return chain.isEmpty() ? nullptr : chain.first();
}

OverlayLayer::OverlayLayer(OverlayRoute &route)
    : m_route(route)
{
    // The route is still being built here; it names the layer itself.
    setFocusPolicy(Qt::StrongFocus);
}

QWidget *OverlayLayer::content() const
{
    return m_route.m_content;
}

void OverlayLayer::placeContent()
{
    if (QWidget *c = content()) {
        const QRect box = m_route.placeContent(rect());
        if (c->geometry() != box) {
            c->setGeometry(box);
        }
    }
}

void OverlayLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    // Content that changes what it needs (a line of error text, a reset
    // button) gets its new size at once.
    if (watched == content() && event->type() == QEvent::LayoutRequest) {
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = m_route.progress();
    const OverlayOptions &options = m_route.options();
    if (!m_route.backdrop().isNull()) {
        painter.setOpacity(t);
        painter.drawPixmap(rect(), m_route.backdrop());
        painter.setOpacity(1);
    }
    if (options.barrier.alpha() > 0) {
        QColor scrim = options.barrier;
        scrim.setAlphaF(
            static_cast<float>(options.barrier.alphaF() * options.barrierCurve.valueForProgress(t)));
        painter.fillRect(rect(), scrim);
    }
    if (m_route.isAnimating() && !m_route.m_picture.isNull()) {
        m_route.paintContent(painter, t, m_route.m_picture, QRectF(m_route.contentArea()));
    }
}

namespace {

// Escape and the pointer's back button: the window's back, which the route's
// pop guards may still refuse.
void askToClose(OverlayRoute &route)
{
    const OverlayOptions &options = route.options();
    if (route.isCurrent() && (options.dismissible || options.escapeDismisses)) {
        if (Navigator *navigator = route.navigator()) {
            navigator->maybePop();
        }
    }
}

} // namespace

void OverlayLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // The back button counts over the content too: what is under the
    // pointer there leaves it to the layer.
    if (event->button() == Qt::BackButton) {
        askToClose(m_route);
        return;
    }
    if (m_route.isCurrent() && m_route.options().dismissible
        && !m_route.contentArea().contains(event->position().toPoint())) {
        if (Navigator *navigator = m_route.navigator()) {
            navigator->maybePop();
        }
    }
}

void OverlayLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        askToClose(m_route);
        return;
    }
    // With the keyboard on the layer itself (a pointer-opened overlay),
    // the arrows step into the content: down to the first control, up to
    // the last.
    if (hasFocus() && event->modifiers() == Qt::NoModifier) {
        const QList<QWidget *> chain = focusChain(content());
        const int key = event->key();
        const bool toFirst = key == Qt::Key_Down || key == Qt::Key_Right || key == Qt::Key_Home;
        const bool toLast = key == Qt::Key_Up || key == Qt::Key_Left || key == Qt::Key_End;
        if (!chain.isEmpty() && (toFirst || toLast)) {
            (toFirst ? chain.first() : chain.last())->setFocus(Qt::TabFocusReason);
        }
    }
    // Nothing under a modal layer hears the keyboard.
    event->accept();
}

bool OverlayLayer::focusNextPrevChild(bool next)
{
    const QList<QWidget *> chain = focusChain(content());
    if (chain.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return true;
    }
    qsizetype index = chain.indexOf(QApplication::focusWidget());
    if (index < 0) {
        index = next ? -1 : 0;
    }
    const qsizetype count = chain.size();
    const qsizetype target = ((index + (next ? 1 : -1)) % count + count) % count;
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

OverlayRoute::OverlayRoute(
    RouteKind kind, QWidget *content, OverlayOptions options, motion::Duration enter, motion::Duration exit)
    : Route(kind, new OverlayLayer(*this), enter, exit)
    , m_content(content)
    , m_options(std::move(options))
    , m_layer(static_cast<OverlayLayer *>(host()))
{
    if (m_options.barrierLabel) {
        i18n::bindText(m_layer, m_options.barrierLabel,
            [layer = m_layer](const QString &name) { layer->setAccessibleName(name); });
    }
    content->setParent(m_layer);
    content->hide();
    content->installEventFilter(m_layer);
}

bool OverlayRoute::isAnimating() const
{
    return status() == RouteStatus::forward || status() == RouteStatus::reverse;
}

QRect OverlayRoute::contentArea() const
{
    return m_content ? m_content->geometry() : QRect();
}

int OverlayRoute::preferredHeight(const QWidget *content, int width)
{
    if (content->hasHeightForWidth()) {
        return content->heightForWidth(width);
    }
    if (const QLayout *layout = content->layout(); layout != nullptr && layout->hasHeightForWidth()) {
        return layout->totalHeightForWidth(width);
    }
    return content->sizeHint().height();
}

void OverlayRoute::onPushed()
{
    m_returnFocus = QApplication::focusWidget();
    if (m_options.blur && navigator() != nullptr) {
        // What lies under the overlay, before the overlay is drawn.
        m_layer->hide();
        m_backdrop = blurredPixmap(TransitionLayer::snapshot(navigator()), kCommonBlurSigma);
        m_layer->show();
    }
    m_layer->placeContent();
    m_picture = TransitionLayer::snapshot(m_content);
    m_layer->setFocus(Qt::OtherFocusReason);
}

void OverlayRoute::onPopped()
{
    if (m_content) {
        m_picture = TransitionLayer::snapshot(m_content);
        m_content->hide();
    }
    // Focus goes back where it was before the overlay opened.
    if (m_returnFocus && m_returnFocus->isVisible()) {
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    } else if (m_layer->hasFocus()) {
        m_layer->clearFocus();
    }
}

void OverlayRoute::onProgress(double)
{
    m_layer->update();
}

void OverlayRoute::onSettled(bool shown)
{
    if (!shown || !m_content) {
        m_layer->update();
        return;
    }
    m_picture = {};
    m_content->show();
    m_layer->placeContent();
    // A field takes the keyboard at once, so typing can start; anything
    // else waits for Tab, so a pointer-opened sheet shows no focus ring.
    QWidget *first = firstFocusable(m_content);
    if (first != nullptr && first->testAttribute(Qt::WA_InputMethodEnabled)) {
        first->setFocus(Qt::OtherFocusReason);
    } else {
        m_layer->setFocus(Qt::OtherFocusReason);
    }
    m_layer->update();
}

} // namespace vantrel::ui::kit
