/*
 * Builds the about page: a painted green header with the version and description above a scrolling
 * column of action cards. Small private widgets draw their own shapes in fixed colours, while the
 * page background and the "More" title follow the theme. Texts are bound to the localizations
 * instead of being set once. The cards hand their work to the app controller or its services, and
 * the longer actions run as detached coroutines. The version pill sits inside a detector whose
 * callback turns developer mode on in the stored settings.
 */
#include "ui/settings/AboutView.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/settings/DeveloperModeDetector.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;

// The page's own colours: it looks the same in every theme.
const QColor kAboutGreen = QColor::fromRgba(0xFF458145);
// The alpha byte comes first: 0xB3 is 179 of 255. fromRgba is needed here because QColor's plain
// QRgb constructor ignores alpha.
const QColor kAboutCardFill = QColor::fromRgba(0xB3F1F3F4); // 0xFFF1F3F4 at 70 %
const QColor kAboutCardBorder = QColor(0, 0, 0, 8); // black at 3 %
const QColor kAboutIconTile = QColor::fromRgba(0xFFDCE7DC);
const QColor kAboutCardTitle = QColor::fromRgba(0xFF333333);
const QColor kAboutChevron = QColor::fromRgba(0xFF9E9E9E);
const QColor kAboutTitleBox = QColor::fromRgba(0xFFE8F5E9);

constexpr double kHeaderRadius = 48;
constexpr double kCircleSize = 160;
// The reach is how far a circle sticks out past the header's edge, and the drop is how far below
// the top the left circle starts. The left one covers x from -60 to 100 and y from 140 to 300.
constexpr double kCircleReach = 60;
constexpr double kCircleDrop = 140;
constexpr int kBodyInset = 24;

// Starts from the widget's own font, so the family is kept and only size and weight change. Pixel
// sizes are whole numbers in QFont, hence the rounding.
QFont aboutFont(const QWidget *widget, double pixelSize, int weight)
{
    QFont font = widget->font();
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Plain text keeps a localized string from being read as markup, and changing a copy of the
// label's palette leaves its other colours as they were.
QLabel *aboutLabel(QColor colour, double size, int weight)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setFont(aboutFont(label, size, weight));
    return label;
}

// The green header: rounded at the bottom, with the grid and two pale
// circles behind whatever it holds.
class AboutHeader final : public QWidget {
public:
    // The area outside the rounded bottom corners is never painted, so the page behind has to show
    // through there.
    AboutHeader() { setAttribute(Qt::WA_OpaquePaintEvent, false); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath shape;
        shape.moveTo(box.topLeft());
        shape.lineTo(box.topRight());
        shape.lineTo(box.right(), box.bottom() - kHeaderRadius);
        // The corner itself is the control point: the curve leaves the side 48 above the bottom
        // and meets the bottom edge 48 in from the side.
        shape.quadTo(box.bottomRight(), QPointF(box.right() - kHeaderRadius, box.bottom()));
        shape.lineTo(box.left() + kHeaderRadius, box.bottom());
        shape.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - kHeaderRadius));
        shape.closeSubpath();
        // Without the clip, the grid and the circles would run over the rounded corners.
        painter.setClipPath(shape);
        painter.fillPath(shape, kAboutGreen);
        GridPainter().paint(painter, box.size());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 15)); // white at 6 %
        painter.drawEllipse(QRectF(-kCircleReach, kCircleDrop, kCircleSize, kCircleSize));
        // The right circle reaches out past the top and the side: in a header 400 wide it covers x
        // from 300 to 460 and y from -60 to 100, and the clip cuts off the rest.
        painter.drawEllipse(
            QRectF(box.width() + kCircleReach - kCircleSize, -kCircleReach, kCircleSize, kCircleSize));
    }
};

class AboutCloseButton final : public QAbstractButton {
public:
    AboutCloseButton()
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus shows the same disc as hovering, and a press shows a stronger one.
        if (isDown() || underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, isDown() ? 40 : 26));
            painter.drawEllipse(QRectF(rect()));
        }
        kit::paintIcon(painter, QRectF(8, 8, 24, 24), QStringLiteral("close"), Qt::white);
    }
    void enterEvent(QEnterEvent *event) override
    {
        // paintEvent reads underMouse(), so the button has to be repainted when the pointer comes
        // in and, below, when it leaves.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

// The white pill with the check mark and the version.
class AboutVersionPill final : public QWidget {
public:
    // Empty room on each side of the pill for its shadow. The widest shadow layer reaches 6
    // outwards and is moved 4 down, so it ends 10 below the pill, inside these 14.
    static constexpr int kShadowRoom = 14;

    explicit AboutVersionPill(QString text)
        : m_text(std::move(text))
    {
        setObjectName(QStringLiteral("versionPill"));
        setAccessibleName(m_text);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        // Must use the same font as paintEvent, or the text would not fit the pill. The width adds
        // padding 24, icon 24, gap 10, the text and padding 24: a text 50 wide gives 132, and 160
        // with the shadow room. The height is at least 12 + 24 + 12 = 48, or 76 with the room.
        const QFontMetricsF metrics(aboutFont(this, 16, 900));
        const double pillWidth = 24 + 24 + 10 + metrics.horizontalAdvance(m_text) + 24;
        const double pillHeight = 12 + std::max(24.0, metrics.height()) + 12;
        return QSize(qCeil(pillWidth), qCeil(pillHeight)) + QSize(kShadowRoom * 2, kShadowRoom * 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
        // Half the height gives fully round ends, so a pill 48 high gets 24; the cap of 30 matters
        // only above a height of 60.
        const double radius = std::min(30.0, pill.height() / 2);
        // A soft shadow, 4 down with a blur of 12, in black at 8 % overall.
        painter.setPen(Qt::NoPen);
        // Draws six faint layers from the largest to the smallest, growing the pill by 6 down to 1
        // on each side. They overlap most near the pill, so the shadow fades outwards.
        for (int step = 6; step >= 1; --step) {
            const double spread = step * 2.0;
            painter.setBrush(QColor(0, 0, 0, 4));
            painter.drawRoundedRect(
                pill.translated(0, 4).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                radius + spread / 2, radius + spread / 2);
        }
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(pill, radius, radius);
        const QRectF inner = pill.adjusted(24, 12, -24, -12);
        kit::paintIcon(painter, QRectF(inner.left(), inner.center().y() - 12, 24, 24),
            QStringLiteral("check_circle"), kAboutGreen);
        painter.setFont(aboutFont(this, 16, 900));
        painter.setPen(kAboutGreen);
        // The text starts 34 into the inner area: the icon's 24 and a gap of 10.
        painter.drawText(inner.adjusted(34, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

// The pale box around the description.
class AboutDescriptionBox final : public QWidget {
public:
    explicit AboutDescriptionBox(QLabel *label)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 10, 20, 10);
        // The layout makes the label a child of this box, which then owns it.
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the pen's width of 1.2, so the border is not cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
        painter.setBrush(QColor(255, 255, 255, 20)); // white at 8 %
        painter.setPen(QPen(QColor(255, 255, 255, 51), 1.2)); // white at 20 %
        painter.drawRoundedRect(box, 20, 20);
    }
};

// The small tile beside "More".
class AboutTitleBox final : public QWidget {
public:
    AboutTitleBox() { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kAboutTitleBox);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        kit::paintIcon(painter, QRectF(6, 6, 20, 20), QStringLiteral("grid_view"), kAboutGreen);
    }
};

// One action card, pressable as a whole.
class AboutInfoCard final : public QAbstractButton {
public:
    AboutInfoCard(QString icon, std::function<void()> onPressed)
        : m_icon(std::move(icon))
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Has Qt repaint the card when the pointer enters or leaves, which the hover shade in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
            if (onPressed) {
                onPressed();
            }
        });
    }
    // The height is the 44 of the icon tile with 14 above and below, 72 in total. The minimum size
    // has the same height, so a narrow card loses title width and not height.
    QSize sizeHint() const override { return {320, 14 + 44 + 14}; }
    QSize minimumSizeHint() const override { return {160, 72}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half of the one pixel border, so the stroke stays inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 18, 18);
        painter.fillPath(shape, kAboutCardFill);
        // The shade goes over the fill but under the border, the icon and the title, which keep
        // their colours.
        if (isDown() || underMouse()) {
            painter.fillPath(shape, QColor(0, 0, 0, isDown() ? 20 : 10));
        }
        painter.setPen(QPen(kAboutCardBorder, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        if (hasFocus()) {
            kit::paintFocusRing(painter, box, 18, kAboutGreen);
        }
        const QRectF tile(14, (height() - 44) / 2.0, 44, 44);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kAboutIconTile);
        painter.drawRoundedRect(tile, 12, 12);
        kit::paintIcon(painter, tile.adjusted(10, 10, -10, -10), m_icon, kAboutGreen);
        const QRectF chevron(width() - 14 - 20, (height() - 20) / 2.0, 20, 20);
        kit::paintIcon(painter, chevron, QStringLiteral("chevron_right"), kAboutChevron);
        // Starts 16 after the tile and ends 8 before the chevron. In a card 320 wide the tile ends
        // at 58 and the chevron starts at 286, so the title runs from 74 to 278, a width of 204.
        const QRectF title(tile.right() + 16, 0, chevron.left() - tile.right() - 24, height());
        painter.setFont(aboutFont(this, 16, 600));
        painter.setPen(kAboutCardTitle);
        // Only the painted copy is shortened; text() keeps the whole title.
        const QString shown = QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, title.width());
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString m_icon;
};

} // namespace

// Gives the positions from 0 up to and including the extent: an extent of exactly two steps gives
// three lines, and an extent of 0 gives one. A negative extent gives none. The step has to be
// positive for the loop to end.
QList<double> GridPainter::lineOffsets(double extent)
{
    QList<double> offsets;
    for (double at = 0; at <= extent; at += kStep) {
        offsets << at;
    }
    return offsets;
}

void GridPainter::paint(QPainter &painter, const QSizeF &size) const
{
    // Saved and restored so that the caller's pen is unchanged afterwards.
    painter.save();
    painter.setPen(QPen(QColor(255, 255, 255, 10), 1)); // white at 4 %
    for (const double x : lineOffsets(size.width())) {
        painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    }
    for (const double y : lineOffsets(size.height())) {
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    }
    painter.restore();
}

AboutView::AboutView(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("aboutView"));

    auto *header = new AboutHeader;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 40);
    headerColumn->setSpacing(0);

    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 4, 16, 4);
    barRow->setSpacing(4);
    auto *close = new AboutCloseButton;
    close->setObjectName(QStringLiteral("aboutClose"));
    connect(close, &QAbstractButton::clicked, this, [this] { kit::Navigator::closeRouteOf(this); });
    auto *title = aboutLabel(Qt::white, 20, 400);
    i18n::bindText(title, [](const AppLocalizations &l) { return l.about(); });
    // The button paints only an icon, so its text goes to the accessible name instead of the
    // button's label.
    i18n::bindText(
        close, [](const AppLocalizations &l) { return l.close(); },
        [close](const QString &text) { close->setAccessibleName(text); });
    barRow->addWidget(close);
    barRow->addWidget(title, 1);
    headerColumn->addWidget(bar);
    // The pill's widget already has 14 of empty shadow room, which is taken off so that 30 is the
    // gap to the visible pill; the same holds below it.
    headerColumn->addSpacing(30 - AboutVersionPill::kShadowRoom);

    // QStringLiteral needs VANTREL_VERSION to be defined as a string literal at build time.
    auto *pill = new AboutVersionPill(u'v' + QStringLiteral(VANTREL_VERSION));
    m_pill = pill;
    m_detector = new DeveloperModeDetector(
        pill, m_controller.globalState().clock(), [this] { enableDeveloperMode(); });
    headerColumn->addWidget(m_detector, 0, Qt::AlignHCenter);
    headerColumn->addSpacing(30 - AboutVersionPill::kShadowRoom);

    auto *description = aboutLabel(Qt::white, 15, 400);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);
    i18n::bindText(description, [](const AppLocalizations &l) { return l.desc(); });
    auto *descriptionRow = new QHBoxLayout;
    descriptionRow->setContentsMargins(32, 0, 32, 0);
    descriptionRow->addWidget(new AboutDescriptionBox(description));
    headerColumn->addLayout(descriptionRow);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(kBodyInset, kBodyInset, kBodyInset, kBodyInset);
    bodyColumn->setSpacing(0);
    auto *moreRow = new QHBoxLayout;
    moreRow->setSpacing(12);
    moreRow->addWidget(new AboutTitleBox);
    auto *more = new QLabel;
    more->setTextFormat(Qt::PlainText);
    more->setFont(aboutFont(more, 16, 600));
    i18n::bindText(more, [](const AppLocalizations &l) { return l.more(); });
    moreRow->addWidget(more, 1);
    bodyColumn->addLayout(moreRow);

    // Makes a card whose title follows the localizations. The name becomes the object name, by
    // which the card can be found whatever the language.
    auto card = [](const char *name, const QString &icon, i18n::TextOf text, std::function<void()> action) {
        auto *widget = new AboutInfoCard(icon, std::move(action));
        widget->setObjectName(QString::fromLatin1(name));
        i18n::bindText(widget, std::move(text));
        return widget;
    };
    // A click handler cannot await, so the coroutine is detached and runs on by itself.
    m_checkUpdate = card(
        "checkUpdate", QStringLiteral("download"), [](const AppLocalizations &l) { return l.checkUpdate(); },
        [this] { async::detach(checkUpdate()); });
    m_export = card(
        "exportDiagnosticLogs", QStringLiteral("bug_report"),
        [](const AppLocalizations &l) { return l.exportDiagnosticLogs(); },
        [this] { async::detach(exportDiagnosticLogs()); });
    m_openFolder = card(
        "openLogFolder", QStringLiteral("folder_open"),
        [](const AppLocalizations &l) { return l.openLogFolder(); }, [this] { openLogFolder(); });
    bodyColumn->addSpacing(20);
    bodyColumn->addWidget(m_checkUpdate);
    bodyColumn->addSpacing(12);
    bodyColumn->addWidget(m_export);
    bodyColumn->addSpacing(12);
    bodyColumn->addWidget(m_openFolder);
    bodyColumn->addStretch(1);

    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(body);
    // This has to come after setWidget, which turns the body's background filling on. With both
    // fills off, the surface painted by the page shows through the scroll area.
    body->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(area);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(area, 1);

    // The page's background and the "More" title follow the theme.
    auto applyTheme = [this, more] {
        // The fallback covers a call made before the listener has been assigned.
        const kit::Theme &theme
            = m_themeListener != nullptr ? m_themeListener->theme() : kit::fallbackTheme();
        QPalette palette = more->palette();
        palette.setColor(QPalette::WindowText, theme.color(colour::Role::onSurface));
        more->setPalette(palette);
        update();
    };
    m_themeListener = new kit::ThemeListener(this, applyTheme);
    // Run once by hand, so the title has its colour from the start without waiting for a theme
    // change.
    applyTheme();
}

void AboutView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The listener is used without a check because the constructor sets it before the page can be
    // painted.
    painter.fillRect(rect(), m_themeListener->theme().color(colour::Role::surface));
}

void AboutView::enableDeveloperMode()
{
    // Changes a copy of the current settings, so the other settings keep their values. Calling
    // this again leaves the setting on and shows the notice again.
    m_controller.root().configStates().appSettingProvider().updateState(
        [](const model::AppSettingProps &settings) {
            model::AppSettingProps next = settings;
            next.developerMode = true;
            return next;
        });
    kit::showNotifier(this, i18n::appLocalizations().developerModeEnableTip());
}

QCoro::Task<void> AboutView::checkUpdate()
{
    auto checking = m_controller.checkUpdate();
    co_await checking;
}

QCoro::Task<void> AboutView::exportDiagnosticLogs()
{
    const QPointer<AboutView> self(this);
    auto exporting = m_controller.exportDiagnosticLogs();
    const bool written = co_await exporting;
    // The page may be closed while the export runs, so the pointer is checked before the notice
    // uses this page. When nothing was written, no notice is shown here.
    if (written && self) {
        kit::showNotifier(this, i18n::appLocalizations().exportSuccess());
    }
}

void AboutView::openLogFolder()
{
    // Only a failure is reported; when the folder opens, the page stays silent.
    if (!m_controller.globalState().services().diagnosticLog().openLogDir()) {
        kit::showNotifier(this, i18n::appLocalizations().openLogFolderFailed());
    }
}

} // namespace vantrel::ui::settings
