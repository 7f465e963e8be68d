#include "ui/kit/painted/UpdateDialog.h"

#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ButtonBase.h"
#include "ui/kit/controls/StateLayer.h"
#include "ui/kit/navigation/CommonPopScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSysInfo>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::kit {

namespace {

constexpr double kRadius = 12;
constexpr int kWindowInset = 24;
constexpr int kActionGap = 12;
constexpr int kStackGap = 8;
// Below this width the actions share a 4 : 6 row.
constexpr int kBarMinWidth = 360;
const QMargins kActionsMargins(24, 8, 24, 20);

QColor blendOver(QColor top, double alpha, QColor under)
{
    const auto mix
        = [alpha](int a, int b) { return static_cast<int>(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(
        mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

QColor atAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// The two actions: 56 high, corners of 12, and a strong border while
// focused, so a remote or keyboard user sees where they are. The focused
// secondary action also fills, so it reads as chosen from across a room.
class UpdateAction final : public ButtonBase {
public:
    static constexpr double kFocusBorder = 3;

    UpdateAction(bool primary, QWidget *parent)
        : ButtonBase(parent, QAccessible::Button)
        , m_primary(primary)
    {
    }

    ButtonStyle style() const override
    {
        const Theme &t = theme();
        ButtonStyle style = buttonStyle(t, m_primary ? ButtonKind::filled : ButtonKind::text);
        style.height = 56;
        style.radius = kRadius;
        style.padding = m_primary ? 28 : 24;
        // The theme's own type is grown by the text scale already; this one is set here.
        style.label.size = 14 * t.textScale;
        const bool focused = isEnabled() && stateLayer().focusVisible();
        // The border is the focus mark: no ring over it.
        style.focusRing = Qt::transparent;
        if (m_primary) {
            style.outline = t.color(colour::Role::onPrimary);
            style.outlineWidth = focused ? kFocusBorder : 0;
        } else if (focused) {
            style.container = t.color(colour::Role::primaryContainer);
            style.content = t.color(colour::Role::onPrimaryContainer);
            style.outline = t.color(colour::Role::primary);
            style.outlineWidth = kFocusBorder;
        } else {
            style.content = t.color(colour::Role::onSurfaceVariant);
            style.outline = t.color(colour::Role::outlineVariant);
            style.outlineWidth = 1;
        }
        return style;
    }

private:
    bool m_primary;
};

// An icon on a tinted, outlined plate.
class IconPlate final : public QWidget {
public:
    IconPlate(QString icon, double iconSize, double padding, QWidget *parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
        , m_iconSize(iconSize)
    {
        const int side = static_cast<int>(std::ceil(iconSize + 2 * padding));
        setFixedSize(side, side);
    }

    QColor accent;
    QColor fill;
    QColor border;
    double radius = kRadius;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (fill.isValid()) {
            painter.setPen(QPen(border, 1));
            painter.setBrush(fill);
            painter.drawRoundedRect(box, radius, radius);
        }
        const QRectF iconBox((width() - m_iconSize) / 2, (height() - m_iconSize) / 2, m_iconSize, m_iconSize);
        paintIcon(painter, iconBox, m_icon, accent, IconVariant::outlined);
    }

private:
    QString m_icon;
    double m_iconSize;
};

// The notice shown when there is nowhere to download from.
class UnavailableNotice final : public QWidget {
public:
    explicit UnavailableNotice(QWidget *parent)
        : QWidget(parent)
    {
    }

    QColor fill;
    QColor border;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Release notes and tags come from outside: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Font size times line height of the notes and of the notice: more air than
// a label's own spacing, for text that is read rather than glanced at.
constexpr double kNotesSize = 14.5;
constexpr double kNotesLine = kNotesSize * 1.7;
constexpr double kNoticeSize = 13;
constexpr double kNoticeLine = kNoticeSize * 1.45;

// A label keeps its own line spacing for plain text, so text that needs
// another spacing is handed over as a paragraph that carries it. The text
// itself is escaped whole: what comes from outside still cannot be markup.
// Notes written on the web end their lines with CR LF, which the paragraph
// would break twice: every line ending becomes one break first.
QString spacedParagraph(QString text, double lineHeight)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return QStringLiteral("<p style=\"margin:0; white-space:pre-wrap; line-height:%1px\">%2</p>")
        .arg(lineHeight)
        .arg(text.toHtmlEscaped());
}

QLabel *spacedLabel(const QString &text, double lineHeight, QWidget *parent)
{
    auto *label = new QLabel(spacedParagraph(text, lineHeight), parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

} // namespace

UpdateDialogLayout resolveUpdateDialogLayout(double windowWidth)
{
    UpdateDialogLayout layout;
    layout.width = std::clamp(0.42 * windowWidth, 360.0, 520.0);
    return layout;
}

QString updatePlatformName(const QString &productType, const QString &kernelType)
{
    const auto named = [](const QString &id) -> QString {
        if (id == QLatin1String("windows")) {
            return QStringLiteral("Windows");
        }
        if (id == QLatin1String("macos")) {
            return QStringLiteral("macOS");
        }
        if (id == QLatin1String("android")) {
            return QStringLiteral("Android");
        }
        if (id == QLatin1String("linux")) {
            return QStringLiteral("Linux");
        }
        return {};
    };
    const QString name = named(productType);
    // On Linux the product type is the distribution ("debian"); the kernel
    // names the system.
    return name.isEmpty() ? named(kernelType) : name;
}

QString updatePlatformName()
{
    static const QString name = updatePlatformName(QSysInfo::productType(), QSysInfo::kernelType());
    return name;
}

UpdateDialog::UpdateDialog(UpdateDialogParams params, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_header(new QWidget(this))
    , m_body(new QWidget)
{
    setObjectName(QStringLiteral("updateDialog"));
    setAttribute(Qt::WA_StyledBackground, false);
    const UpdateDialogLayout measures = resolveUpdateDialogLayout(0);

    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(24, 22, 24, 22);
    headerRow->setSpacing(16);
    auto *plate = new IconPlate(QStringLiteral("system_update"), 30, 10, m_header);
    plate->setObjectName(QStringLiteral("updateIcon"));
    headerRow->addWidget(plate, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = plainLabel(QString(), m_header);
    i18n::bindText(m_title, [](const i18n::AppLocalizations &l) { return l.discoverNewVersion(); });
    m_tag = plainLabel(
        m_params.tagName + QStringLiteral(" (") + updatePlatformName() + QStringLiteral(")"), m_header);
    titles->addWidget(m_title);
    titles->addWidget(m_tag);
    headerRow->addLayout(titles, 1);

    auto *bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(24, 20, 24, 12);
    bodyColumn->setSpacing(16);
    m_notes = spacedLabel(m_params.body, kNotesLine, m_body);
    if (m_params.body.isEmpty()) {
        i18n::bindText(m_notes, [this](const i18n::AppLocalizations &l) {
            return spacedParagraph(l.discoverNewVersion(), kNotesLine * m_textScale);
        });
    }
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bodyColumn->addWidget(m_notes);
    if (!m_params.hasDownloadUrl) {
        auto *notice = new UnavailableNotice(m_body);
        notice->setObjectName(QStringLiteral("downloadUnavailableNotice"));
        auto *row = new QHBoxLayout(notice);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(10);
        auto *icon = new IconPlate(QStringLiteral("link_off"), 18, 0, notice);
        icon->setObjectName(QStringLiteral("noticeIcon"));
        row->addWidget(icon, 0, Qt::AlignTop);
        m_noticeText = spacedLabel(m_params.downloadUnavailableText, kNoticeLine, notice);
        row->addWidget(m_noticeText, 1);
        bodyColumn->addWidget(notice);
        m_notice = notice;
    }
    bodyColumn->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("updateNotes"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_body);
    scroll->viewport()->setAutoFillBackground(false);
    m_body->setAutoFillBackground(false);

    m_actions = new QWidget(this);
    m_primary = new UpdateAction(true, m_actions);
    m_primary->setObjectName(QStringLiteral("updatePrimary"));
    if (m_params.hasDownloadUrl) {
        m_primary->setIconName(QStringLiteral("download"));
        i18n::bindText(m_primary, [](const i18n::AppLocalizations &l) { return l.goDownload(); });
    } else {
        m_primary->setIconName(QStringLiteral("link_off"));
        m_primary->setText(m_params.downloadUnavailableActionText);
        m_primary->setEnabled(false);
    }
    connect(m_primary, &QAbstractButton::clicked, this,
        [this] { Navigator::closeRouteOf(this, std::any(true)); });
    if (!locked()) {
        m_secondary = new UpdateAction(false, m_actions);
        m_secondary->setObjectName(QStringLiteral("updateSecondary"));
        if (m_params.allowNoLongerRemind) {
            i18n::bindText(m_secondary, [](const i18n::AppLocalizations &l) { return l.noLongerRemind(); });
        } else {
            i18n::bindText(m_secondary, [](const i18n::AppLocalizations &l) { return l.cancel(); });
        }
        connect(m_secondary, &QAbstractButton::clicked, this, [this] { Navigator::closeRouteOf(this); });
    } else {
        // The back action may not close a forced download; a leave (an exit, a sign-out) closes
        // it as "not now", so that the user can always quit. The next check shows it again.
        auto *guard = new CommonPopScope(
            new QWidget,
            [this](QWidget *asked) -> QCoro::Task<bool> {
                if (CommonPopScope::isLeaving(asked)) {
                    Navigator::closeRouteOf(this, std::any(false));
                }
                co_return false;
            },
            this);
        guard->hide();
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(scroll, 1);
    // The actions are placed by hand: their arrangement follows the width.
    m_actions->setFixedHeight(layoutActions(static_cast<int>(measures.width), false));
    column->addWidget(m_actions);
    m_listener = new ThemeListener(this, [this] { applyTheme(); });
    applyTheme();
}

int UpdateDialog::layoutActions(int width, bool apply)
{
    const int available = width - kActionsMargins.left() - kActionsMargins.right();
    const int height = 56;
    std::vector<QRect> places;
    Arrangement arrangement = Arrangement::fullWidth;
    int used = height;
    if (locked()) {
        places.emplace_back(kActionsMargins.left(), 0, available, height);
    } else if (available >= kBarMinWidth) {
        const int primary = m_primary->sizeHint().width();
        const int secondary = m_secondary->sizeHint().width();
        if (secondary + kActionGap + primary <= available) {
            arrangement = Arrangement::endBar;
            const int right = kActionsMargins.left() + available;
            places.emplace_back(right - primary - kActionGap - secondary, 0, secondary, height);
            places.emplace_back(right - primary, 0, primary, height);
        } else {
            arrangement = Arrangement::stacked;
            const int right = kActionsMargins.left() + available;
            const int w1 = std::min(secondary, available);
            const int w2 = std::min(primary, available);
            places.emplace_back(right - w1, 0, w1, height);
            places.emplace_back(right - w2, height + kStackGap, w2, height);
            used = 2 * height + kStackGap;
        }
    } else {
        arrangement = Arrangement::ratioRow;
        const double share = (available - kActionGap) / 10.0;
        const int secondary = static_cast<int>(std::floor(share * 4));
        places.emplace_back(kActionsMargins.left(), 0, secondary, height);
        places.emplace_back(
            kActionsMargins.left() + secondary + kActionGap, 0, available - secondary - kActionGap, height);
    }
    if (apply) {
        m_arrangement = arrangement;
        const int origin = kActionsMargins.top();
        if (locked()) {
            m_primary->setGeometry(places[0].translated(0, origin));
        } else {
            m_secondary->setGeometry(places[0].translated(0, origin));
            m_primary->setGeometry(places[1].translated(0, origin));
        }
    }
    return used + kActionsMargins.top() + kActionsMargins.bottom();
}

int UpdateDialog::heightForWidth(int width) const
{
    const int header
        = m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
    const int body
        = m_body->hasHeightForWidth() ? m_body->heightForWidth(width) : m_body->sizeHint().height();
    const int actions = const_cast<UpdateDialog *>(this)->layoutActions(width, false);
    return header + body + actions;
}

QSize UpdateDialog::sizeHint() const
{
    const int width = static_cast<int>(resolveUpdateDialogLayout(0).width);
    return {width, heightForWidth(width)};
}

void UpdateDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_actions->setFixedHeight(layoutActions(width(), false));
    layoutActions(width(), true);
}

void UpdateDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // A forced download stays; otherwise Escape closes, even where an
        // outside tap would not.
        if (!locked()) {
            Navigator::closeRouteOf(this);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdateDialog::applyTheme()
{
    if (m_listener == nullptr) {
        return; // the listener reports while it is being made
    }
    const Theme &theme = m_listener->theme();
    const QColor low = theme.color(colour::Role::surfaceContainerLow);
    // The spacing of the notes is in pixels: it grows with the text.
    if (theme.textScale != m_textScale) {
        m_textScale = theme.textScale;
        m_notes->setText(spacedParagraph(
            m_params.body.isEmpty() ? i18n::appLocalizations().discoverNewVersion() : m_params.body,
            kNotesLine * m_textScale));
        if (m_noticeText != nullptr) {
            m_noticeText->setText(
                spacedParagraph(m_params.downloadUnavailableText, kNoticeLine * m_textScale));
        }
    }
    const auto style = [&theme](QLabel *label, double size, int weight, QColor colour) {
        TextStyle text = theme.text.bodyMedium();
        text.size = size * theme.textScale;
        text.weight = weight;
        label->setFont(text.font());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    };
    style(m_title, 20, 700, theme.color(colour::Role::onSurface));
    style(m_tag, 14, 400, theme.color(colour::Role::onSurfaceVariant));
    style(m_notes, kNotesSize, 400, theme.color(colour::Role::onSurface));
    const QColor primary = theme.color(colour::Role::primary);
    if (auto *plate
        = static_cast<IconPlate *>(m_header->findChild<QWidget *>(QStringLiteral("updateIcon")))) {
        plate->accent = primary;
        plate->fill = blendOver(primary, 0.1, low);
        plate->border = atAlpha(primary, 0.2);
    }
    if (m_notice != nullptr) {
        const QColor error = theme.color(colour::Role::error);
        auto *notice = static_cast<UnavailableNotice *>(m_notice);
        notice->fill = blendOver(error, 0.08, low);
        notice->border = atAlpha(error, 0.3);
        if (auto *icon
            = static_cast<IconPlate *>(notice->findChild<QWidget *>(QStringLiteral("noticeIcon")))) {
            icon->accent = error;
        }
        style(m_noticeText, kNoticeSize, 400, theme.color(colour::Role::onSurfaceVariant));
    }
    update();
}

void UpdateDialog::paintEvent(QPaintEvent *)
{
    const Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(shape, theme.color(colour::Role::surfaceContainerLow));
    painter.save();
    painter.setClipPath(shape);
    const QRectF header(m_header->geometry());
    painter.fillRect(header, theme.color(colour::Role::surface));
    painter.fillRect(QRectF(header.left(), header.bottom() - 0.5, header.width(), 1),
        atAlpha(theme.color(colour::Role::outlineVariant), 0.32));
    painter.restore();
    painter.setPen(QPen(atAlpha(theme.color(colour::Role::outlineVariant), 0.38), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

UpdateDialogRoute::UpdateDialogRoute(UpdateDialog *dialog)
    : OverlayRoute(
        RouteKind::dialog, dialog,
        [dialog] {
            OverlayOptions options;
            options.barrier = QColor(0, 0, 0, 97);
            options.dismissible = !dialog->params().forceUpdate;
            // The layer holds the keyboard: Escape closes a forced prompt
            // that offers no download, and the dialog's own guard keeps one
            // that does.
            options.escapeDismisses = true;
            options.barrierLabel = [](const i18n::AppLocalizations &l) { return l.dismiss(); };
            return options;
        }(),
        CommonDialogRoute::kEnter, CommonDialogRoute::kExit)
{
    // What it offers is asked again at the next check; a forced one keeps its own guard.
    setHoldsNothing(true);
}

QRect UpdateDialogRoute::placeContent(const QRect &area) const
{
    const int width = std::min(static_cast<int>(resolveUpdateDialogLayout(area.width()).width),
        std::max(0, area.width() - 2 * kWindowInset));
    const int height
        = std::min(content()->heightForWidth(width), std::max(0, area.height() - 2 * kWindowInset));
    return {
        area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height};
}

void UpdateDialogRoute::paintContent(
    QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const
{
    painter.save();
    painter.setOpacity(status() == RouteStatus::reverse ? t : std::clamp(t / 0.3, 0.0, 1.0));
    const double scale = status() == RouteStatus::reverse ? 1.0 : 0.8 + 0.2 * t;
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.width() / 2, -box.height() / 2);
    painter.drawPixmap(QPointF(0, 0), picture);
    painter.restore();
}

QCoro::Task<std::optional<bool>> showUpdateDialog(QWidget *context, UpdateDialogParams params)
{
    if (Navigator::forPresenter(context, "showUpdateDialog") == nullptr) {
        co_return std::nullopt;
    }
    Navigator *navigator = Navigator::rootOf(context);
    auto *dialog = new UpdateDialog(std::move(params));
    auto shown = navigator->push<bool>(std::make_unique<UpdateDialogRoute>(dialog));
    std::optional<bool> chosen = co_await shown;
    co_return chosen;
}

} // namespace vantrel::ui::kit
