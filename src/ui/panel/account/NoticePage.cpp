/*
 * Shows notices in two places: a one-line banner for the latest marquee notice, and a page listing
 * them as cards that unfold. The banner recomputes itself whenever the config, user or notice
 * state changes, and hides when there is nothing to show. The page draws its empty state first,
 * then fetches; a successful fetch replaces the stored list and rebuilds the body with new cards.
 * A card starts with a hint and builds its full text on the first unfolding, animating the height
 * between the two.
 */
#include "ui/panel/account/NoticePage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/AppConfig.h"
#include "panel/records/PanelDisplay.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/NoticeNotifier.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/panel/account/AccountParts.h"
#include "ui/panel/account/NoticeHtmlContent.h"
#include "ui/panel/common/PanelCachedImage.h"
#include "ui/panel/common/PanelRefreshHelper.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vantrel::ui::panel {

using colour::Role;
using vantrel::panel::UserNotice;

// The title is used if it has any text; otherwise the content is flattened to one line. The result
// can be empty, which the banner takes as nothing to show.
QString noticeHeadline(const UserNotice &notice)
{
    QString headline = notice.title.trimmed();
    if (headline.isEmpty()) {
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        static const QRegularExpression marks(QStringLiteral("[#>*_`\\[\\]()\\-]"));
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        headline = notice.content;
        // Tags go first, because the marks include the closing angle bracket and removing it early
        // would leave tag names in the text. Replacing with blanks keeps neighbouring words apart,
        // and the last pass joins the blanks: "## New [plan](/buy)" becomes "New plan /buy".
        headline.replace(tags, QStringLiteral(" "));
        headline.replace(marks, QStringLiteral(" "));
        headline.replace(blanks, QStringLiteral(" "));
        headline = headline.trimmed();
    }
    // The limit applies before the dots are added, so the result has at most 83 characters.
    // Trimming again avoids a blank in front of the dots.
    if (headline.size() > 80) {
        headline = headline.left(80).trimmed() + QStringLiteral("...");
    }
    return headline;
}

NoticeMarqueeBanner::NoticeMarqueeBanner(PanelScreenContext context, Opener onOpenNotice, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onOpen(std::move(onOpenNotice))
    , m_text(new PanelLabel(kit::TextRole::bodyMedium, Role::onSurfaceVariant))
{
    setObjectName(QStringLiteral("noticeMarqueeBanner"));
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(new AccountIcon(QStringLiteral("campaign"), Role::primary, 18));
    m_text->setMediumWeight(true);
    m_text->setElided(true);
    row->addWidget(m_text, 1);
    m_card = new kit::CommonCard(model::CommonCardType::plain, inner);
    // The handler reads m_notice at the moment of the press, so it is set once here and still
    // opens whichever notice the last refresh chose.
    m_card->setOnPressed([this] {
        if (m_notice && m_onOpen) {
            m_onOpen(*m_notice);
        }
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->addWidget(m_card);
    // Each of the three states can change whether a notice may be shown, so they share one handler
    // that works everything out again.
    m_subscriptions.append(m_context.config.listen(
        this, [this](const auto *, const auto &) { refresh(); }, state::Delivery::OnChange));
    m_subscriptions.append(m_context.user.listen(
        this, [this](const auto *, const auto &) { refresh(); }, state::Delivery::OnChange));
    m_subscriptions.append(m_context.notices.listen(
        this, [this](const auto *, const auto &) { refresh(); }, state::Delivery::OnChange));
    // The listeners are for changes, so the state as it stands now is taken over by this call.
    refresh();
}

QString NoticeMarqueeBanner::headline() const
{
    return m_text->text();
}

// Chooses the notice from the current states without relying on which of them changed. The config
// must exist and have notices switched on, the user must be logged in, and the list must be loaded
// and not empty.
void NoticeMarqueeBanner::refresh()
{
    const vantrel::panel::SharedAppConfig config = m_context.config.state().config;
    const vantrel::panel::NoticeState &notices = m_context.notices.state();
    std::optional<UserNotice> chosen;
    if (config && config->notice && m_context.user.state().isLoggedIn
        && notices.status == vantrel::panel::NoticeState::Status::loaded && !notices.notices.isEmpty()) {
        chosen = vantrel::panel::latestMarqueeNotice(notices.notices);
    }
    const QString headline = chosen ? noticeHeadline(*chosen) : QString();
    if (headline.isEmpty()) {
        // Clearing the notice along with the text leaves a press with nothing to open. Hiding the
        // whole widget also frees its space in the parent's layout.
        m_notice.reset();
        m_text->clear();
        setVisible(false);
        return;
    }
    m_notice = chosen;
    m_text->setText(headline);
    // The label shortens a long headline to its width, so the tooltip and the accessible name
    // carry it whole.
    m_card->setToolTip(headline);
    m_card->setAccessibleName(headline);
    setVisible(true);
}

namespace {

// The card's header band: the primary colour at 65 %.
class NoticeBand final : public QWidget {
public:
    explicit NoticeBand(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor fill = m_listener->theme().color(Role::primary);
        fill.setAlphaF(0.65);
        painter.fillRect(rect(), fill);
    }

private:
    kit::ThemeListener *m_listener;
};

// A box that keeps the 16:9 shape of the card's width.
class NoticePictureBox final : public QWidget {
public:
    explicit NoticePictureBox(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // A width of 320 gives 180, the same shape as the size hint; a width of 100 gives 56.25,
    // rounded to 56.
    int heightForWidth(int width) const override { return static_cast<int>(std::lround(width * 9.0 / 16.0)); }
    QSize sizeHint() const override { return {320, 180}; }

    // The picture is asked for once the box knows its width, so it is never decoded at full size.
    void setPicture(PanelCachedImage *picture, const QString &url)
    {
        m_picture = picture;
        m_url = url;
        // Does nothing while the box has no width; the resize event then makes the request.
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The box has no layout, so its direct children are stretched to it by hand. Deeper
        // widgets are left to their own parents.
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            child->setGeometry(rect());
        }
        fit();
    }

private:
    // Decoded at the box's own pixels, so painting it never scales a large picture down.
    void fit()
    {
        if (m_picture == nullptr || width() <= 0) {
            return;
        }
        // Sizes are in device pixels: a box 400 wide at a ratio of 1.5 decodes at 600 by 338.
        const double ratio = devicePixelRatioF();
        m_picture->setDecodeSize(static_cast<int>(std::lround(width() * ratio)),
            static_cast<int>(std::lround(width() * 9.0 / 16.0 * ratio)));
        // The decode size is set before the address, so the first load already uses it. Later
        // resizes find the address unchanged and do not set it again.
        if (m_picture->url() != m_url) {
            m_picture->setUrl(m_url);
        }
    }

    // Becomes null by itself if the picture is destroyed before the box, which fit checks for.
    QPointer<PanelCachedImage> m_picture;
    QString m_url;
};

// A flat fill of the highest container with one centred part.
class NoticeFill final : public QWidget {
public:
    explicit NoticeFill(QWidget *centre, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_listener(new kit::ThemeListener(this, [this] { update(); }))
    {
        auto *layout = new QVBoxLayout(this);
        // Centre alignment leaves the part at its own size instead of stretching it over the fill.
        layout->addWidget(centre, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_listener->theme().color(Role::surfaceContainerHighest));
    }

private:
    kit::ThemeListener *m_listener;
};

// The divider above the details: the outline-variant colour at half strength, painted in the
// theme of the moment.
class NoticeDivider final : public QWidget {
public:
    explicit NoticeDivider(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(1);
        // The listener just triggers the repaint, so its pointer is not kept; paintEvent looks the
        // theme up through the widget.
        new kit::ThemeListener(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor colour = kit::themeOf(this).color(Role::outlineVariant);
        colour.setAlphaF(0.5);
        QPainter(this).fillRect(rect(), colour);
    }
};

} // namespace

// Builds the header band, the picture if there is one, and the section with the collapsed hint.
// The full text is left to showSection, so a long list of cards does not parse each notice up
// front. Widgets created without a parent get one when their layout is installed in the card.
NoticeCard::NoticeCard(PanelScreenContext context, UserNotice notice, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_notice(std::move(notice))
    , m_arrow(new AccountIcon(QStringLiteral("expand_more"), Role::onPrimary, 20))
    , m_section(new QWidget)
    , m_collapsed(new QWidget)
    , m_height(new QVariantAnimation(this))
    , m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("noticeCard"));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *band = new NoticeBand;
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(14, 10, 14, 10);
    bandRow->setSpacing(8);
    bandRow->addWidget(new AccountIcon(QStringLiteral("campaign"), Role::onPrimary, 20));
    auto *title = new PanelLabel(kit::TextRole::titleSmall, Role::onPrimary);
    title->setObjectName(QStringLiteral("noticeCardTitle"));
    title->setBold(true);
    title->setElided(true);
    title->setText(m_notice.title);
    bandRow->addWidget(title, 1);
    auto *calendar = new AccountIcon(QStringLiteral("calendar_today"), Role::onPrimary, 14);
    calendar->setOpacity(0.7);
    bandRow->addWidget(calendar);
    auto *date = new PanelLabel(kit::TextRole::bodySmall, Role::onPrimary);
    date->setOpacity(0.7);
    // The timestamp is in seconds since the epoch and is shown as a local date: 23:30 UTC falls on
    // the next day for a reader at UTC+2.
    date->setText(vantrel::panel::formatPanelDate(
        QDateTime::fromSecsSinceEpoch(m_notice.createdAt).toLocalTime(), QStringLiteral("yyyy-MM-dd")));
    bandRow->addWidget(date);
    bandRow->addWidget(m_arrow);
    column->addWidget(band);

    // A missing address, an empty one and one made of blanks are treated alike: the card gets no
    // picture box.
    const QString image = m_notice.imgUrl.value_or(QString()).trimmed();
    if (!image.isEmpty()) {
        auto *box = new NoticePictureBox;
        box->setObjectName(QStringLiteral("noticeCardPicture"));
        PanelCachedImage::Options options;
        options.fit = PanelImageFit::cover;
        // Placeholder and error view are factories that build a new widget on each call, parented
        // to the holder they are given.
        options.placeholder = [](QWidget *holder) -> QWidget * {
            auto *spinner = new kit::CircularProgress;
            spinner->setObjectName(QStringLiteral("noticeCardSpinner"));
            spinner->setFixedSize(26, 26);
            spinner->setStrokeWidth(2.4);
            spinner->setValue(std::nullopt);
            return new NoticeFill(spinner, holder);
        };
        options.error = [](QWidget *holder, const QString &) -> QWidget * {
            auto *icon = new AccountIcon(QStringLiteral("broken_image"), Role::onSurfaceVariant, 30);
            icon->setObjectName(QStringLiteral("noticeCardBrokenImage"));
            return new NoticeFill(icon, holder);
        };
        options.gapless = true;
        // The picture is a child of the box, so the box's resize event sizes it. Its address goes
        // through setPicture instead of being set here, which holds the load back until the width
        // is known.
        auto *picture = new PanelCachedImage(m_context.imageCache, options, box);
        box->setPicture(picture, image);
        m_picture = box;
        column->addWidget(box);
    }

    auto *sectionColumn = new QVBoxLayout(m_section);
    sectionColumn->setContentsMargins(14, 12, 14, 12);
    sectionColumn->setSpacing(0);
    auto *collapsedRow = new QHBoxLayout(m_collapsed);
    collapsedRow->setContentsMargins(0, 0, 0, 0);
    collapsedRow->setSpacing(6);
    collapsedRow->addWidget(new AccountIcon(QStringLiteral("info_outline"), Role::onSurfaceVariant, 16));
    auto *hint = new PanelLabel(kit::TextRole::bodySmall, Role::onSurfaceVariant);
    i18n::bindText(hint, [](const i18n::AppLocalizations &texts) { return texts.clickToViewDetails(); });
    collapsedRow->addWidget(hint, 1);
    sectionColumn->addWidget(m_collapsed);
    column->addWidget(m_section);

    m_card = new kit::CommonCard(model::CommonCardType::plain, inner);
    m_card->setRadius(14);
    m_card->setOnPressed([this] { toggle(); });
    m_card->setAccessibleName(m_notice.title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);

    // Each step pins the section to one height, and the layouts around it follow.
    connect(m_height, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { m_section->setFixedHeight(value.toInt()); });
    // Lifts the pin at the end. Otherwise the section would keep the last height and cut its text
    // when a narrower window wraps it to more lines.
    connect(m_height, &QVariantAnimation::finished, this, [this] {
        m_section->setMinimumHeight(0);
        m_section->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    connect(m_turn, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { m_arrow->setTurn(value.toDouble()); });
}

void NoticeCard::toggle()
{
    m_expanded = !m_expanded;
    showSection(true);
}

// Swaps the hint and the details, then moves the section from its old height to the new one. The
// order matters: the old height is read before the swap and the target after it, since a layout
// leaves hidden widgets out of its measure.
void NoticeCard::showSection(bool animate)
{
    // During a running animation this is the height reached so far, so a second press continues
    // from there without a jump.
    const int from = m_section->height();
    if (m_expanded) {
        m_collapsed->hide();
        // Built on the first unfolding and afterwards just hidden and shown, so the text is parsed
        // once per card apart from theme changes.
        if (!m_details) {
            auto *details = new QWidget;
            auto *column = new QVBoxLayout(details);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(12);
            column->addWidget(new NoticeDivider);
            column->addWidget(new NoticeHtmlContent(m_context.urlOpener, m_notice.content));
            m_details = details;
            m_section->layout()->addWidget(details);
        }
        m_details->show();
    } else {
        if (m_details) {
            m_details->hide();
        }
        m_collapsed->show();
    }
    // The target includes the section's own margins of 12 above and below. The width is held at 1
    // or more for a section that has not been laid out yet.
    const int to = m_section->layout()->totalHeightForWidth(std::max(1, m_section->width()));
    const auto duration = kit::motion::motionDuration(this, kit::motion::Duration(kMotionMs));
    // Stopping an animation midway does not emit finished, so the height limits it set are still
    // in place after this.
    m_height->stop();
    m_turn->stop();
    // Without an animation the end state is set directly: the limits a stopped run may have left
    // are lifted and the arrow takes its final turn. This applies when motion is reduced to zero
    // or the card is not on screen.
    if (!animate || duration.count() == 0 || !isVisible()) {
        m_section->setMinimumHeight(0);
        m_section->setMaximumHeight(QWIDGETSIZE_MAX);
        m_arrow->setTurn(m_expanded ? 1 : 0);
        return;
    }
    m_height->setDuration(static_cast<int>(duration.count()));
    m_height->setStartValue(from);
    m_height->setEndValue(to);
    m_height->start();
    m_turn->setDuration(static_cast<int>(duration.count()));
    m_turn->setStartValue(m_expanded ? 0.0 : 1.0);
    m_turn->setEndValue(m_expanded ? 1.0 : 0.0);
    m_turn->start();
}

// The layout is created on m_host in the initialiser list. Members are initialised in the order of
// their declaration, so m_host has to be declared before m_hostLayout.
NoticePage::NoticePage(PanelScreenContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_refresh(new PanelRefreshHelper(this, context.snackBars))
    , m_host(new QWidget)
    , m_hostLayout(new QVBoxLayout(m_host))
{
    setObjectName(QStringLiteral("noticePage"));
    m_hostLayout->setContentsMargins(0, 0, 0, 0);
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    kit::ScaffoldProps props;
    props.title = texts.noticeCenter();
    // The refreshing body gets a task it can await, so it knows when the fetch has ended. The
    // action button below starts the same fetch detached and does not wait.
    props.body = m_refresh->refreshBody(m_host, [this]() -> QCoro::Task<void> {
        auto fetching = fetchNotices();
        co_await fetching;
    });
    props.actions = {m_refresh->refreshAction([this] { async::detach(fetchNotices()); })};
    m_scaffold = new kit::CommonScaffold(std::move(props), m_context.clock, this);
    i18n::bindText(
        m_scaffold, [](const i18n::AppLocalizations &all) { return all.noticeCenter(); },
        [scaffold = m_scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);
    // No list has been stored yet, so this first call shows the empty state.
    render();
    // The first fetch waits for the event loop, so it starts after the constructor has returned.
    // With the page as context object the call is dropped if the page is destroyed before then.
    QTimer::singleShot(0, this, [this] { async::detach(fetchNotices(true)); });
}

// The page can be destroyed while the request runs, so after the co_await it is reached through
// the guarded pointer alone. The request's lambda captures the notifier and not the page for the
// same reason.
QCoro::Task<void> NoticePage::fetchNotices(bool forceBlocking)
{
    QPointer<NoticePage> self(this);
    vantrel::panel::NoticeNotifier &notices = m_context.notices;
    PanelRunOptions options;
    options.forceBlocking = forceBlocking;
    // has_value tells the helper whether a list has been loaded before; a loaded list without
    // entries counts as one.
    auto running = m_refresh->run<QList<UserNotice>>(
        m_notices.has_value(), [&notices] { return notices.refresh(); }, options);
    std::optional<QList<UserNotice>> list = co_await running;
    // An empty result leaves the stored list and the cards on screen as they were.
    if (self && list) {
        self->m_notices = std::move(*list);
        self->render();
    }
}

// Searches the current body at any depth, so the empty state yields an empty list and cards of a
// replaced body are not included.
QList<NoticeCard *> NoticePage::cards() const
{
    if (!m_body) {
        return {};
    }
    return m_body->findChildren<NoticeCard *>();
}

// Replaces the whole body instead of updating cards, so which cards were unfolded is not carried
// over to the new ones.
void NoticePage::render()
{
    // deleteLater keeps the old body alive until the event loop runs again. It is taken out of the
    // layout and hidden first, so the two bodies do not show together in the meantime.
    if (m_body) {
        m_hostLayout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // A list not loaded yet and a loaded list without entries show the same view.
    if (!m_notices || m_notices->isEmpty()) {
        m_body = PanelRefreshHelper::emptyState(
            QStringLiteral("notifications_none"),
            [](const i18n::AppLocalizations &l) { return l.noNotice(); }, 0.28);
        m_hostLayout->addWidget(m_body);
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new kit::CommonScrollBar(Qt::Vertical));
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // as_const keeps the loop from detaching the shared list, which would copy it.
    for (const UserNotice &notice : std::as_const(*m_notices)) {
        column->addWidget(new NoticeCard(m_context, notice));
    }
    // The stretch takes the spare height, so a few cards stay at the top instead of spreading over
    // the page.
    column->addStretch();
    scroll->setWidget(list);
    // The scroll area turns its widget's background filling on; the list shows the page.
    list->setAutoFillBackground(false);
    m_body = scroll;
    m_hostLayout->addWidget(m_body);
}

} // namespace vantrel::ui::panel
