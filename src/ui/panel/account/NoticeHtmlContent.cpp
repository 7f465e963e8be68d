/*
 * Turns a notice's Markdown into themed HTML, shows it in a text browser whose height follows its
 * width, and puts that browser in a dialog for the pop-up. Text flows through noticeHtml into
 * render, which runs at construction and again on a theme change. The pop-up coroutine finds the
 * navigator, builds the dialog and pushes a route that sets the dialog's limits, reads its size
 * and centres it. Links go through the opener passed in, which is held by reference and must
 * outlive the widget.
 */
#include "ui/panel/account/NoticeHtmlContent.h"

#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "i18n/MarkdownHelper.h"
#include "panel/records/PanelDisplay.h"
#include "state/StateRoot.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/TransitionLayer.h"
#include "ui/kit/overlay/OverlayRoute.h"
#include "ui/panel/account/AccountParts.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::panel {

using colour::Role;

namespace {

// Six hexadecimal digits RRGGBB of the colour, alpha left out.
QString noticeHex(const QColor &colour)
{
    // The mask drops the alpha byte and the zero padding keeps six digits: red 0, green 10, blue
    // 255 gives #000aff.
    return QStringLiteral("#%1").arg(colour.rgba() & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

} // namespace

QString noticeHtml(const QString &content, const kit::Theme &theme)
{
    QString html = i18n::MarkdownHelper::convert(content);
    // Both patterns are static, so they are compiled once. The word boundary keeps a longer tag
    // name such as blockquotes from matching; attributes after the name are accepted and dropped.
    static const QRegularExpression open(
        QStringLiteral("<blockquote\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(
        QStringLiteral("</blockquote\\s*>"), QRegularExpression::CaseInsensitiveOption);
    const QString bar = noticeHex(theme.color(Role::primary));
    const QString fill = noticeHex(theme.color(Role::surfaceContainerHighest));
    // Each opening tag becomes a table opened up to its second cell, and each closing tag ends
    // that cell, row and table. The two replacements must stay in step, or the table is left
    // unbalanced. Nested quotes become nested tables.
    html.replace(open,
        QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:4px; "
                       "margin-bottom:4px;\"><tr><td width=\"4\" bgcolor=\"%1\"></td>"
                       "<td bgcolor=\"%2\" style=\"padding:8px 12px;\">")
            .arg(bar, fill));
    html.replace(close, QStringLiteral("</td></tr></table>"));
    return html;
}

NoticeHtmlContent::NoticeHtmlContent(vantrel::panel::ExternalUrlOpener &opener, const QString &content,
    std::optional<kit::TextRole> textStyle, QWidget *parent)
    : QTextBrowser(parent)
    , m_opener(opener)
    , m_content(content)
    , m_role(textStyle.value_or(kit::TextRole::bodyMedium))
{
    setObjectName(QStringLiteral("noticeHtmlContent"));
    setReadOnly(true);
    // The browser would otherwise load a clicked link itself as its next document. With this off a
    // click still emits anchorClicked, which is connected to openLink below.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With no margin, the height measured in heightForWidth is that of the text alone.
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { openLink(url.toString()); });
    m_listener = new kit::ThemeListener(this, [this] { render(); });
    // The listener covers later theme changes; this call, made once m_listener is set, gives the
    // first text.
    render();
}

bool NoticeHtmlContent::openLink(const QString &href)
{
    // The click handler drops the return value, so the result is also stored for lastLinkOpened.
    m_lastOpened = vantrel::panel::openPanelExternalUrl(m_opener, href, true);
    return m_lastOpened;
}

QVariant NoticeHtmlContent::loadResource(int, const QUrl &)
{
    // Notices are outside input: nothing they name is fetched or read from disk.
    return {};
}

// Colours are written into the HTML itself, so a new theme needs the text built again from
// m_content and not just a repaint.
void NoticeHtmlContent::render()
{
    // The pointer is null until the constructor's assignment is done, so a call made during the
    // listener's own construction returns here.
    if (m_listener == nullptr) {
        return;
    }
    const kit::Theme &theme = m_listener->theme();
    const QFont font = theme.text[m_role].font();
    setFont(font);
    document()->setDefaultFont(font);
    QPalette shades = palette();
    shades.setColor(QPalette::Text, theme.color(Role::onSurface));
    shades.setColor(QPalette::Base, Qt::transparent);
    shades.setColor(QPalette::Link, theme.color(Role::primary));
    setPalette(shades);
    // The default style sheet is applied while HTML is parsed, so it has to be set before setHtml;
    // set afterwards it would leave the links already shown unchanged.
    document()->setDefaultStyleSheet(
        QStringLiteral("a { color: %1; }").arg(noticeHex(theme.color(Role::primary))));
    setHtml(noticeHtml(m_content, theme));
    updateGeometry();
}

// Lays the live document out at the asked width, reads its height and puts the old width back, so
// the text on screen keeps its wrapping.
int NoticeHtmlContent::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    const qreal old = doc->textWidth();
    // A negative text width would mean no wrapping at all, so the width is held at 1 or more.
    doc->setTextWidth(std::max(1, width));
    // Rounded up so the last line is not cut: 120.2 becomes 121.
    const int height = static_cast<int>(std::ceil(doc->size().height()));
    doc->setTextWidth(old);
    return height;
}

QSize NoticeHtmlContent::sizeHint() const
{
    // The height for the width it has, but never its width as the wish: a card that will not
    // shrink below its content's wish would keep the text as wide as it once was.
    const int width = this->width() > 0 ? this->width() : kHintWidth;
    return {kHintWidth, heightForWidth(width)};
}

QSize NoticeHtmlContent::minimumSizeHint() const
{
    return {0, 0};
}

void NoticeHtmlContent::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // A new width can wrap the text to another height, so the layout is asked again. Asking just
    // on a difference ends the round once the height fits.
    const int wanted = heightForWidth(width());
    if (wanted != height()) {
        updateGeometry();
    }
}

// A screen of 1200 with a sidebar of 200 leaves 952, cut to 760; one of 900 leaves 652, used as it
// is. At 899 the sidebar is ignored and 851 is cut to 560. At 300 the remaining 252 is raised to
// 280.
double noticePopupMaxWidth(double screenWidth, double sideWidth)
{
    const bool wide = screenWidth >= 900;
    const double side = wide ? sideWidth : 0;
    return std::clamp(screenWidth - side - 48, 280.0, wide ? 760.0 : 560.0);
}

namespace {

// The pop-up's surface: title, the notice's text scrolling inside, and the confirm button.
class NoticePopupDialog final : public QWidget {
public:
    NoticePopupDialog(vantrel::panel::ExternalUrlOpener &opener, const vantrel::panel::UserNotice &notice)
        : m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
        setObjectName(QStringLiteral("noticePopupDialog"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 12);
        column->setSpacing(16);
        auto *title = new PanelLabel(kit::TextRole::headlineSmall, Role::onSurface);
        title->setObjectName(QStringLiteral("noticePopupTitle"));
        title->setWordWrap(true);
        title->setText(notice.title);
        column->addWidget(title);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_html = new NoticeHtmlContent(opener, notice.content);
        m_scroll->setWidget(m_html);
        // The scroll area turns the background filling of its widget on: the notice's text keeps
        // the pop-up's surface under it instead of a band of the window colour.
        m_html->setAutoFillBackground(false);
        // The stretch makes the text take up the spare or missing height, while the title and the
        // button row keep theirs.
        column->addWidget(m_scroll, 1);
        auto *row = new QHBoxLayout;
        row->addStretch();
        auto *confirm = new kit::Button(kit::ButtonKind::text, i18n::appLocalizations().confirm());
        confirm->setObjectName(QStringLiteral("noticePopupConfirm"));
        i18n::bindText(confirm, [](const i18n::AppLocalizations &l) { return l.confirm(); });
        connect(confirm, &QAbstractButton::clicked, this, [this] { kit::Navigator::closeRouteOf(this); });
        row->addWidget(confirm);
        column->addLayout(row);
    }

    // The route calls this on each placement before it reads sizeHint, which is computed from both
    // values.
    void setLimits(double maxWidth, int maxHeight)
    {
        m_maxWidth = maxWidth;
        m_maxHeight = maxHeight;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        const int width = static_cast<int>(m_maxWidth);
        const int inner = width - 48;
        // The fixed part is the top and bottom margins (24 and 12), two gaps of 16, the title
        // wrapped to the inner width and the button row. Items 0 and 2 are found by position, so
        // the order in which the constructor fills the column matters. For a width of 560 the
        // inner width is 512.
        const int chrome = 24 + 12 + 16 + 16 + layout()->itemAt(0)->widget()->heightForWidth(inner)
            + layout()->itemAt(2)->sizeHint().height();
        return {width, std::min(m_maxHeight, chrome + m_html->heightForWidth(inner - 2))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 28, 28);
        painter.fillPath(shape, m_listener->theme().color(Role::surfaceContainerHigh));
    }

private:
    kit::ThemeListener *m_listener;
    QScrollArea *m_scroll;
    NoticeHtmlContent *m_html;
    double m_maxWidth = 280;
    int m_maxHeight = 400;
};

// Centres the pop-up inside insets of 24, the left one past the sidebar.
class NoticePopupRoute final : public kit::OverlayRoute {
public:
    NoticePopupRoute(NoticePopupDialog *dialog, double sideWidth)
        : OverlayRoute(
            kit::RouteKind::dialog, dialog, options(), kit::motion::Duration(150), kit::motion::Duration(75))
        , m_dialog(dialog)
        , m_side(sideWidth)
    {
        setHoldsNothing(true);
    }

    QRect placeContent(const QRect &area) const override
    {
        // In an area of 1200 by 800 with a sidebar of 200 the room starts at 224 and is 952 wide;
        // a dialog of 760 then starts at 224 + 96 = 320.
        const QRect room = area.adjusted(static_cast<int>(m_side) + 24, 24, -24, -24);
        m_dialog->setLimits(noticePopupMaxWidth(area.width(), m_side), std::max(0, room.height()));
        // The limits must be set before this size is read. The lower bound of 280 can exceed the
        // room, as in an area 300 wide with 252 left, so the size is cut to the room.
        const QSize wanted = m_dialog->sizeHint().boundedTo(room.size().expandedTo(QSize(0, 0)));
        return {room.left() + (room.width() - wanted.width()) / 2,
            room.top() + (room.height() - wanted.height()) / 2, wanted.width(), wanted.height()};
    }

    void paintContent(QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const override
    {
        const QPointF centre(box.width() / 2, box.height() / 2);
        // Closing just fades with t. Opening reaches full opacity at t = 0.3 while the factor
        // passed with the centre point goes from 0.8 to 1.0; at t = 0.15 they are 0.5 and 0.83.
        if (status() == kit::RouteStatus::reverse) {
            kit::paintSnapshot(painter, picture, box.topLeft(), t);
            return;
        }
        const double opacity = std::clamp(t / 0.3, 0.0, 1.0);
        kit::paintSnapshot(painter, picture, box.topLeft(), opacity, 0.8 + 0.2 * t, centre);
    }

private:
    // Static because the constructor calls it for the base class argument, before the route itself
    // exists.
    static kit::OverlayOptions options()
    {
        kit::OverlayOptions options;
        options.barrier = QColor(0, 0, 0, 97);
        options.barrierLabel = [](const i18n::AppLocalizations &l) { return l.dismiss(); };
        return options;
    }

    QPointer<NoticePopupDialog> m_dialog;
    double m_side;
};

} // namespace

// The notice is taken by value so that it lives in the coroutine. The context is a reference and
// is read just before the co_await, not after it.
QCoro::Task<void> showPanelNoticePopupDialog(
    const PanelScreenContext &context, QWidget *caller, vantrel::panel::UserNotice notice)
{
    kit::Navigator *navigator = kit::Navigator::forPresenter(caller, "showPanelNoticePopupDialog");
    if (navigator == nullptr) {
        co_return;
    }
    // The sidebar width is read once and kept by the route, so a later change of the sidebar does
    // not move an open dialog.
    const double screenWidth = navigator->width();
    const double sideWidth
        = screenWidth >= 900 ? context.root.runTimeStates().sideWidthProvider().value() : 0.0;
    auto *dialog = new NoticePopupDialog(context.urlOpener, notice);
    auto shown = navigator->pushRoute(std::make_unique<NoticePopupRoute>(dialog, sideWidth));
    co_await shown;
}

} // namespace vantrel::ui::panel
