#include "ui/proxies/ProxiesSetting.h"

#include "app/AppController.h"
#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/lists/InfoHeader.h"
#include "ui/kit/lists/ListHeader.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/lists/SettingCards.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::proxies {

namespace {

// The labels by message name; the accessor falls back to the built-in
// English when no catalogue has been loaded.
QString settingText(const QString &name)
{
    using Text = QString (i18n::AppLocalizations::*)() const;
    static const QHash<QString, Text> texts {
        {QStringLiteral("style"), &i18n::AppLocalizations::style},
        {QStringLiteral("sort"), &i18n::AppLocalizations::sort},
        {QStringLiteral("layout"), &i18n::AppLocalizations::layout},
        {QStringLiteral("size"), &i18n::AppLocalizations::size},
        {QStringLiteral("iconStyle"), &i18n::AppLocalizations::iconStyle},
        {QStringLiteral("defaultText"), &i18n::AppLocalizations::defaultText},
        {QStringLiteral("delay"), &i18n::AppLocalizations::delay},
        {QStringLiteral("name"), &i18n::AppLocalizations::name},
        {QStringLiteral("loose"), &i18n::AppLocalizations::loose},
        {QStringLiteral("standard"), &i18n::AppLocalizations::standard},
        {QStringLiteral("tight"), &i18n::AppLocalizations::tight},
        {QStringLiteral("none"), &i18n::AppLocalizations::none},
        {QStringLiteral("onlyIcon"), &i18n::AppLocalizations::onlyIcon},
    };
    const Text text = texts.value(name);
    // The names the accessor leaves out (the enumeration values) come by name.
    return text ? (i18n::appLocalizations().*text)() : i18n::Localization::instance().textForName(name);
}

// The message name of each choice's label.
QString styleName(model::ProxiesType type)
{
    return type == model::ProxiesType::tab ? QStringLiteral("tab") : QStringLiteral("list");
}

QString sortName(model::ProxiesSortType type)
{
    switch (type) {
    case model::ProxiesSortType::none:
        return QStringLiteral("defaultText");
    case model::ProxiesSortType::delay:
        return QStringLiteral("delay");
    case model::ProxiesSortType::name:
        return QStringLiteral("name");
    }
    return {};
}

QString iconStyleName(model::ProxiesIconStyle style)
{
    switch (style) {
    case model::ProxiesIconStyle::none:
        return QStringLiteral("none");
    case model::ProxiesIconStyle::standard:
        return QStringLiteral("standard");
    case model::ProxiesIconStyle::icon:
        return QStringLiteral("onlyIcon");
    }
    return {};
}

QString enumMessage(auto value)
{
    return QString::fromStdString(model::enumName(value));
}

// A text choice whose label follows the language.
QWidget *textChoice(const QString &message, bool selected, std::function<void()> onPressed)
{
    auto *card = new kit::SettingTextCard(settingText(message), selected, std::move(onPressed));
    i18n::bindText(
        card, [message](const i18n::AppLocalizations &) { return settingText(message); },
        [card](const QString &text) { card->setText(text); });
    return card;
}

QWidget *infoChoice(
    const QString &message, const QString &icon, bool selected, std::function<void()> onPressed)
{
    kit::Info info;
    info.label = settingText(message);
    info.iconName = icon;
    auto *card = new kit::SettingInfoCard(info, selected, std::move(onPressed));
    i18n::bindText(
        card, [message](const i18n::AppLocalizations &) { return settingText(message); },
        [card](const QString &text) { card->setText(text); });
    return card;
}

// A sideways row of choices, as tall as its cards. The cards are measured in the theme of the window they sit
// in, which they meet only once the sheet is placed, and they grow and shrink with the text scale while the
// sheet is open; the row's height follows each new measure, or the viewport cuts the cards' bottoms off.
class ChoiceRow final : public QScrollArea {
public:
    explicit ChoiceRow(QWidget *row)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Dragged or wheeled sideways; content that scrolls that way shows no bar.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(row);
        followRow();
        viewport()->setAutoFillBackground(false);
        row->setAutoFillBackground(false);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A card that measures anew asks its row to lay out again.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            followRow();
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    void followRow() { setFixedHeight(widget()->sizeHint().height() + 4); }
};

} // namespace

ProxiesSetting::ProxiesSetting(app::AppController &controller, QWidget *parent)
    : QScrollArea(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("proxiesSetting"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 32);
    column->setSpacing(0);

    using model::ProxiesStyle;
    column->addWidget(section<model::ProxiesType>(
        "style", &ProxiesStyle::type, {model::ProxiesType::tab, model::ProxiesType::list},
        [](model::ProxiesType value, bool selected, std::function<void()> press) {
            return infoChoice(styleName(value),
                value == model::ProxiesType::tab ? QStringLiteral("view_carousel")
                                                 : QStringLiteral("view_list"),
                selected, std::move(press));
        },
        true));
    column->addWidget(section<model::ProxiesSortType>(
        "sort", &ProxiesStyle::sortType,
        {model::ProxiesSortType::none, model::ProxiesSortType::delay, model::ProxiesSortType::name},
        [](model::ProxiesSortType value, bool selected, std::function<void()> press) {
            const QString icon = value == model::ProxiesSortType::none ? QStringLiteral("sort")
                : value == model::ProxiesSortType::delay               ? QStringLiteral("network_ping")
                                                                       : QStringLiteral("sort_by_alpha");
            return infoChoice(sortName(value), icon, selected, std::move(press));
        },
        false));
    column->addWidget(section<model::ProxiesLayout>(
        "layout", &ProxiesStyle::layout,
        {model::ProxiesLayout::loose, model::ProxiesLayout::standard, model::ProxiesLayout::tight},
        [](model::ProxiesLayout value, bool selected, std::function<void()> press) {
            return textChoice(enumMessage(value), selected, std::move(press));
        },
        false));
    column->addWidget(section<model::ProxyCardType>(
        "size", &ProxiesStyle::cardType,
        {model::ProxyCardType::expand, model::ProxyCardType::shrink, model::ProxyCardType::min},
        [](model::ProxyCardType value, bool selected, std::function<void()> press) {
            return textChoice(enumMessage(value), selected, std::move(press));
        },
        false));
    m_iconStyle = section<model::ProxiesIconStyle>(
        "iconStyle", &ProxiesStyle::iconStyle,
        {model::ProxiesIconStyle::none, model::ProxiesIconStyle::standard, model::ProxiesIconStyle::icon},
        [](model::ProxiesIconStyle value, bool selected, std::function<void()> press) {
            return textChoice(iconStyleName(value), selected, std::move(press));
        },
        false);
    m_iconStyle->setObjectName(QStringLiteral("iconStyleSection"));
    column->addWidget(m_iconStyle);
    column->addStretch(1);
    setWidget(content);
    // The sheet's own surface shows through.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    // The icon-style section follows the style alone; the rest stays as it is.
    controller.root().configStates().proxiesStyleSettingProvider().select(
        this, [](const model::ProxiesStyle &style) { return style.type; },
        state::Listener<model::ProxiesType>(
            [this](const model::ProxiesType *, const model::ProxiesType &type) {
                m_iconStyle->setVisible(type == model::ProxiesType::list);
            }),
        state::Delivery::Immediate);
}

template <typename Value, typename Field>
QWidget *ProxiesSetting::section(const char *title, Field field, const QList<Value> &values,
    std::function<QWidget *(Value, bool, std::function<void()>)> card, bool isFirst)
{
    auto &setting = m_controller.root().configStates().proxiesStyleSettingProvider();
    auto *row = new QWidget;
    auto *choices = new QHBoxLayout(row);
    choices->setContentsMargins(16, 0, 16, 0);
    choices->setSpacing(16);
    for (const Value value : values) {
        QWidget *choice = card(value, setting.ref().*field == value, [this, field, value] {
            store([field, value](model::ProxiesStyle &style) { style.*field = value; });
        });
        choice->setObjectName(QStringLiteral("choice-") + QString::fromStdString(model::enumName(value)));
        choices->addWidget(choice);
        setting.select(
            choice, [field](const model::ProxiesStyle &style) { return style.*field; },
            state::Listener<Value>([choice, value](const Value *, const Value &now) {
                if (auto *text = qobject_cast<kit::SettingTextCard *>(choice)) {
                    text->setSelected(now == value);
                } else if (auto *info = qobject_cast<kit::SettingInfoCard *>(choice)) {
                    info->setSelected(now == value);
                }
            }));
    }
    choices->addStretch(1);
    auto *scroller = new ChoiceRow(row);

    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString message = QString::fromLatin1(title);
    for (QWidget *part : kit::generateSection({scroller}, settingText(message), isFirst)) {
        if (auto *header = qobject_cast<kit::ListHeader *>(part)) {
            i18n::bindText(
                header, [message](const i18n::AppLocalizations &) { return settingText(message); });
        }
        column->addWidget(part);
    }
    return block;
}

void ProxiesSetting::store(const Edit &edit)
{
    // A copy of the stored style with only this section's field replaced.
    m_controller.root().configStates().proxiesStyleSettingProvider().updateState(
        [&edit](const model::ProxiesStyle &style) {
            model::ProxiesStyle next = style;
            edit(next);
            return next;
        });
}

} // namespace vantrel::ui::proxies
