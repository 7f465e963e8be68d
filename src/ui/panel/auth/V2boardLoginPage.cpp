/*
 * Builds the sign-in form and keeps it in step with the configuration's loading state, which
 * arrives from outside through setStatus(). applyStatus() turns that one stored status into the
 * banner, retry pill, refresh buttons, submit button and spin, and runs again after a change of
 * status, language or width. Once the event loop turns, initPage() fills in saved credentials and
 * then warms the logo cache. login() refuses to start until the configuration is loaded, then
 * checks the fields, sends the request and reports the result. The coroutines hold a QPointer or
 * rely on runAuthSubmit's empty result to stop when the page can no longer be used.
 */
#include "ui/panel/auth/V2boardLoginPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/desktop/PanelImageCache.h"
#include "panel/records/PanelDisplay.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/UserNotifier.h"
#include "panel/storage/StorageService.h"
#include "ui/kit/Motion.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Tooltip.h"
#include "ui/kit/page/WrapLayout.h"
#include "ui/panel/auth/AuthCarousel.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/AuthFrame.h"
#include "ui/panel/auth/AuthHeaderButtons.h"
#include "ui/panel/auth/V2boardForgetPasswordPage.h"
#include "ui/panel/auth/V2boardRegisterPage.h"
#include "ui/panel/common/ApiRouteStatus.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vantrel::ui::panel {

namespace {

// The green of a successful sign-in notice.
const QColor kLoginSuccessGreen(0x2E, 0x7D, 0x32);

// The remember-password and auto-login choices. Wide, each starts its own half of the row.
// Compact, they stand side by side while both fit whole, else the second goes to a line of its
// own, so a narrow form never cuts a label short.
class ChoicesLayout final : public QLayout {
public:
    ChoicesLayout(QWidget *parent, int gap, int lineGap)
        : QLayout(parent)
        , m_gap(gap)
        , m_lineGap(lineGap)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ChoicesLayout(const ChoicesLayout &) = delete;
    ChoicesLayout &operator=(const ChoicesLayout &) = delete;
    ChoicesLayout(ChoicesLayout &&) = delete;
    ChoicesLayout &operator=(ChoicesLayout &&) = delete;
    // A layout owns its items, so they are deleted here. The widgets inside them belong to their
    // parent widget and are not touched.
    ~ChoicesLayout() override { qDeleteAll(m_items); }

    // Only a real change invalidates, which makes the parent layout ask for the height again: the
    // same width can need one line or two depending on the mode.
    void setCompact(bool compact)
    {
        if (m_compact != compact) {
            m_compact = compact;
            invalidate();
        }
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    // The item passes to the caller. Qt walks a layout until it gets null, so an index out of
    // range must return null rather than reach QList::takeAt, which requires a valid one.
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing share arrange(), so the height promised here is the height used in
    // setGeometry().
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // The preferred size is all items on one line. Items 100 and 120 wide with a gap of 10 give
    // 230; the width test keeps a gap from being added before the first.
    QSize sizeHint() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            size = QSize(size.width() + (size.width() > 0 ? m_gap : 0) + hint.width(),
                std::max(size.height(), hint.height()));
        }
        return size;
    }
    // The widest single item sets the minimum, not the sum, because compact items can stand one
    // below the other.
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items) {
            size = size.expandedTo(item->minimumSize());
        }
        return size;
    }

private:
    // Places the items in the rectangle when `apply`; the height they take either way.
    int arrange(const QRect &rect, bool apply) const
    {
        // With a width of 410 and a gap of 10, half is 200, so the second item starts at 210 even
        // if the first is only 120 wide. A rectangle narrower than the gap gives a half of 0
        // rather than a negative width.
        if (!m_compact) {
            const int half = std::max(0, (rect.width() - m_gap) / 2);
            int height = 0;
            // Heights need a pass of their own: a label may wrap at its capped width, and both
            // items are then given the height of the taller one.
            for (const QLayoutItem *item : m_items) {
                const int width = std::min(item->sizeHint().width(), half);
                height = std::max(height,
                    item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height());
            }
            int x = rect.x();
            for (QLayoutItem *item : m_items) {
                if (apply) {
                    item->setGeometry(QRect(x, rect.y(), std::min(item->sizeHint().width(), half), height));
                }
                x += half + m_gap;
            }
            return height;
        }
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // Items 120 and 90 wide with a gap of 10 need 220, so at a width of 200 the second
            // moves down. The first test keeps an item wider than the whole line from wrapping
            // when it already starts the line, which would leave an empty line above it.
            if (x > rect.x() && x + hint.width() > rect.x() + rect.width()) {
                x = rect.x();
                y += lineHeight + m_lineGap;
                lineHeight = 0;
            }
            if (apply) {
                item->setGeometry(
                    QRect(QPoint(x, y), QSize(std::min(hint.width(), rect.width()), hint.height())));
            }
            x += hint.width() + m_gap;
            lineHeight = std::max(lineHeight, hint.height());
        }
        // y began at the rectangle's top, so that is taken off again to leave a pure height.
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem *> m_items;
    int m_gap;
    int m_lineGap;
    bool m_compact = false;
};

} // namespace

V2boardLoginPage::V2boardLoginPage(AuthScreenContext context, std::function<void()> onSuccess,
    std::function<void()> onRefresh, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_onSuccess(std::move(onSuccess))
    , m_onRefresh(std::move(onRefresh))
    , m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("v2boardLoginPage"));
    // Every visit to the sign-in page tries a carousel that failed before once more.
    if (authCarouselFailed()) {
        authCarouselFailed() = false;
        authCarouselReady() = false;
    }
    // One endless run from 0 to 1 drives the pill and both refresh buttons, so their icons turn in
    // step.
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(kSpinMs);
    m_spin->setLoopCount(-1);
    const auto &texts = i18n::appLocalizations();

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("loginForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    AuthFormGaps gaps;
    auto gap = [&](int wide, int compact) { return gaps.add(column, wide, compact); };

    m_heading = new AuthPageHeading(form);
    column->addWidget(m_heading);

    // The spacer is kept because applyStatus() has to collapse it while the banner is hidden.
    m_bannerGap = gap(24, 16);
    m_banner = new QWidget(form);
    m_banner->setObjectName(QStringLiteral("configBanner"));
    {
        auto *bannerRow = new QHBoxLayout(m_banner);
        bannerRow->setContentsMargins(0, 0, 0, 0);
        bannerRow->setSpacing(8);
        auto *icon
            = new AuthIcon(QStringLiteral("settings_input_antenna"), colour::Role::error, 20, m_banner);
        icon->setObjectName(QStringLiteral("configBannerIcon"));
        bannerRow->addWidget(icon, 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        m_bannerText = new AuthText(QString(), [](const kit::Theme &theme) {
            kit::TextStyle style = theme.text.bodyMedium();
            style.size = 16;
            style.weight = 500;
            return style.withColor(theme.color(colour::Role::error));
        });
        m_bannerStatus = new AuthText(QString(), [](const kit::Theme &theme) {
            return theme.text.bodySmall().withColor(theme.color(colour::Role::error));
        });
        m_bannerStatus->setObjectName(QStringLiteral("configBannerStatus"));
        lines->addWidget(m_bannerText);
        lines->addWidget(m_bannerStatus);
        bannerRow->addLayout(lines, 1);
    }
    column->addWidget(m_banner);

    gap(48, 30);
    m_email = new AuthEmailField([](const QString &value) { return validateAuthEmailInput(value); }, form);
    column->addWidget(m_email);
    gap(24, 20);
    m_passwordCaption = buildAuthFieldLabel(texts.password(), form);
    column->addWidget(m_passwordCaption);
    column->addSpacing(8);
    m_password = new AuthPasswordField(texts.inputPassword(), texts.password(), std::nullopt, form);
    m_password->setObjectName(QStringLiteral("authPasswordField"));
    column->addWidget(m_password);
    column->addSpacing(6);
    m_choices = new QWidget(form);
    m_choices->setObjectName(QStringLiteral("loginChoices"));
    m_remember = new AuthCheckboxOption(texts.rememberPassword(), m_choices);
    m_remember->setObjectName(QStringLiteral("rememberOption"));
    m_autoLogin = new AuthCheckboxOption(texts.autologin(), m_choices);
    m_autoLogin->setObjectName(QStringLiteral("autoLoginOption"));
    auto *choices = new ChoicesLayout(m_choices, kChoiceGap, kChoiceLineGap);
    choices->addWidget(m_remember);
    choices->addWidget(m_autoLogin);
    // Sets the wide arrangement at once; the frame's first callback then changes it if the form is
    // compact.
    layOutChoices(false);
    column->addWidget(m_choices);
    gap(32, 28);
    m_submit = new AuthSubmitButton(texts.login(), form);
    m_submit->setWaitingLabel(texts.loadingConfig());
    column->addWidget(m_submit);
    gap(32, 24);
    // The two links stand at both ends; a form too narrow for both centres each on its own line.
    m_linkBar = new QWidget(form);
    m_linkBar->setObjectName(QStringLiteral("linkBar"));
    auto *links = new kit::WrapLayout(m_linkBar, kLinkGap);
    links->setContentsMargins(0, 0, 0, 0);
    links->setLineGap(kLinkLineGap);
    links->setLineAlignment(kit::WrapAlignment::spreadOrCentre);
    auto *registerLink = new kit::Button(kit::ButtonKind::text, texts.register_(), form);
    registerLink->setIconName(QStringLiteral("person_add"));
    registerLink->setObjectName(QStringLiteral("registerLink"));
    auto *forgotLink = new kit::Button(kit::ButtonKind::text, texts.forgotPassword(), form);
    forgotLink->setIconName(QStringLiteral("help"));
    forgotLink->setObjectName(QStringLiteral("forgotLink"));
    m_registerLink = registerLink;
    m_forgotLink = forgotLink;
    links->addWidget(registerLink);
    links->addWidget(forgotLink);
    column->addWidget(m_linkBar);

    // The configuration's controls: over the form's corner when wide, in the band when compact.
    auto *corner = new QWidget;
    corner->setObjectName(QStringLiteral("configActions"));
    auto *cornerRow = new QHBoxLayout(corner);
    cornerRow->setContentsMargins(0, 0, 0, 0);
    cornerRow->setSpacing(8);
    m_routeStatus = new ApiRouteStatusAction(*m_context.snackBars, m_context.clock, 20, 4, corner);
    m_pill = new AuthRetryPill(m_spin, corner);
    m_refresh = new AuthRefreshButton(m_spin, corner);
    cornerRow->addWidget(m_routeStatus);
    cornerRow->addWidget(m_pill);
    cornerRow->addWidget(m_refresh);
    m_mobileRefresh = new AuthMobileConfigRefreshButton(m_spin);
    auto *topActions = new AuthMobileTopActions(m_context, false, {m_mobileRefresh});

    // The callback reaches the heading and the choices, so they are created above. m_frame is
    // still null during its first run.
    m_frame = fillAuthPanelFrame(
        this, m_context, form, topActions, std::move(gaps), [this](bool compact) { applyCompact(compact); });
    m_frame->setWideCornerActions(corner);

    // The watcher is a child of the page and goes with it. Its current snapshot is set by hand,
    // since the signal only tells of later changes.
    auto *watcher = new ApiRouteStatusWatcher(m_context.config, this);
    m_routeStatus->setSnapshot(watcher->snapshot());
    connect(watcher, &ApiRouteStatusWatcher::changed, m_routeStatus, &ApiRouteStatusAction::setSnapshot);

    // textEdited fires for typing but not for setText(), so filling in saved values doesn't count
    // as an edit. The flags keep loadSavedCredentials() from overwriting what the user has begun
    // to type.
    connect(m_email->field()->editor(), &QLineEdit::textEdited, this, [this] { m_emailEdited = true; });
    connect(m_password->field()->editor(), &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    connect(m_email->field(), &V2bInputField::submitted, this, [this] { m_password->setFocus(); });
    connect(m_password->field(), &V2bInputField::submitted, this, [this] { async::detach(login()); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { async::detach(login()); });
    connect(registerLink, &QAbstractButton::clicked, this,
        [this] { openAuthPage(new V2boardRegisterPage(m_context)); });
    connect(forgotLink, &QAbstractButton::clicked, this,
        [this] { openAuthPage(new V2boardForgetPasswordPage(m_context)); });
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a page built without a refresh callback
        // ignores the click.
        if (m_onRefresh) {
            m_onRefresh();
        }
    });
    connect(m_mobileRefresh, &QAbstractButton::clicked, this, [this] {
        if (m_onRefresh) {
            m_onRefresh();
        }
    });
    connect(
        &i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] { retranslate(); });

    // Each call links one pair, and the end of one is the start of the next; a control added to
    // the form needs its own place in this chain.
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_remember);
    setTabOrder(m_remember, m_autoLogin);
    setTabOrder(m_autoLogin, m_submit);
    setTabOrder(m_submit, m_registerLink);
    setTabOrder(m_registerLink, m_forgotLink);

    // Fills the heading and banner texts, which were created empty. It has to follow the frame's
    // creation because it ends in applyStatus(), which uses m_frame.
    retranslate();
    applyStatus();
    // Once the page is on screen: the remembered form, then the logo's warm-up.
    QTimer::singleShot(0, this, [this] { async::detach(initPage()); });
}

// Sets the fixed labels again after a language change. The status is applied once more because the
// retry text and the tooltip are built from translated strings too.
void V2boardLoginPage::retranslate()
{
    const auto &texts = i18n::appLocalizations();
    m_heading->setTexts(texts.login(), texts.loginWelcomeSubtitle());
    m_bannerText->setText(texts.configLoadFailed());
    m_passwordCaption->setText(texts.password());
    m_password->field()->setHintText(texts.inputPassword());
    m_password->field()->setSemanticLabel(texts.password());
    m_remember->setLabel(texts.rememberPassword());
    m_autoLogin->setLabel(texts.autologin());
    m_submit->setLabel(texts.login());
    m_submit->setWaitingLabel(texts.loadingConfig());
    m_registerLink->setText(texts.register_());
    m_forgotLink->setText(texts.forgotPassword());
    applyStatus();
}

void V2boardLoginPage::applyCompact(bool compact)
{
    m_heading->setCompact(compact);
    layOutChoices(compact);
    // The frame calls once before it is handed back; the status follows after construction.
    if (m_frame != nullptr) {
        applyStatus();
    }
}

void V2boardLoginPage::layOutChoices(bool compact)
{
    // The stored value starts empty, and an empty optional equals neither true nor false, so the
    // first call is carried out whichever mode it asks for.
    if (m_choicesCompact == compact) {
        return;
    }
    m_choicesCompact = compact;
    // A narrow form keeps each label on one line and wraps the choices instead.
    m_remember->setLabelWraps(!compact);
    m_autoLogin->setLabelWraps(!compact);
    if (auto *layout = dynamic_cast<ChoicesLayout *>(m_choices->layout())) {
        layout->setCompact(compact);
    }
}

void V2boardLoginPage::setStatus(const LoginStartupStatus &status)
{
    // An equal status is dropped, so repeated reports don't lay the page out again. A countdown
    // step changes the status and does get through.
    if (status == m_status) {
        return;
    }
    m_status = status;
    applyStatus();
}

std::optional<QString> V2boardLoginPage::retryStatusText() const
{
    const auto &texts = i18n::appLocalizations();
    // A running countdown wins over the used-up state. Countdown 3 with count 1 gives the waiting
    // text; countdown 0 with count 5 of 5 and an error gives the stopped text; countdown 0 with
    // count 2 of 5 gives nothing.
    const bool countingDown = m_status.retryCountdown >= 1 && m_status.retryCount >= 1;
    const bool usedUp = m_status.retryCount >= m_status.maxRetries && m_status.configError
        && !m_status.configError->isEmpty();
    if (countingDown) {
        return texts.retryAfterSeconds(m_status.retryCountdown, m_status.retryCount);
    }
    if (usedUp) {
        return texts.retryStopped(m_status.retryCount);
    }
    return std::nullopt;
}

QString V2boardLoginPage::mobileRefreshTooltip() const
{
    const auto &texts = i18n::appLocalizations();
    // The retry text tells more than the general state, so it comes first; the loading or failed
    // text only fills in when there is none.
    if (const auto status = retryStatusText()) {
        return *status;
    }
    return m_status.configLoading ? texts.loadingConfig() : texts.configLoadFailed();
}

int V2boardLoginPage::logoPixelSize(int windowWidth, double pixelRatio)
{
    // A wide window at ratio 1.5 gives 120 pixels, a narrow one at 1.25 gives 60. A ratio of 4
    // counts as 3, so a wide logo stops at 240.
    const double ratio = std::clamp(pixelRatio, 1.0, 3.0);
    const double size = windowWidth >= kAuthCompactBelow ? 80 : 48;
    return static_cast<int>(std::lround(ratio * size));
}

// Safe to repeat, as it derives everything from m_status and the frame's width mode. m_frame must
// be set, since the corner is handed to it at the end.
void V2boardLoginPage::applyStatus()
{
    const bool compact = m_frame != nullptr && m_frame->compact();
    const bool hasError = m_status.configError && !m_status.configError->isEmpty();
    const std::optional<QString> retry = retryStatusText();
    m_banner->setVisible(hasError);
    // Without an error the gap goes to 0 with the banner; otherwise a wide form would keep 24
    // extra pixels on top of the 48 before the e-mail field.
    m_bannerGap->changeSize(0, hasError ? (compact ? 16 : 24) : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The retry text goes under the banner only in compact mode; the pill that also carries it
    // sits in the wide corner.
    m_bannerStatus->setVisible(compact && retry.has_value());
    m_bannerStatus->setText(retry.value_or(QString()));
    const bool countingDown = m_status.retryCountdown >= 1 && m_status.retryCount >= 1;
    m_pill->setVisible(!m_status.configLoaded && retry.has_value() && (countingDown || hasError));
    m_pill->setText(retry.value_or(QString()));
    m_refresh->setVisible(!m_status.configLoaded);
    m_refresh->setEnabled(!m_status.configLoading);
    m_mobileRefresh->setVisible(!m_status.configLoaded);
    m_mobileRefresh->setEnabled(!m_status.configLoading);
    const QString tip = mobileRefreshTooltip();
    m_mobileRefresh->setAccessibleName(tip);
    m_mobileRefresh->setToolTip(tip);
    m_submit->setReady(m_status.configLoaded);
    m_submit->setWaiting(m_status.configLoading);
    // Hiding the pill or changing its text alters the corner's width, so the corner is sized anew
    // before the frame gets it again.
    if (QWidget *corner = m_pill->parentWidget()) {
        corner->adjustSize();
    }
    m_frame->setWideCornerActions(m_pill->parentWidget());
    syncRefreshSpin();
}

void V2boardLoginPage::syncRefreshSpin()
{
    // A duration that comes back as zero means motion is turned down, and then the icons stay
    // still even while loading.
    const bool reduced = kit::motion::motionDuration(this, kit::motion::Duration(kSpinMs)).count() == 0;
    if (m_status.configLoading && !m_status.configLoaded && !reduced) {
        if (m_spin->state() != QAbstractAnimation::Running) {
            m_spin->start();
        }
    } else if (m_spin->state() == QAbstractAnimation::Running) {
        // Stopping alone would leave the icons at the angle they had reached; going back to time 0
        // sets them upright.
        m_spin->stop();
        m_spin->setCurrentTime(0);
    }
}

bool V2boardLoginPage::refreshSpinning() const
{
    return m_spin->state() == QAbstractAnimation::Running;
}

QCoro::Task<void> V2boardLoginPage::initPage()
{
    QPointer<V2boardLoginPage> self(this);
    auto loading = loadSavedCredentials();
    // The page may be destroyed during this wait, so the pointer is tested before a member is
    // used. The logo's warm-up starts only after the form is filled, and nothing waits for it.
    co_await std::move(loading);
    if (self == nullptr) {
        co_return;
    }
    async::detach(preloadGuestConfig());
}

QCoro::Task<void> V2boardLoginPage::loadSavedCredentials()
{
    if (m_context.storage == nullptr) {
        co_return;
    }
    QPointer<V2boardLoginPage> self(this);
    vantrel::panel::SavedLoginState saved;
    // Saved values are a convenience: if reading them fails, the form stays as it is and the user
    // can still sign in by hand.
    try {
        auto reading = m_context.storage->getSavedLoginState();
        saved = co_await std::move(reading);
    } catch (...) {
        co_return;
    }
    if (self == nullptr) {
        co_return;
    }
    // A value that was never saved leaves its field alone, and so does one whose field was edited
    // while the read was under way.
    if (saved.email && !m_emailEdited) {
        m_email->field()->setText(*saved.email);
    }
    if (saved.password && !m_passwordEdited) {
        m_password->setText(*saved.password);
    }
    m_remember->setValue(saved.rememberPassword);
    m_autoLogin->setValue(saved.autoLogin);
}

QCoro::Task<void> V2boardLoginPage::preloadGuestConfig()
{
    // Without a cache there is nowhere to put the logo, so the guest configuration isn't asked for
    // either.
    if (m_context.imageCache == nullptr) {
        co_return;
    }
    QPointer<V2boardLoginPage> self(this);
    try {
        auto asking = m_context.user.getGuestConfig(false);
        const vantrel::panel::GuestConfig guest = co_await std::move(asking);
        const QString logo = guest.logo.trimmed();
        // The page test comes before the window is used below, because the wait for the
        // configuration may have outlived the page.
        if (self == nullptr || logo.isEmpty()) {
            co_return;
        }
        // A child widget without a native window of its own has no window handle, so the widget's
        // own ratio stands in.
        const double ratio
            = windowHandle() != nullptr ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
        const int pixels = logoPixelSize(window()->width(), ratio);
        auto warming = m_context.imageCache->precache(QPointer<QObject>(this), logo, pixels, pixels);
        co_await std::move(warming);
    } catch (...) {
        // The logo shows its placeholder until it loads some other time.
    }
}

QCoro::Task<void> V2boardLoginPage::login()
{
    const auto &texts = i18n::appLocalizations();
    if (m_submitting) {
        co_return;
    }
    // This check is needed besides the button's state because Enter in the password field also
    // leads here. The notice says whether loading is still going on or has failed.
    if (!m_status.configLoaded || m_status.configLoading) {
        showAuthSnackBar(
            *m_context.snackBars, m_status.configLoading ? texts.loadingConfig() : texts.configLoadFailed());
        co_return;
    }
    // Both fields are checked before either result is used, so a bad e-mail doesn't hide a bad
    // password. The focus goes to the e-mail first.
    const bool emailOk = m_email->field()->validate();
    const bool passwordOk = m_password->validate();
    if (!emailOk) {
        m_email->field()->setFocus();
        co_return;
    }
    if (!passwordOk) {
        m_password->setFocus();
        co_return;
    }
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    // The request works on copies, so edits made during the wait don't reach it. Only the e-mail
    // is trimmed, as spaces may be part of a password.
    const QString email = m_email->field()->text().trimmed();
    const QString password = m_password->text();
    const bool autoLogin = m_autoLogin->value();
    const bool remember = m_remember->value();
    auto submitting = runAuthSubmit(
        this, m_submitting, m_submit, [&user = m_context.user, email, password, autoLogin, remember] {
            return user.login(email, password, autoLogin, remember);
        });
    const std::optional<bool> done = co_await std::move(submitting);
    // Nothing came back to report, so no member is used after this point.
    if (!done) {
        co_return;
    }
    const bool signedIn = *done;
    if (signedIn) {
        // The texts are fetched again because the language may have changed during the wait. The
        // callback comes last, as it may take this page away.
        showAuthSnackBar(*m_context.snackBars, i18n::appLocalizations().loginSuccess(),
            AuthSnackBarOptions {kLoginSuccessGreen, false});
        if (m_onSuccess) {
            m_onSuccess();
        }
        co_return;
    }
    // A refused sign-in leaves its message in the user state. It is wrapped in an exception for
    // formatPanelError, with an empty text if there is none.
    const std::runtime_error error(m_context.user.state().error.value_or(QString()).toStdString());
    showAuthSnackBar(*m_context.snackBars,
        vantrel::panel::formatPanelError(
            i18n::appLocalizations(), &error, i18n::appLocalizations().loginFailed()),
        AuthSnackBarOptions {std::nullopt, true});
}

// Callers pass a new page without a parent and keep no pointer to it. The focus is dropped first
// so that typing doesn't go on in the form being covered.
void V2boardLoginPage::openAuthPage(QWidget *page)
{
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    async::detach(pushAuthFadePage(this, page));
}

} // namespace vantrel::ui::panel
