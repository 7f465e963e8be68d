#include "ui/kit/navigation/Route.h"

#include "ui/kit/Edits.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/Navigator.h"

#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcKitNavigation, "vantrel.ui.kit.navigation")

namespace vantrel::ui::kit {

namespace detail {

void resultTypeMismatch(const std::type_info &wanted, const std::type_info &given)
{
    qCCritical(lcKitNavigation, "a route closed with a %s where its caller awaits a %s", given.name(),
        wanted.name());
    Q_ASSERT_X(false, "resultAs", "a route closed with a value of another type than its caller awaits");
}

} // namespace detail

namespace {

constexpr auto kRouteProperty = "vantrelRoute";

QList<UnaskedPart> &unaskedList()
{
    static QList<UnaskedPart> parts;
    return parts;
}

// The editor, or a widget between it and the route's host, is on the unasked list.
bool isUnasked(const QWidget *editor, const QWidget *host)
{
    const QList<UnaskedPart> &parts = unaskedList();
    if (parts.isEmpty()) {
        return false;
    }
    for (const QWidget *w = editor; w != nullptr; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (!name.isEmpty() && std::any_of(parts.begin(), parts.end(), [&name](const UnaskedPart &part) {
                return part.objectName == name;
            })) {
            return true;
        }
        if (w == host) {
            break;
        }
    }
    return false;
}

bool isTextEditor(const QWidget *widget)
{
    return widget->inherits("QLineEdit") || widget->inherits("QPlainTextEdit")
        || widget->inherits("QTextEdit") || widget->inherits("QsciScintillaBase");
}

} // namespace

void setUnaskedParts(QList<UnaskedPart> parts)
{
    unaskedList() = std::move(parts);
}

const QList<UnaskedPart> &unaskedParts()
{
    return unaskedList();
}

RouteEdits Route::edits() const
{
    RouteEdits edits;
    if (!m_host) {
        return edits;
    }
    bool chosen = false;
    bool holdsTextField = false;
    QStringList typed;
    for (const QWidget *widget : m_host->findChildren<QWidget *>()) {
        const bool isTyped = kit::isTyped(widget);
        const bool isChosen = kit::isChosen(widget);
        const bool editor = isTextEditor(widget);
        if (!isTyped && !isChosen && !editor) {
            continue;
        }
        if (isUnasked(widget, m_host)) {
            continue;
        }
        holdsTextField = holdsTextField || editor;
        chosen = chosen || isChosen;
        if (isTyped) {
            edits.any = true;
            const QString text = typedTextOf(widget);
            if (!text.trimmed().isEmpty() && !typed.contains(text)) {
                typed << text;
            }
        }
    }
    // A choice alone, in a route that holds no text field, is a setting applied as it is made.
    edits.any = edits.any || (chosen && holdsTextField);
    edits.typed = typed.join(QStringLiteral("\n\n"));
    return edits;
}

Route::Route(RouteKind kind, QWidget *host, motion::Duration enter, motion::Duration exit)
    : m_kind(kind)
    , m_host(host)
    , m_enter(enter)
    , m_exit(exit)
    , m_result(async::makeCompleter<std::any>())
{
    host->setProperty(kRouteProperty, QVariant::fromValue<QObject *>(this));
}

Route::~Route()
{
    // Whoever still waits hears that the route went away without a value.
    async::safeCompleter(*m_result);
    delete m_host.data();
}

Route *Route::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto *route = qobject_cast<Route *>(w->property(kRouteProperty).value<QObject *>())) {
            return route;
        }
    }
    return nullptr;
}

QList<CommonPopScope *> Route::popGuards() const
{
    QList<CommonPopScope *> own;
    if (m_host) {
        QList<CommonPopScope *> found = m_host->findChildren<CommonPopScope *>();
        if (auto *self = qobject_cast<CommonPopScope *>(m_host.data())) {
            found.prepend(self);
        }
        for (CommonPopScope *scope : found) {
            if (Route::of(scope) == this) {
                own.append(scope);
            }
        }
    }
    return own;
}

void Route::attach(Navigator *navigator)
{
    m_navigator = navigator;
    m_active = true;
}

void Route::setCurrent(bool current)
{
    if (m_current == current) {
        return;
    }
    m_current = current;
    onCurrentChanged(current);
    emit currentChanged(current);
}

void Route::run(bool forward)
{
    if (m_animation) {
        m_animation->disconnect(this);
        m_animation->stop();
        delete m_animation.data();
    }
    m_previousStatus = m_status;
    m_status = forward ? RouteStatus::forward : RouteStatus::reverse;
    const double target = forward ? 1.0 : 0.0;
    const motion::Duration full = motion::motionDuration(m_host, forward ? m_enter : m_exit);
    // A run that starts part of the way takes only the time that is left.
    const auto remaining
        = static_cast<int>(std::lround(static_cast<double>(full.count()) * std::abs(target - m_progress)));
    if (remaining <= 0) {
        settle(forward);
        return;
    }
    auto *animation = new QVariantAnimation(m_host);
    animation->setStartValue(m_progress);
    animation->setEndValue(target);
    animation->setDuration(remaining);
    m_animation = animation;
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        onProgress(m_progress);
    });
    connect(animation, &QAbstractAnimation::finished, this, [this, forward] { settle(forward); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Route::finishNow()
{
    if (m_animation && m_animation->state() == QAbstractAnimation::Running) {
        m_animation->setCurrentTime(m_animation->duration());
    }
}

void Route::settle(bool shown)
{
    m_previousStatus = m_status;
    m_status = shown ? RouteStatus::completed : RouteStatus::dismissed;
    m_progress = shown ? 1.0 : 0.0;
    onProgress(m_progress);
    onSettled(shown);
    if (m_navigator != nullptr) {
        m_navigator->routeSettled(this, shown);
    }
}

} // namespace vantrel::ui::kit
