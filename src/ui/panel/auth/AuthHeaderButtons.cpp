/*
 * Draws the buttons of the sign-in header and runs the menus and dialogs behind them. The buttons
 * share one translucent plate that brightens under the pointer, and add their own icon and click
 * action to it. The language and theme buttons fill a menu panel from the current settings and
 * push it as a popup; a chosen row closes the menu and then acts, mostly by updating a settings
 * provider and asking for a debounced save. The language button and the colour dialog listen to
 * those providers and refresh from them, so code that changes a setting need not update either
 * one.
 */
#include "ui/panel/auth/AuthHeaderButtons.h"

#include "app/AppController.h"
#include "app/GlobalState.h"
#include "async/UncaughtError.h"
#include "colour/ColorScheme.h"
#include "i18n/Localization.h"
#include "i18n/LocalizedText.h"
#include "model/EnumInfo.h"
#include "state/StateRoot.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Switch.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/kit/painted/ColorSchemeBox.h"
#include "ui/kit/painted/Palette.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/common/PanelSnackBar.h"
#include "util/Utils.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace vantrel::ui::panel {

namespace {

// Menus open this far below the top of their button.
constexpr int kAuthMenuDrop = 50;
// The theme-colour dialog's tiles, the add tile as well.
constexpr int kColorTileEdge = 60;

// Pushes a header menu on the navigator that holds the button, its top edge 50 below the
// button's top and its right edge at the button's right.
void presentAuthHeaderMenu(QWidget *button, AuthMenuPanel *menu, const char *presenter)
{
    // The presenter's name is passed along with the button to find the navigator that will hold
    // the menu.
    kit::Navigator *navigator = kit::Navigator::forPresenter(button, presenter);
    if (navigator == nullptr) {
        // The callers create the menu without a parent and no route has taken it yet, so it has to
        // be deleted here or it would leak.
        delete menu;
        return;
    }
    auto *anchor = new kit::PopupAnchor(button);
    // The point is in the navigator's coordinates, not the button's. A button 44 wide at (300, 10)
    // gives 300 + 44 and 10 + 50, so the corner is (344, 60).
    const QPoint corner = button->mapTo(navigator, QPoint(button->width(), kAuthMenuDrop));
    anchor->setPoint(QPointF(corner) - kit::CommonPopupRoute::kAnchorShift);
    async::detach(navigator->pushRoute(std::make_unique<kit::CommonPopupRoute>(menu, anchor)));
}

// Applies `change` to the settings as they are at the moment of the update, not to a copy read
// earlier, so fields that `change` leaves alone keep their latest values. The save is debounced,
// so several quick changes need not each cause a write.
void saveAuthThemeProps(app::AppController &controller, state::StateRoot &root,
    const std::function<void(model::ThemeProps &)> &change)
{
    root.configStates().themeSettingProvider().updateState([&](model::ThemeProps props) {
        change(props);
        return props;
    });
    controller.savePreferencesDebounce();
}

QString authSchemeVariantLabel(model::SchemeVariant variant)
{
    // The text key is the enum's name with "Scheme" after it: a variant named "content" is looked
    // up as "contentScheme". A new variant therefore needs a text under such a key.
    return i18n::Localization::instance().textForName(
        QString::fromStdString(model::enumName(variant)) + QStringLiteral("Scheme"));
}

} // namespace

// ---- the plate -------------------------------------------------------------------------------

AuthHoverAwareButton::AuthHoverAwareButton(QString icon, double radius, QMargins padding, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_radius(radius)
    , m_padding(padding)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    new kit::ThemeListener(this, [this] { update(); });
}

void AuthHoverAwareButton::setLabel(const QString &label)
{
    // Owners may set the label on every settings or locale change, so an unchanged one returns
    // before it costs a new layout. A changed one needs updateGeometry() because the size hint is
    // measured from the text.
    if (label == m_label) {
        return;
    }
    m_label = label;
    updateGeometry();
    update();
}

// Fades the whole button, not just its background: paintEvent sets this opacity before it draws
// the plate, the glyph, the label and the focus ring.
void AuthHoverAwareButton::setPlateOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

// The 18 wide glyph, then for a label a gap of 8 and the text rounded up, then the padding. With
// padding of 12 at the sides and 8 above and below, a label 60 wide gives 18 + 8 + 60 + 24 = 110
// by 34; without a label and with 8 all round it is 34 x 34. The text style must stay the same as
// the one in paintEvent, or the label no longer fits.
QSizeF AuthHoverAwareButton::plateSize() const
{
    double content = 18;
    if (!m_label.isEmpty()) {
        kit::TextStyle style;
        style.size = 14;
        style.weight = 600;
        content += 8 + std::ceil(QFontMetricsF(style.font()).horizontalAdvance(m_label));
    }
    return {content + m_padding.left() + m_padding.right(), 18.0 + m_padding.top() + m_padding.bottom()};
}

QSize AuthHoverAwareButton::sizeHint() const
{
    // The plate hugs its glyph; the target around it is never under 44 x 44.
    const QSizeF plate = plateSize();
    return {std::max(static_cast<int>(std::ceil(plate.width())), kMinTarget),
        std::max(static_cast<int>(std::ceil(plate.height())), kMinTarget)};
}

// Centres the plate in the widget, so a 34 x 34 plate in a 44 x 44 button has 5 free on each side.
// If the layout gives less room than the plate wants, the plate shrinks to the widget instead of
// being cut off.
QRectF AuthHoverAwareButton::plateRect() const
{
    const QSizeF plate = plateSize().boundedTo(QSizeF(size()));
    return {
        (width() - plate.width()) / 2.0, (height() - plate.height()) / 2.0, plate.width(), plate.height()};
}

// Fades the plate towards the strength for the current state. The event handlers set their flag
// before they call this, since the target is read once, at the start.
void AuthHoverAwareButton::follow()
{
    const double target = highlighted() ? 0.20 : 0.10;
    if (m_fade != nullptr) {
        // Two running fades would both write m_alpha, so the old one is stopped before the next
        // begins.
        m_fade->stop();
        m_fade->deleteLater();
    }
    // Starting from the strength shown now avoids a jump: a pointer that leaves when the plate has
    // reached 0.15 fades it from 0.15 down to 0.10, not from 0.20.
    const double from = m_alpha;
    m_fade = kit::motion::animate(this, kit::motion::Duration(kFadeMs), QEasingCurve(QEasingCurve::Linear),
        [this, from, target](double t) {
            m_alpha = from + (target - from) * t;
            update();
        });
}

void AuthHoverAwareButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF plate = plateRect();
    painter.setPen(Qt::NoPen);
    // The strength becomes an 8-bit alpha: 0.10 gives 26 and 0.20 gives 51.
    painter.setBrush(QColor(255, 255, 255, static_cast<int>(std::lround(m_alpha * 255))));
    painter.drawRoundedRect(plate, m_radius, m_radius);
    const QRectF inner = plate.marginsRemoved(QMarginsF(m_padding));
    paintGlyph(painter, QRectF(inner.left(), inner.center().y() - 9, 18, 18));
    if (!m_label.isEmpty()) {
        kit::TextStyle style;
        style.size = 14;
        style.weight = 600;
        // The text starts 26 in, past the glyph's 18 and the gap of 8. The line box is 26 high, 4
        // more than the 18 high content on both sides, so it has room for ascenders and descenders
        // and keeps the glyph's centre line.
        kit::paintTextLine(painter, QRectF(inner.left() + 26, inner.top() - 4, inner.width() - 26, 26), style,
            m_label, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (hasFocus() && m_keyboardFocus) {
        kit::paintFocusRing(painter, plate, m_radius, Qt::white);
    }
}

// Subclasses override this to draw something else in the 18 x 18 box; the plate, label and focus
// ring stay with paintEvent.
void AuthHoverAwareButton::paintGlyph(QPainter &painter, const QRectF &box) const
{
    kit::paintIcon(painter, box, m_icon, Qt::white);
}

void AuthHoverAwareButton::focusInEvent(QFocusEvent *event)
{
    // The ring marks a walk with the keyboard, not a button that merely holds the focus.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void AuthHoverAwareButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    follow();
    QAbstractButton::enterEvent(event);
}

void AuthHoverAwareButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    follow();
    QAbstractButton::leaveEvent(event);
}

void AuthHoverAwareButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    follow();
    QAbstractButton::mousePressEvent(event);
}

void AuthHoverAwareButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Wherever the pointer goes up, the plate lets go.
    m_pressed = false;
    // The base call comes last because it can emit clicked(), and a slot may open a menu or
    // dialog. By then the plate has already been told to let go.
    follow();
    QAbstractButton::mouseReleaseEvent(event);
}

void AuthHoverAwareButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click at once on the key press. Other keys, Space among them, go to
    // QAbstractButton, which clicks on the release of Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- support, status, back -------------------------------------------------------------------

AuthOnlineSupportButton::AuthOnlineSupportButton(
    AuthScreenContext::OpenSupport open, vantrel::panel::ChatType chatType, QString chatLink, QWidget *parent)
    : AuthHoverAwareButton(QStringLiteral("headset_mic"), 12, QMargins(8, 8, 8, 8), parent)
    , m_open(std::move(open))
    , m_chatType(chatType)
    , m_chatLink(std::move(chatLink))
{
    setObjectName(QStringLiteral("authOnlineSupportButton"));
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.onlineSupport(); },
        [this](const QString &text) {
            setToolTip(text);
            setAccessibleName(text);
        });
    // The click starts the coroutine and does not wait for it; async::detach takes the task, since
    // nobody awaits it here.
    connect(this, &QAbstractButton::clicked, this, [this] { async::detach(openSupport()); });
}

// Takes effect with the next click. An opening already under way keeps the trimmed link it copied
// when it started.
void AuthOnlineSupportButton::setLink(vantrel::panel::ChatType chatType, const QString &chatLink)
{
    m_chatType = chatType;
    m_chatLink = chatLink;
}

// Disables the button while support is opening and dims it to 0.7, then brings both back. The fade
// starts from the opacity shown at the time of the call.
void AuthOnlineSupportButton::setOpening(bool opening)
{
    m_opening = opening;
    setEnabled(!opening);
    const double from = plateOpacity();
    const double to = opening ? 0.7 : 1.0;
    kit::motion::animate(this, kit::motion::Duration(120), QEasingCurve(QEasingCurve::Linear),
        [this, from, to](double t) { setPlateOpacity(from + (to - from) * t); });
}

QCoro::Task<void> AuthOnlineSupportButton::openSupport()
{
    // One opening at a time: a call made while another is waiting ends here.
    if (m_opening) {
        co_return;
    }
    const QString link = m_chatLink.trimmed();
    // With no chat type, a link that is empty or only spaces, or no function to open it with, the
    // click does nothing and the button is not dimmed.
    if (m_chatType == vantrel::panel::ChatType::none || link.isEmpty() || !m_open) {
        co_return;
    }
    // The button can be destroyed while the sheet is open, for example when the page is replaced.
    // After the co_await its members may be touched only if this pointer is still set.
    QPointer<AuthOnlineSupportButton> self(this);
    setOpening(true);
    std::exception_ptr failure;
    try {
        auto opening = m_open(this, link, m_chatType, kSheetWidth);
        co_await std::move(opening);
    } catch (...) {
        // The exception is kept rather than handled here, so the button is enabled again on
        // failure just as on success. It is rethrown afterwards and reaches whoever holds the
        // task.
        failure = std::current_exception();
    }
    if (self != nullptr) {
        setOpening(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

AuthMobileApiStatusButton::AuthMobileApiStatusButton(kit::SnackBarHost *snackBars, QWidget *parent)
    : AuthHoverAwareButton(QStringLiteral("public"), 12, QMargins(8, 8, 8, 8), parent)
    , m_snackBars(snackBars)
{
    setObjectName(QStringLiteral("authMobileApiStatusButton"));
    // The text depends on the route status as well as the language, so it is worked out again in
    // refresh() for a change of either, instead of being bound to a single text.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] { refresh(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Without a snack bar host the click does nothing. The label is read at the moment of the
        // click, so it shows the latest snapshot in the current language.
        if (m_snackBars != nullptr) {
            showPanelSnackBar(*m_snackBars, label(),
                PanelSnackBarOptions {
                    PanelSnackBarTone::neutral, std::nullopt, std::nullopt, async::Duration(2000), true});
        }
    });
    refresh();
}

void AuthMobileApiStatusButton::setSnapshot(const ApiRouteStatusSnapshot &snapshot)
{
    m_snapshot = snapshot;
    refresh();
}

// Resolves the snapshot to a status kind and then to its text on each call; nothing is cached, so
// callers get an answer that matches the current snapshot and locale.
QString AuthMobileApiStatusButton::label() const
{
    const auto &texts = i18n::appLocalizations();
    return apiRouteStatusLabel(texts, resolveApiRouteStatusPresentation(kit::themeOf(this), m_snapshot).kind);
}

void AuthMobileApiStatusButton::refresh()
{
    const QString text = label();
    setToolTip(text);
    setAccessibleName(text);
}

AuthMobileBackButton::AuthMobileBackButton(QWidget *parent)
    : AuthHoverAwareButton(QStringLiteral("arrow_back"), 12, QMargins(8, 8, 8, 8), parent)
{
    setObjectName(QStringLiteral("authMobileBackButton"));
    i18n::bindText(
        this, [](const i18n::AppLocalizations &l) { return l.back(); },
        [this](const QString &text) {
            setToolTip(text);
            setAccessibleName(text);
        });
    connect(this, &QAbstractButton::clicked, this, [this] {
        kit::Navigator *navigator = kit::Navigator::of(this);
        // Back as any back: what was typed into the form is asked about first.
        if (navigator != nullptr && navigator->canPop()) {
            navigator->maybePop();
        }
    });
}

AuthMobileConfigRefreshButton::AuthMobileConfigRefreshButton(QVariantAnimation *spin, QWidget *parent)
    : AuthHoverAwareButton(QStringLiteral("refresh"), 12, QMargins(8, 8, 8, 8), parent)
    , m_spin(spin)
{
    setObjectName(QStringLiteral("authMobileRefresh"));
    // The button does not drive the animation, it only repaints on each step; paintGlyph then
    // reads the angle from the same animation. `spin` must not be null here, as connect() needs a
    // sender.
    connect(spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AuthMobileConfigRefreshButton::paintGlyph(QPainter &painter, const QRectF &box) const
{
    paintAuthTurnedIcon(painter, box, Qt::white, authSpinAngle(m_spin));
}

// ---- language --------------------------------------------------------------------------------

const std::array<AuthLocaleEntry, 7> &authLocaleEntries()
{
    static const std::array<AuthLocaleEntry, 7> entries = {{{"zh_CN", "简体中文"}, {"zh_TW", "繁體中文"},
        {"en", "English"}, {"ko", "한국어"}, {"ja", "日本語"}, {"ru", "Русский"}, {"vi", "Tiếng Việt"}}};
    return entries;
}

QString authLocaleLabel(const QString &code)
{
    for (const AuthLocaleEntry &entry : authLocaleEntries()) {
        if (code == QLatin1String(entry.code)) {
            return QString::fromUtf8(entry.label);
        }
    }
    // An unknown code reads as English, in line with normalizeAuthLocaleCode, which falls back to
    // "en".
    return QStringLiteral("English");
}

// Reduces a locale to one of the seven codes. Chinese is split by territory alone: zh_HK gives
// "zh_TW", zh_SG gives "zh_CN". Korean, Japanese, Russian and Vietnamese drop the territory, so
// ja_JP gives "ja". Everything else, such as fr_FR, gives "en".
QString normalizeAuthLocaleCode(const QLocale &locale)
{
    // QLocale keeps languages and territories by their preferred codes, so retired subtags
    // ("iw", "in") arrive already replaced.
    const QString language = QLocale::languageToCode(locale.language()).toLower();
    const QString country = locale.territory() == QLocale::AnyTerritory
        ? QString()
        : QLocale::territoryToCode(locale.territory()).toUpper();
    if (language == QLatin1String("zh")) {
        const bool traditional = country == QLatin1String("TW") || country == QLatin1String("HK")
            || country == QLatin1String("MO");
        return traditional ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
    }
    for (const char *code : {"ko", "ja", "ru", "vi"}) {
        if (language == QLatin1String(code)) {
            return language;
        }
    }
    return QStringLiteral("en");
}

namespace {

bool isAuthLocaleCode(const QString &code)
{
    return std::any_of(authLocaleEntries().begin(), authLocaleEntries().end(),
        [&](const AuthLocaleEntry &entry) { return code == QLatin1String(entry.code); });
}

// The saved text as a locale: language and, when given, the country; a script alone does not
// change the language.
std::optional<QLocale> authSavedLocale(const std::optional<QString> &saved)
{
    const std::optional<util::LocaleSpec> parsed = util::Utils::getLocaleForString(saved);
    if (!parsed) {
        return std::nullopt;
    }
    const QLocale locale = parsed->toLocale();
    // QLocale turns a name it does not know into the C locale. That counts as nothing saved, so
    // the caller goes on to the interface's language.
    if (locale.language() == QLocale::C) {
        return std::nullopt;
    }
    return locale;
}

} // namespace

// Picks the code to show as current: the saved locale if it is supported, else the interface's. A
// saved en_GB gives "en". A saved fr_FR also normalises to "en", but its language is not English,
// so the result comes from defaultLocale(), for example "ja" if that is Japanese.
QString resolveAuthLocaleCode(const std::optional<QString> &savedLocale)
{
    if (const auto saved = authSavedLocale(savedLocale)) {
        const QString code = normalizeAuthLocaleCode(*saved);
        // Anything that is not one of the seven normalises to "en"; only a saved English counts
        // as English, the rest follow the interface.
        if (isAuthLocaleCode(code)
            && (code != QLatin1String("en") || saved->language() == QLocale::English)) {
            return code;
        }
    }
    return normalizeAuthLocaleCode(QLocale(i18n::Localization::instance().defaultLocale()));
}

// Only stores the choice. The language button hears of it through its listener on the same
// provider, so callers need not refresh the button.
void applyAuthLocale(app::AppController &controller, state::StateRoot &root, const QString &code)
{
    root.configStates().appSettingProvider().updateState([&](model::AppSettingProps props) {
        props.locale = code;
        return props;
    });
    controller.savePreferencesDebounce();
}

AuthLanguageButton::AuthLanguageButton(
    app::AppController &controller, state::StateRoot &root, bool showLabel, QWidget *parent)
    : AuthHoverAwareButton(QStringLiteral("translate"), 12, QMargins(12, 8, 12, 8), parent)
    , m_controller(controller)
    , m_root(root)
    , m_showLabel(showLabel)
{
    setObjectName(QStringLiteral("authLanguageButton"));
    // Two sources are watched because either can change what is shown: the saved setting decides
    // the code, and the interface's locale decides the tooltip, and the code too when no supported
    // locale is saved.
    root.configStates().appSettingProvider().listen(
        this, [this](const model::AppSettingProps *, const model::AppSettingProps &) { refresh(); });
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] { refresh(); });
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
    refresh();
}

QString AuthLanguageButton::currentCode() const
{
    return resolveAuthLocaleCode(m_root.configStates().appSettingProvider().value().locale);
}

void AuthLanguageButton::refresh()
{
    const QString tip = i18n::appLocalizations().language();
    setToolTip(tip);
    setAccessibleName(tip);
    // Without this flag the label stays empty and the button is only as wide as its glyph and
    // padding.
    if (m_showLabel) {
        setLabel(authLocaleLabel(currentCode()));
    }
}

void AuthLanguageButton::openMenu()
{
    auto *menu = new AuthMenuPanel;
    menu->setObjectName(QStringLiteral("authLanguageMenu"));
    const QString current = currentCode();
    for (const AuthLocaleEntry &entry : authLocaleEntries()) {
        const QString code = QString::fromLatin1(entry.code);
        // The row's action holds the controller and the state root, not the button, so it still
        // works if the button is gone when the row is chosen. Both must outlive the menu.
        menu->addItem(new AuthMenuItem(QString(), QString::fromUtf8(entry.label), code == current,
                          AuthMenuItem::Trail::check),
            [&controller = m_controller, &root = m_root, code] { applyAuthLocale(controller, root, code); });
    }
    presentAuthHeaderMenu(this, menu, "AuthLanguageButton");
}

// ---- theme menu ------------------------------------------------------------------------------

QString authThemeMenuActionName(AuthThemeMenuAction action)
{
    // Indexed by the enum's value, so the names must stay in the enum's order; the icon list in
    // openMenu() relies on the same order. The results serve as object names, such as
    // "AuthThemeMenuAction.dark".
    static const char *const names[] = {"system", "light", "dark", "pureBlack", "themeColor"};
    return QStringLiteral("AuthThemeMenuAction.") + QLatin1String(names[static_cast<int>(action)]);
}

// Each row holds its action, whether it is selected and whether it is enabled. `isDark` is the
// theme in effect, so system mode on a dark desktop enables pure black too. In a light theme that
// row is disabled and shown as off even if the setting is on. The theme colour row is never
// selected, as it opens a dialog instead of standing for a state.
QList<AuthThemeMenuOption> resolveAuthThemeMenuOptions(
    bool isDark, bool pureBlack, model::ThemeMode themeMode)
{
    return {{AuthThemeMenuAction::system, themeMode == model::ThemeMode::system, true},
        {AuthThemeMenuAction::light, themeMode == model::ThemeMode::light, true},
        {AuthThemeMenuAction::dark, themeMode == model::ThemeMode::dark, true},
        {AuthThemeMenuAction::pureBlack, isDark && pureBlack, isDark},
        {AuthThemeMenuAction::themeColor, false, true}};
}

QString authThemeMenuActionLabel(AuthThemeMenuAction action)
{
    const auto &texts = i18n::appLocalizations();
    switch (action) {
    case AuthThemeMenuAction::system:
        return texts.system();
    case AuthThemeMenuAction::light:
        return texts.light();
    case AuthThemeMenuAction::dark:
        return texts.dark();
    case AuthThemeMenuAction::pureBlack:
        return texts.pureBlackMode();
    case AuthThemeMenuAction::themeColor:
        return texts.themeColor();
    }
    return {};
}

// Carries out a menu row. The three modes and pure black finish without waiting; the theme colour
// ends only when its dialog is closed, and is the only case that uses `context`. `isDark` and
// `pureBlack` are the values the menu was built with.
QCoro::Task<void> applyAuthThemeMenuAction(QWidget *context, app::AppController &controller,
    state::StateRoot &root, AuthThemeMenuAction action, bool isDark, bool pureBlack)
{
    switch (action) {
    case AuthThemeMenuAction::system:
    case AuthThemeMenuAction::light:
    case AuthThemeMenuAction::dark: {
        const model::ThemeMode mode = action == AuthThemeMenuAction::system
            ? model::ThemeMode::system
            : (action == AuthThemeMenuAction::light ? model::ThemeMode::light : model::ThemeMode::dark);
        saveAuthThemeProps(controller, root, [mode](model::ThemeProps &props) { props.themeMode = mode; });
        co_return;
    }
    case AuthThemeMenuAction::pureBlack:
        // The menu disables this row outside a dark theme; the check here keeps the rule for a
        // direct call as well. The new value is the opposite of what the menu showed: opened with
        // pure black on, it writes off.
        if (isDark) {
            saveAuthThemeProps(
                controller, root, [pureBlack](model::ThemeProps &props) { props.pureBlack = !pureBlack; });
        }
        co_return;
    case AuthThemeMenuAction::themeColor: {
        auto showing = showAuthThemeColorDialog(context, controller, root);
        co_await std::move(showing);
        co_return;
    }
    }
}

AuthThemePopupMenu::AuthThemePopupMenu(
    app::AppController &controller, state::StateRoot &root, QWidget *parent)
    : AuthHoverAwareButton(QStringLiteral("palette"), 12, QMargins(8, 8, 8, 8), parent)
    , m_controller(controller)
    , m_root(root)
{
    setObjectName(QStringLiteral("authThemePopupMenu"));
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.theme(); },
        [this](const QString &text) {
            setToolTip(text);
            setAccessibleName(text);
        });
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

void AuthThemePopupMenu::openMenu()
{
    const model::ThemeProps props = m_root.configStates().themeSettingProvider().value();
    // Taken from the theme in effect rather than from props.themeMode, because in system mode the
    // setting alone does not say whether the theme is dark.
    const bool isDark = kit::themeOf(this).dark();
    auto *menu = new AuthMenuPanel;
    menu->setObjectName(QStringLiteral("authThemeMenu"));
    static const char *const icons[] = {"brightness_auto", "light_mode", "dark_mode", "contrast", "palette"};
    // The dialog outlives the menu, so it is shown over the button's navigator.
    QPointer<QWidget> context(this);
    for (const AuthThemeMenuOption &option :
        resolveAuthThemeMenuOptions(isDark, props.pureBlack, props.themeMode)) {
        // Puts a divider above each of these two rows, which splits the menu into the three modes,
        // the pure black switch and the theme colour.
        if (option.action == AuthThemeMenuAction::pureBlack
            || option.action == AuthThemeMenuAction::themeColor) {
            menu->addDivider();
        }
        const bool toggle = option.action == AuthThemeMenuAction::pureBlack;
        auto *item = new AuthMenuItem(QString::fromLatin1(icons[static_cast<int>(option.action)]),
            authThemeMenuActionLabel(option.action), option.selected,
            toggle ? AuthMenuItem::Trail::toggle : AuthMenuItem::Trail::check);
        item->setObjectName(authThemeMenuActionName(option.action));
        item->setEnabled(option.enabled);
        menu->addItem(item,
            [context, &controller = m_controller, &root = m_root, action = option.action, isDark,
                pureBlack = props.pureBlack] {
                // The action needs a living widget to show a dialog over, so nothing happens if
                // the button has been destroyed while the menu was open.
                if (context != nullptr) {
                    async::detach(
                        applyAuthThemeMenuAction(context, controller, root, action, isDark, pureBlack));
                }
            });
    }
    presentAuthHeaderMenu(this, menu, "AuthThemePopupMenu");
}

// ---- menu rows -------------------------------------------------------------------------------

AuthMenuItem::AuthMenuItem(QString icon, QString label, bool selected, Trail trail, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_selected(selected)
    , m_trail(trail)
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setCheckable(false);
    m_listener = new kit::ThemeListener(this, [this] { update(); });
}

// Room for the trail is kept even when no check is drawn, so a row's width does not depend on
// being selected. With an icon and a label 60 wide, a check row needs 16 + 32 + 60 + 32 + 16 = 156
// and a switch row 16 + 32 + 60 + 64 + 16 = 188.
QSize AuthMenuItem::sizeHint() const
{
    kit::TextStyle style = m_listener->theme().text[kit::TextRole::bodyLarge];
    const int label = static_cast<int>(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(text())));
    const int lead = m_icon.isEmpty() ? 0 : 20 + 12;
    const int trail = m_trail == Trail::toggle ? 12 + 52 : 12 + 20;
    return {16 + lead + label + trail + 16, kHeight};
}

void AuthMenuItem::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A row that cannot be chosen is drawn at half strength.
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const QColor ink = theme.color(colour::Role::onSurface);
    // Focus takes precedence over hover, so a row with both is tinted at 0.10, not at the sum.
    if (hasFocus() || underMouse()) {
        painter.fillRect(rect(), kit::withOpacity(ink, hasFocus() ? 0.10 : 0.08));
    }
    double x = 16;
    if (!m_icon.isEmpty()) {
        kit::paintIcon(painter, QRectF(x, (height() - 20) / 2.0, 20, 20), m_icon, ink);
        x += 20 + 12;
    }
    const double trail = m_trail == Trail::toggle ? 52 : 20;
    // The same sums as in sizeHint(), turned round: a row 156 wide with an icon leaves 156 - 48 -
    // 16 - 20 - 12 = 60 for the label. Change the insets in both places.
    kit::paintTextLine(painter, QRectF(x, 0, width() - x - 16 - trail - 12, height()),
        theme.text[kit::TextRole::bodyLarge], text(), ink, Qt::AlignLeft | Qt::AlignVCenter);
    const double right = width() - 16;
    if (m_trail == Trail::check) {
        if (m_selected) {
            kit::paintIcon(painter, QRectF(right - 20, (height() - 20) / 2.0, 20, 20),
                QStringLiteral("check"), theme.color(colour::Role::primary));
        }
        return;
    }
    // The switch only shows the state: the whole row takes the press.
    const QRectF track(right - 52, (height() - 32) / 2.0, 52, 32);
    const QColor primary = theme.color(colour::Role::primary);
    painter.setPen(m_selected ? Qt::NoPen : QPen(theme.color(colour::Role::outline), 2));
    painter.setBrush(m_selected ? primary : theme.color(colour::Role::surfaceContainerHighest));
    // The outline is 2 wide and centred on its path, so the box is pulled in by 1 to keep the
    // stroke within the 52 x 32 track. That leaves 50 x 30, and a radius of 15 makes the ends full
    // half circles.
    painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), 15, 15);
    // The knob is 24 across when on and 16 when off. Its centre sits 16 from the end it rests at,
    // which is 36 from the track's left when on.
    const double knob = m_selected ? 24 : 16;
    const QPointF centre(m_selected ? track.right() - 16 : track.left() + 16, track.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? theme.color(colour::Role::onPrimary) : theme.color(colour::Role::outline));
    painter.drawEllipse(centre, knob / 2, knob / 2);
}

AuthMenuPanel::AuthMenuPanel(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    m_listener = new kit::ThemeListener(this, [this] { update(); });
}

// Takes over the item: it becomes a child of the panel, and the panel's event filter handles its
// keys. Rows must be added from top to bottom, because m_items is also the order the arrow keys
// follow.
AuthMenuItem *AuthMenuPanel::addItem(AuthMenuItem *item, std::function<void()> chosen)
{
    item->setParent(this);
    layout()->addWidget(item);
    item->installEventFilter(this);
    connect(item, &QAbstractButton::clicked, this, [this, chosen = std::move(chosen)] {
        // Close first: what the item does may open a dialog over the same navigator.
        kit::Navigator::closeRouteOf(this);
        if (chosen) {
            chosen();
        }
    });
    m_items.append(item);
    return item;
}

// The widget is only an empty space 16 high in the layout. The panel draws the line itself and
// finds the space by this object name, so the name here and in paintEvent must match.
void AuthMenuPanel::addDivider()
{
    auto *divider = new QWidget(this);
    divider->setFixedHeight(16);
    divider->setObjectName(QStringLiteral("authMenuDivider"));
    layout()->addWidget(divider);
}

QSize AuthMenuPanel::sizeHint() const
{
    QSize size = QWidget::sizeHint();
    // Short labels still give a menu 180 wide, so a widest row of 156 is stretched, and long ones
    // stop at 320.
    size.setWidth(std::clamp(size.width(), 180, 320));
    return size;
}

void AuthMenuPanel::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(colour::Role::surfaceContainer));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    painter.setPen(QPen(kit::withOpacity(theme.color(colour::Role::outlineVariant), 0.6), 1));
    for (QObject *child : children()) {
        auto *divider = qobject_cast<QWidget *>(child);
        if (divider != nullptr && divider->objectName() == QLatin1String("authMenuDivider")) {
            // The half pixel puts the 1 wide line on a single pixel row; on a whole coordinate
            // antialiasing would smear it over two. A divider from 152 to 167 has its integer
            // centre at 159, so the line is drawn at 159.5.
            const double y = divider->geometry().center().y() + 0.5;
            painter.drawLine(QPointF(0, y), QPointF(width(), y));
        }
    }
}

// Gives the keyboard a place to start: the first row that is both selected and enabled, else the
// top row. The key handling in eventFilter works only while a row has the focus.
void AuthMenuPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    for (AuthMenuItem *item : m_items) {
        if (item->selected() && item->isEnabled()) {
            item->setFocus();
            return;
        }
    }
    if (!m_items.isEmpty()) {
        m_items.first()->setFocus();
    }
}

bool AuthMenuPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *item = qobject_cast<AuthMenuItem *>(watched);
    if (item == nullptr || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Acts on the press and swallows the key, so the button's own handling of Space cannot click a
    // second time on release. On a disabled row the key is swallowed without a click.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (item->isEnabled()) {
            item->click();
        }
        return true;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        const qsizetype at = m_items.indexOf(item);
        const qsizetype step = key == Qt::Key_Down ? 1 : -1;
        // Walks past disabled rows: in a light theme, Down on the dark row skips pure black and
        // lands on the theme colour. At either end the loop finds nothing and the focus stays
        // where it is, without wrapping.
        for (qsizetype i = at + step; i >= 0 && i < m_items.size(); i += step) {
            if (m_items[i]->isEnabled()) {
                m_items[i]->setFocus();
                break;
            }
        }
        // Swallowed even when the focus did not move, so that QAbstractButton does not apply its
        // own arrow key navigation.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- theme colours ---------------------------------------------------------------------------

model::ThemeProps authDefaultThemeColors(const model::ThemeProps &keep)
{
    model::ThemeProps props = keep;
    props.primaryColor = 0xFF4A90E2;
    props.primaryColors = model::defaultPrimaryColors();
    props.schemeVariant = model::SchemeVariant::content;
    return props;
}

// Must test the same fields that authDefaultThemeColors sets, since the reset button hides on this
// answer. The colour is compared as stored, alpha included, and a missing main colour does not
// count as the default.
bool authThemeColorsAreDefault(const model::ThemeProps &props)
{
    return props.primaryColor == std::optional<qint64>(0xFF4A90E2)
        && props.primaryColors == model::defaultPrimaryColors()
        && props.schemeVariant == model::SchemeVariant::content;
}

// Keeps the low 24 bits and sets alpha to full: 0x804A90E2 becomes 0xFF4A90E2. Higher bits are
// dropped as well, so the result fits an unsigned 32-bit colour for any input.
qint64 authOpaqueColor(qint64 argb)
{
    return (argb & 0x00FFFFFF) | 0xFF000000;
}

namespace {

// The dialog's tiles and actions, rebuilt from the theme settings whenever they change.
class AuthThemeColorContent final : public QWidget {
public:
    AuthThemeColorContent(app::AppController &controller, state::StateRoot &root)
        : m_controller(controller)
        , m_root(root)
    {
        setObjectName(QStringLiteral("authThemeColorContent"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 16, 0, 16);
        m_grid = new QWidget(this);
        column->addWidget(m_grid);
        // The handlers below only save settings; this listener then rebuilds the tiles and
        // actions, so the dialog shows what is stored.
        root.configStates().themeSettingProvider().listen(
            this, [this](const model::ThemeProps *, const model::ThemeProps &) { rebuild(); });
    }

    // Set after construction, because the dialog takes this content in its own constructor.
    // rebuild() has to be called once after that, since rebuildActions() does nothing while this
    // is null.
    kit::CommonDialog *dialog = nullptr;

    void rebuild()
    {
        const model::ThemeProps props = m_root.configStates().themeSettingProvider().value();
        for (QWidget *tile : std::as_const(m_tiles)) {
            // A tile's press saves the settings, which can lead back into rebuild() while that
            // tile is still emitting its signal. Deleting it at once would destroy the sender in
            // mid-call, hence deleteLater().
            tile->deleteLater();
        }
        m_tiles.clear();
        // The list starts with an empty value, for a tile that stands for no fixed colour. It is
        // the selected one when primaryColor is unset, as two empty optionals compare equal.
        std::vector<std::optional<qint64>> values {std::nullopt};
        for (const qint64 value : props.primaryColors) {
            values.emplace_back(value);
        }
        const std::optional<qint64> current
            = props.primaryColor ? std::optional<qint64>(authOpaqueColor(*props.primaryColor)) : std::nullopt;
        for (const std::optional<qint64> &value : values) {
            // A swatch stored without alpha is shown, chosen and compared as its opaque colour.
            const std::optional<qint64> opaque
                = value ? std::optional<qint64>(authOpaqueColor(*value)) : std::nullopt;
            auto *tile = new kit::ColorSchemeBox(
                opaque ? std::optional<QColor>(QColor::fromRgba(static_cast<QRgb>(*opaque))) : std::nullopt,
                opaque == current, m_grid, m_controller.globalState().systemColours());
            tile->setObjectName(QStringLiteral("authColorTile"));
            tile->setEdge(kColorTileEdge);
            connect(tile, &kit::ColorSchemeBox::pressed, this, [this, opaque] {
                saveAuthThemeProps(
                    m_controller, m_root, [opaque](model::ThemeProps &p) { p.primaryColor = opaque; });
            });
            m_tiles.append(tile);
        }
        auto *add
            = new kit::IconButton(kit::IconButtonKind::outlined, QStringLiteral("add"), QString(), m_grid);
        add->setObjectName(QStringLiteral("authAddColor"));
        add->setFixedSize(kColorTileEdge, kColorTileEdge);
        connect(add, &QAbstractButton::clicked, this, [this] { async::detach(addColor()); });
        // The add button joins the list of tiles so that it is laid out after the last swatch and
        // thrown away with the others on the next rebuild.
        m_tiles.append(add);
        layoutTiles();
        rebuildActions(props);
    }

    // Asks for a colour and adds it to the swatches. The new swatch is not made the main colour;
    // that takes a press on its tile.
    QCoro::Task<void> addColor()
    {
        QPointer<AuthThemeColorContent> self(this);
        auto *palette = new AuthPaletteDialog;
        auto asking = kit::showCommonDialogAs<qint64>(this, palette);
        const std::optional<qint64> picked = co_await std::move(asking);
        // The content may have been destroyed while the palette was open, so this check comes
        // before any use of a member. An empty result means that no colour was confirmed.
        if (self == nullptr || !picked) {
            co_return;
        }
        const qint64 value = authOpaqueColor(*picked);
        // Read after the wait, so the check for duplicates sees the swatches as they are now.
        const model::ThemeProps props = m_root.configStates().themeSettingProvider().value();
        // Both sides are compared as opaque colours: with 0x004A90E2 stored, picking 0xFF4A90E2
        // counts as already there. Otherwise two tiles would look the same and both be marked as
        // selected.
        const bool exists = std::any_of(props.primaryColors.begin(), props.primaryColors.end(),
            [value](qint64 stored) { return authOpaqueColor(stored) == value; });
        if (exists) {
            const auto &texts = i18n::appLocalizations();
            kit::showNotifier(this, texts.existsTip(texts.colorSchemes()));
            co_return;
        }
        saveAuthThemeProps(
            m_controller, m_root, [value](model::ThemeProps &p) { p.primaryColors.push_back(value); });
    }

    QCoro::Task<void> resetColors()
    {
        QPointer<AuthThemeColorContent> self(this);
        kit::MessageOptions message;
        message.message = i18n::appLocalizations().resetTip();
        auto asking = kit::showMessage(this, message);
        const std::optional<bool> confirmed = co_await std::move(asking);
        // Only an explicit yes resets. A refusal and a message closed without an answer both leave
        // the settings as they are.
        if (self == nullptr || confirmed != std::optional<bool>(true)) {
            co_return;
        }
        saveAuthThemeProps(m_controller, m_root, [](model::ThemeProps &p) { p = authDefaultThemeColors(p); });
    }

    // Offers every scheme variant with the stored one preselected, and saves only the variant, so
    // a colour changed in the meantime is kept.
    QCoro::Task<void> chooseScheme()
    {
        QPointer<AuthThemeColorContent> self(this);
        const model::ThemeProps props = m_root.configStates().themeSettingProvider().value();
        QList<model::SchemeVariant> variants;
        for (const model::SchemeVariant variant : model::enumValues<model::SchemeVariant>()) {
            variants.append(variant);
        }
        auto *options
            = kit::makeOptionsDialog<model::SchemeVariant>(i18n::appLocalizations().colorSchemes(), variants,
                props.schemeVariant, [](const model::SchemeVariant &v) { return authSchemeVariantLabel(v); });
        options->setObjectName(QStringLiteral("authSchemeOptions"));
        auto asking = kit::showCommonDialogAs<model::SchemeVariant>(this, options);
        const std::optional<model::SchemeVariant> chosen = co_await std::move(asking);
        if (self == nullptr || !chosen) {
            co_return;
        }
        saveAuthThemeProps(
            m_controller, m_root, [variant = *chosen](model::ThemeProps &p) { p.schemeVariant = variant; });
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutTiles(); }

private:
    // Places the tiles in rows with gaps of 12. In a width of 276, tiles 60 wide start at 0, 72,
    // 144 and 216, and the fourth ends exactly at 276, so four fit. A fifth wraps to y = 72, and
    // the grid becomes 72 + 60 = 132 high.
    void layoutTiles()
    {
        // Before the first layout the grid has no width yet, so 276 stands in until resizeEvent
        // calls this again with the real one.
        const int width = std::max(60, m_grid->width() > 0 ? m_grid->width() : 276);
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget *tile : std::as_const(m_tiles)) {
            // The test for x > 0 keeps a tile wider than the grid on the row it starts, instead of
            // leaving an empty row above it.
            if (x > 0 && x + tile->width() > width) {
                x = 0;
                y += rowHeight + 12;
            }
            tile->move(x, y);
            // A child created after its parent has become visible stays hidden until it is shown,
            // and that is the case for all tiles made by a later rebuild.
            tile->show();
            x += tile->width() + 12;
            rowHeight = std::max(rowHeight, tile->height());
        }
        // The tiles are placed by hand, so no layout knows their extent. The fixed height tells
        // the surrounding column how much room they take.
        m_grid->setFixedHeight(y + rowHeight);
        updateGeometry();
    }

    // Builds the dialog's buttons anew from the given settings: the scheme button carries the
    // current variant's name as its text, and reset appears only when the colours differ from the
    // defaults.
    void rebuildActions(const model::ThemeProps &props)
    {
        if (dialog == nullptr) {
            return;
        }
        const auto &texts = i18n::appLocalizations();
        QList<QWidget *> actions;
        if (!authThemeColorsAreDefault(props)) {
            auto *reset
                = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("replay"), texts.reset());
            reset->setObjectName(QStringLiteral("authResetColors"));
            connect(reset, &QAbstractButton::clicked, this, [this] { async::detach(resetColors()); });
            actions.append(reset);
        }
        auto *scheme = new kit::Button(kit::ButtonKind::filled, authSchemeVariantLabel(props.schemeVariant));
        scheme->setObjectName(QStringLiteral("authSchemeButton"));
        connect(scheme, &QAbstractButton::clicked, this, [this] { async::detach(chooseScheme()); });
        actions.append(scheme);
        auto *cancel = new kit::Button(kit::ButtonKind::text, texts.cancel());
        cancel->setObjectName(QStringLiteral("authCancelColors"));
        connect(cancel, &QAbstractButton::clicked, this, [this] { kit::Navigator::closeRouteOf(this); });
        actions.append(cancel);
        dialog->setActions(actions);
    }

    app::AppController &m_controller;
    state::StateRoot &m_root;
    QWidget *m_grid;
    QList<QWidget *> m_tiles;
};

} // namespace

// Finishes when the dialog has closed. The order matters: the content must know its dialog before
// rebuild(), and rebuild() runs before the dialog is shown, so it opens with its tiles and actions
// in place.
QCoro::Task<void> showAuthThemeColorDialog(
    QWidget *context, app::AppController &controller, state::StateRoot &root)
{
    auto *content = new AuthThemeColorContent(controller, root);
    auto *dialog = new kit::CommonDialog(i18n::appLocalizations().themeColor(), content);
    dialog->setObjectName(QStringLiteral("authThemeColorDialog"));
    content->dialog = dialog;
    content->rebuild();
    auto showing = kit::showCommonDialog(context, dialog);
    co_await std::move(showing);
}

// Shows the colour picker with a preview of the colour below it. Confirm closes the route with the
// colour as its result, while cancel closes it without one.
AuthPaletteDialog::AuthPaletteDialog(QWidget *parent)
    : QWidget(parent)
    , m_holder(new kit::ColorHolder(QColor(0, 0, 0, 0), this))
{
    setObjectName(QStringLiteral("authPaletteDialog"));
    const auto &texts = i18n::appLocalizations();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(8);
    auto *palette = new kit::Palette(*m_holder, content);
    palette->setFixedSize(250, 250);
    column->addWidget(palette, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto *previewSlot = new QWidget(content);
    auto *previewRow = new QVBoxLayout(previewSlot);
    previewRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(previewSlot);
    // Replaces the preview for each new colour, because both the button's text and the box around
    // it are made for one fixed colour.
    auto rebuildPreview = [previewSlot, previewRow](QColor colour) {
        // takeAt() hands the layout item to the caller but does not touch the widget in it, so the
        // two are deleted separately.
        while (QLayoutItem *old = previewRow->takeAt(0)) {
            if (old->widget() != nullptr) {
                old->widget()->deleteLater();
            }
            delete old;
        }
        // Drops the alpha, which starts at 0, so the preview shows a solid colour. The holder's
        // first value appears as #000000.
        const QColor shown = QColor::fromRgb(colour.rgb());
        auto *button = new kit::Button(kit::ButtonKind::filled, shown.name(QColor::HexRgb).toUpper());
        button->setObjectName(QStringLiteral("authPalettePreview"));
        previewRow->addWidget(new kit::PrimaryColorBox(shown, button, previewSlot), 0, Qt::AlignHCenter);
    };
    rebuildPreview(m_holder->value());
    connect(m_holder, &kit::ColorHolder::changed, this, rebuildPreview);

    auto *cancel = new kit::Button(kit::ButtonKind::text, texts.cancel());
    cancel->setObjectName(QStringLiteral("authPaletteCancel"));
    auto *confirm = new kit::Button(kit::ButtonKind::text, texts.confirm());
    confirm->setObjectName(QStringLiteral("authPaletteConfirm"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { kit::Navigator::closeRouteOf(this); });
    // The picker keeps the starting alpha of 0; the colour is handed on opaque, so what is
    // stored is the colour the user saw.
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        // The result has to be held as a qint64, because addColor() asks for exactly that type and
        // a std::any gives its value back only as the type that was put in.
        kit::Navigator::closeRouteOf(
            this, std::any(authOpaqueColor(static_cast<qint64>(m_holder->value().rgba()))));
    });
    auto *frame = new kit::CommonDialog(texts.palette(), content, {cancel, confirm}, std::nullopt, this);
    m_dialog = frame;
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    // The dialog frame fills this widget without margins, so this widget is what the route holds
    // and what closeRouteOf(this) starts from.
    fill->addWidget(frame);
}

} // namespace vantrel::ui::panel
