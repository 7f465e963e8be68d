/*
 * Lays out the theme page and keeps its controls in step with the stored theme settings. A control
 * does not keep its own change: it writes through updateTheme(), the container notifies the page,
 * and follow() sets the controls from the stored value. The constructor has to build the sections
 * before the first follow(), which uses their widgets unchecked. m_following tells the slider's
 * handler whether a move came from follow() or from the user.
 */
#include "ui/settings/ThemeView.h"

#include "ui/kit/controls/Slider.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/IconGlyph.h"
#include "ui/kit/lists/InfoHeader.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/page/BaseScaffold.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/page/SmallParts.h"
#include "ui/settings/PrimaryColorItem.h"
#include "ui/settings/ThemeText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;

constexpr int kHeaderGap = 16;
constexpr int kModeRowHeight = 56;
constexpr int kModeRowSide = 16;
constexpr int kModeCardGap = 16;
constexpr int kModeIconGap = 8;
constexpr int kModeCardPadding = 16;
constexpr int kSectionGap = 16;
constexpr int kLastSectionGap = 32;
constexpr int kSliderTop = 8;
constexpr int kSliderSide = 16;
constexpr int kPercentGap = 32;

struct ThemeModeChoice {
    model::ThemeMode mode;
    const char *icon;
    i18n::TextOf label;
};

} // namespace

// The header starts without a label and gets it from the binding, which also renews it on a
// language switch. The column adds no margins, so the child brings its own side spacing.
ItemCard::ItemCard(
    i18n::TextOf label, const QString &iconName, QWidget *child, QList<QWidget *> actions, QWidget *parent)
    : QWidget(parent)
    , m_header(new kit::InfoHeader(kit::Info {QString(), iconName}, std::move(actions)))
    , m_child(child)
{
    i18n::bindText(m_header, std::move(label), [this](const QString &text) { m_header->setLabel(text); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kHeaderGap);
    column->addWidget(m_header);
    column->addWidget(m_child);
}

QString ThemeView::percentText(double scale)
{
    // Rounds rather than cuts: 1.15 * 100 comes to just under 115 in floating point, and cutting
    // would show 114%.
    return QString::number(qRound(scale * 100)) + u'%';
}

ThemeView::ThemeView(app::AppController &controller, async::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("themeView"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildThemeModeItem());
    column->addSpacing(kSectionGap);
    // This item gets the controller itself; follow() does not touch it.
    m_primaryColor = new PrimaryColorItem(controller, clock);
    column->addWidget(m_primaryColor);
    column->addSpacing(kSectionGap);
    column->addWidget(buildPureBlackItem());
    column->addSpacing(kSectionGap);
    column->addWidget(buildTextScaleItem());
    column->addSpacing(kLastSectionGap);
    // Takes up the spare height, so the sections stay together at the top of a tall window.
    column->addStretch(1);

    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // Has to come after setWidget(), which turns the background fill of its widget on. With the
    // viewport's fill off as well, the page behind shows through.
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(area);

    auto *page = new kit::BaseScaffold(QString(), area);
    i18n::bindText(
        page, [](const AppLocalizations &l) { return l.theme(); },
        [page](const QString &title) { page->scaffold()->setTitle(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    auto &setting = m_controller.root().configStates().themeSettingProvider();
    // Covers later changes; the call to follow() below fills the controls with the value already
    // stored.
    setting.listen(
        this, [this](const model::ThemeProps *, const model::ThemeProps &props) { follow(props); });
    follow(setting.value());
}

QWidget *ThemeView::buildThemeModeItem()
{
    // follow() matches the cards to modes by position, so this order and the list there have to
    // stay the same.
    const ThemeModeChoice choices[] = {
        {model::ThemeMode::system, "brightness_auto", [](const AppLocalizations &l) { return l.auto_(); }},
        {model::ThemeMode::light, "light_mode", [](const AppLocalizations &l) { return l.light(); }},
        {model::ThemeMode::dark, "dark_mode", [](const AppLocalizations &l) { return l.dark(); }},
    };
    auto *row = new QWidget;
    auto *cards = new QHBoxLayout(row);
    cards->setContentsMargins(kModeRowSide, 0, kModeRowSide, 0);
    cards->setSpacing(kModeCardGap);
    for (const ThemeModeChoice &choice : choices) {
        auto *inner = new QWidget;
        auto *line = new QHBoxLayout(inner);
        line->setContentsMargins(kModeCardPadding, 0, kModeCardPadding, 0);
        line->setSpacing(kModeIconGap);
        auto *icon = new kit::IconGlyph(QString::fromLatin1(choice.icon));
        icon->setFollowsPalette(true);
        line->addWidget(icon);
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("modeLabel"));
        i18n::bindText(label, choice.label);
        line->addWidget(label);
        auto *card = new kit::CommonCard(model::CommonCardType::plain, inner);
        card->setObjectName(QStringLiteral("mode-") + QString::fromStdString(model::enumName(choice.mode)));
        // Copied because `choice` refers into a local array that is gone by the time a card is
        // pressed.
        const model::ThemeMode mode = choice.mode;
        card->setOnPressed(
            [this, mode] { updateTheme([mode](model::ThemeProps &props) { props.themeMode = mode; }); });
        cards->addWidget(card);
        m_modeCards << card;
    }
    // Keeps the cards at their own width, at the start of the row.
    cards->addStretch(1);
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row's height is fixed, and a visible horizontal bar could take part of it from the
    // cards.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFixedHeight(kModeRowHeight);
    area->setWidget(row);
    // After setWidget() for the same reason as in the constructor.
    row->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    kit::applyBaseScrollBehavior(area);
    return new ItemCard(
        [](const AppLocalizations &l) { return l.themeMode(); }, QStringLiteral("brightness_medium"), area);
}

QWidget *ThemeView::buildPureBlackItem()
{
    kit::ListItemProps props;
    props.leadingIcon = QStringLiteral("contrast");
    // Only a placeholder, without value or handler; the first follow() replaces it.
    props.delegate = kit::SwitchDelegate {};
    m_pureBlack = new kit::ListItem(props);
    m_pureBlack->setObjectName(QStringLiteral("pureBlack"));
    i18n::bindText(m_pureBlack, [](const AppLocalizations &l) { return l.pureBlackMode(); });
    return m_pureBlack;
}

// Builds the switch and, below it, the slider with its percentage. Their values and the enabled
// state are left to follow().
QWidget *ThemeView::buildTextScaleItem()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    kit::ListItemProps props;
    props.leadingIcon = QStringLiteral("format_size");
    props.delegate = kit::SwitchDelegate {};
    m_textScale = new kit::ListItem(props);
    m_textScale->setObjectName(QStringLiteral("textScale"));
    i18n::bindText(m_textScale, [](const AppLocalizations &l) { return l.textScale(); });
    column->addWidget(m_textScale);
    column->addSpacing(kSliderTop);

    m_slider = new kit::Slider(QString());
    m_slider->setObjectName(QStringLiteral("textScaleSlider"));
    i18n::bindText(
        m_slider, [](const AppLocalizations &l) { return l.textScale(); },
        [this](const QString &text) { m_slider->setAccessibleName(text); });
    // Set before the handler is connected, so a value moved by the new range is not taken for an
    // edit.
    m_slider->setRange(kMinTextScale, kMaxTextScale);
    connect(m_slider, &kit::Slider::valueChanged, this, [this](double value) {
        if (m_following) {
            return;
        }
        // Read from the container at each move, so the handler goes by the switch as it is now.
        const model::TextScale stored
            = m_controller.root().configStates().themeSettingProvider().value().textScale;
        if (!stored.enable) {
            // Switched off, the factor stays what it was whatever reaches
            // the slider.
            m_slider->setValue(stored.scale);
            return;
        }
        // The write returns through follow(), which sets the slider to the stored factor and
        // renews the percentage; the label needs no update here.
        updateTheme([value](model::ThemeProps &next) { next.textScale.scale = value; });
    });
    // The slider sits in the mask and the mask in the gate. follow() switches both and sets the
    // slider's focus policy as well, so the keyboard is covered along with the pointer.
    m_mask = new kit::DisabledMask(m_slider);
    m_gate = new kit::ActivateBox(m_mask);
    m_percent = new QLabel;
    m_percent->setObjectName(QStringLiteral("textScalePercent"));
    followTextStyle(m_percent, kit::TextRole::titleMedium);
    auto *sliderRow = new QHBoxLayout;
    sliderRow->setContentsMargins(kSliderSide, 0, kSliderSide, 0);
    sliderRow->setSpacing(kPercentGap);
    // The stretch gives the slider the spare width, while the percentage keeps its natural size.
    sliderRow->addWidget(m_gate, 1);
    sliderRow->addWidget(m_percent);
    column->addLayout(sliderRow);
    return section;
}

// Runs for each change of the theme settings, including those made on this page, and only shows
// values; the writes sit in the handlers it hands out.
void ThemeView::follow(const model::ThemeProps &props)
{
    const QList<model::ThemeMode> modes {
        model::ThemeMode::system, model::ThemeMode::light, model::ThemeMode::dark};
    for (qsizetype i = 0; i < m_modeCards.size(); ++i) {
        // The list above must hold a mode for each card, since the index is not checked against
        // it.
        m_modeCards[i]->setSelected(modes[i] == props.themeMode);
    }
    // The switch gets its handler anew together with its value, in place of the placeholder from
    // the build step.
    m_pureBlack->setDelegate(kit::SwitchDelegate {props.pureBlack,
        [this](bool on) { updateTheme([on](model::ThemeProps &next) { next.pureBlack = on; }); }});
    m_textScale->setDelegate(kit::SwitchDelegate {props.textScale.enable,
        [this](bool on) { updateTheme([on](model::ThemeProps &next) { next.textScale.enable = on; }); }});
    const bool enabled = props.textScale.enable;
    m_gate->setActive(enabled);
    m_mask->setDisabled(!enabled);
    m_slider->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    // A new focus policy does not take away focus already held, so arrow keys would still reach
    // the slider.
    if (!enabled && m_slider->hasFocus()) {
        m_slider->clearFocus();
    }
    // Showing the stored factor is not a change of it.
    m_following = true;
    // Without the flag around it, a value the slider had to fit into its range would be written
    // back over the stored one.
    m_slider->setValue(props.textScale.scale);
    m_following = false;
    // Taken from the stored factor, not from the slider: 1.2 shows as 120%.
    m_percent->setText(percentText(props.textScale.scale));
}

// The change works on a copy of the current settings, so picking a mode leaves the text scale as
// it is. `change` is captured by reference and has to run before this returns, since callers pass
// temporaries.
void ThemeView::updateTheme(const std::function<void(model::ThemeProps &)> &change)
{
    m_controller.root().configStates().themeSettingProvider().updateState(
        [&change](const model::ThemeProps &props) {
            model::ThemeProps next = props;
            change(next);
            return next;
        });
}

} // namespace vantrel::ui::settings
