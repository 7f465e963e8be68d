#include "ui/kit/overlay/DialogPresenters.h"

#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/TransitionLayer.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/OverlayStyles.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::kit {

namespace {

OverlayOptions dialogOptions(bool blur)
{
    OverlayOptions options;
    options.barrier = QColor(0, 0, 0, 97);
    options.blur = blur;
    options.barrierLabel = [](const i18n::AppLocalizations &l) { return l.dismiss(); };
    return options;
}

// The message body: selectable plain text (it often carries an error
// from outside, which must never be read as markup) in a box 300 wide that
// scrolls past 200 high.
class MessageBody final : public QScrollArea {
public:
    static constexpr int kWidth = 300;
    static constexpr int kMaxHeight = 200;

    // The material red (0xFFF44336), the same in light and dark.
    static constexpr QRgb kWarningRed = 0xFFF44336;

    explicit MessageBody(const QString &text, bool warning)
        : m_label(new QLabel(text))
    {
        m_label->setObjectName(QStringLiteral("messageText"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        setWidget(m_label);
        m_label->setAutoFillBackground(false);
        new ThemeListener(this, [this, warning] {
            const Theme &theme = themeOf(this);
            QFont font = theme.text.labelLarge().font();
            if (warning) {
                font.setWeight(QFont::Bold);
            }
            m_label->setFont(font);
            QPalette palette = m_label->palette();
            palette.setColor(QPalette::WindowText,
                warning ? QColor::fromRgba(kWarningRed) : theme.color(colour::Role::onSurface));
            m_label->setPalette(palette);
            updateGeometry();
        });
    }

    QSize sizeHint() const override
    {
        return {kWidth, std::min(m_label->heightForWidth(kWidth), kMaxHeight)};
    }

private:
    QLabel *m_label;
};

} // namespace

CommonDialogRoute::CommonDialogRoute(QWidget *dialog, bool blur)
    : OverlayRoute(RouteKind::dialog, dialog, dialogOptions(blur), kEnter, kExit)
{
}

QRect CommonDialogRoute::placeContent(const QRect &area) const
{
    const QSize wanted = content()->sizeHint().boundedTo(area.size());
    return {area.left() + (area.width() - wanted.width()) / 2,
        area.top() + (area.height() - wanted.height()) / 2, wanted.width(), wanted.height()};
}

void CommonDialogRoute::paintContent(
    QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const
{
    const QPointF centre(box.width() / 2, box.height() / 2);
    if (status() == RouteStatus::reverse) {
        // Closing only fades.
        paintSnapshot(painter, picture, box.topLeft(), t);
        return;
    }
    const double opacity = std::clamp(t / 0.3, 0.0, 1.0);
    const double scale = 0.8 + 0.2 * motion::legacyDecelerate().valueForProgress(t);
    paintSnapshot(painter, picture, box.topLeft(), opacity, scale, centre);
}

namespace {

QCoro::Task<std::optional<std::any>> pushDialog(
    QWidget *context, QWidget *dialog, bool filter, bool holdsNothing, const char *presenter)
{
    Navigator *navigator = Navigator::forPresenter(context, presenter);
    if (navigator == nullptr) {
        delete dialog;
        co_return std::nullopt;
    }
    auto route = std::make_unique<CommonDialogRoute>(dialog, filter);
    route->setHoldsNothing(holdsNothing);
    auto shown = navigator->pushRoute(std::move(route));
    std::optional<std::any> value = co_await shown;
    co_return value;
}

} // namespace

QCoro::Task<std::optional<std::any>> showCommonDialog(QWidget *context, QWidget *dialog, bool filter)
{
    return pushDialog(context, dialog, filter, false, "showCommonDialog");
}

QCoro::Task<std::optional<std::any>> showCommonInputDialog(QWidget *context, QWidget *dialog)
{
    auto shown = showCommonDialog(context, dialog, true);
    std::optional<std::any> value = co_await shown;
    co_return value;
}

QWidget *buildMessageDialog(const MessageOptions &options)
{
    auto *body = new MessageBody(options.message, options.warning);
    QList<QWidget *> actions;
    if (options.cancelable) {
        auto *cancel = new Button(ButtonKind::text, options.cancelText);
        if (options.cancelText.isEmpty()) {
            i18n::bindText(cancel, [](const i18n::AppLocalizations &l) { return l.cancel(); });
        }
        QObject::connect(cancel, &QAbstractButton::clicked, cancel,
            [cancel] { Navigator::closeRouteOf(cancel, std::any(false)); });
        actions.append(cancel);
    }
    auto *confirm = new Button(ButtonKind::text, options.confirmText);
    if (options.confirmText.isEmpty()) {
        i18n::bindText(confirm, [](const i18n::AppLocalizations &l) { return l.confirm(); });
    }
    QObject::connect(confirm, &QAbstractButton::clicked, confirm,
        [confirm] { Navigator::closeRouteOf(confirm, std::any(true)); });
    actions.append(confirm);
    auto *dialog = new CommonDialog(options.title, body, actions);
    if (options.title.isEmpty()) {
        i18n::bindText(dialog->titleLabel(), [](const i18n::AppLocalizations &l) { return l.tip(); });
    }
    return dialog;
}

QCoro::Task<std::optional<bool>> showMessage(QWidget *context, MessageOptions options)
{
    // One answer is no choice: such a message, or one whose answer nobody reads, asks nothing, and a
    // leave closes it as it closes a notice instead of stopping at it as at a question.
    auto shown = pushDialog(
        context, buildMessageDialog(options), true, options.informs || !options.cancelable, "showMessage");
    std::optional<std::any> value = co_await shown;
    co_return resultAs<bool>(std::move(value));
}

void showNotifier(QWidget *context, const QString &text, std::optional<NoticeAction> action)
{
    if (text.isEmpty()) {
        return;
    }
    for (QWidget *w = context; w != nullptr; w = w->parentWidget()) {
        if (auto *receiver = dynamic_cast<NoticeReceiver *>(w)) {
            receiver->message(text, std::move(action));
            return;
        }
    }
}

} // namespace vantrel::ui::kit
