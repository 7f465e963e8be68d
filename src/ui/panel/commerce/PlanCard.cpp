/*
 * Draws a plan as a card with price, limits, description and buy button. The description is parsed
 * into either a list of features or HTML, and rebuild() makes the whole body anew from it and the
 * plan. That happens for each new plan, theme or language, so no widget inside the body outlasts
 * the next rebuild. PlanHtmlView lays the HTML out itself, since its height depends on its width,
 * and hands a clicked link to the URL opener.
 */
#include "ui/panel/commerce/PlanCard.h"

#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Divider.h"
#include "ui/kit/controls/EnterKey.h"
#include "ui/panel/commerce/CommerceParts.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QVBoxLayout>

#include <utility>

namespace vantrel::ui::panel {

using vantrel::panel::Json;
using vantrel::panel::Plan;

// Tells the forms apart by their text: a JSON array gives items, a text that begins with < and has
// a > somewhere gives HTML, and anything else, such as plain words or a blank text, gives neither,
// so the card shows no description.
PlanContentViewData parsePlanContent(const QString &content)
{
    const QString trimmed = content.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // With exceptions turned off, a parse error comes back as a discarded value. Valid JSON that
    // is no array, such as 5 or an object, goes on to the HTML test and fails it.
    const Json parsed = Json::parse(trimmed.toStdString(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_array()) {
        PlanContentViewData data;
        for (const Json &item : parsed) {
            data.items.append(item);
        }
        return data;
    }
    if (trimmed.startsWith(QLatin1Char('<')) && trimmed.contains(QLatin1Char('>'))) {
        return {{}, content};
    }
    return {};
}

QVariant PlanHtmlView::Document::loadResource(int, const QUrl &)
{
    // Plan descriptions are outside input: nothing they name is fetched or read from disk.
    return {};
}

PlanHtmlView::PlanHtmlView(vantrel::panel::ExternalUrlOpener &opener, QWidget *parent)
    : QWidget(parent)
    , m_opener(opener)
{
    m_listener = new kit::ThemeListener(this, [this] { restyle(); });
    // QTextDocument has a margin of its own by default; without it the text lines up with the
    // card's other rows.
    m_document.setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    restyle();
}

void PlanHtmlView::setHtml(const QString &html)
{
    m_document.setHtml(html);
    // New text makes the measured heights wrong, and restyle() clears them along with setting the
    // font.
    restyle();
}

void PlanHtmlView::restyle()
{
    if (m_listener == nullptr) {
        return;
    }
    const kit::Theme &theme = m_listener->theme();
    m_document.setDefaultFont(theme.text[kit::TextRole::bodyMedium].font());
    m_document.setDefaultStyleSheet(QString());
    m_heights.clear();
    updateGeometry();
    update();
}

// Lays the document out at the asked width and reads the height it takes. The const_cast is needed
// because measuring changes the document's text width, which stays at the last width measured.
int PlanHtmlView::heightForWidth(int width) const
{
    if (const auto known = m_heights.constFind(width); known != m_heights.cend()) {
        return *known;
    }
    auto &document = const_cast<Document &>(m_document);
    if (document.textWidth() != width) {
        document.setTextWidth(width);
    }
    // Rounded up, so a fraction of a pixel does not cut the last line.
    const int height = static_cast<int>(std::ceil(document.size().height()));
    // A window dragged wider asks at every width on the way: keep only the last few.
    if (m_heights.size() >= 8) {
        // The store is emptied whole: when a ninth width is measured, it starts again with that
        // one alone.
        m_heights.clear();
    }
    m_heights.insert(width, height);
    return height;
}

QSize PlanHtmlView::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 300;
    return {width, heightForWidth(width)};
}

void PlanHtmlView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // heightForWidth() may have left the document at another width, so it is brought back to the
    // real one here.
    if (m_document.textWidth() != width()) {
        m_document.setTextWidth(width());
    }
}

void PlanHtmlView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // Applies to text that has no colour of its own in the HTML. The theme is read at each paint,
    // so no stored colour has to be renewed.
    context.palette.setColor(QPalette::Text, m_listener->theme().color(colour::Role::onSurfaceVariant));
    m_document.documentLayout()->draw(&painter, context);
}

void PlanHtmlView::mousePressEvent(QMouseEvent *event)
{
    // The document is drawn at the widget's origin, so the event's position serves unchanged as a
    // document position. A press beside a link goes to the base class, which lets the parent have
    // it.
    m_pressedAnchor = event->button() == Qt::LeftButton
        ? m_document.documentLayout()->anchorAt(event->position())
        : QString();
    if (m_pressedAnchor.isEmpty()) {
        QWidget::mousePressEvent(event);
    }
}

void PlanHtmlView::mouseReleaseEvent(QMouseEvent *event)
{
    // A link opens on a click that began and ended on it, like a link in a browser.
    const QString pressed = std::exchange(m_pressedAnchor, QString());
    if (event->button() != Qt::LeftButton || pressed.isEmpty()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Links are compared by their address text, so two links to the same address count as one.
    if (m_document.documentLayout()->anchorAt(event->position()) == pressed) {
        vantrel::panel::openPanelExternalUrl(m_opener, pressed);
    }
}

namespace {

struct LeadPrice {
    qint64 cents;
    QString label;
};

// Takes the first price that is set, in the order of the list, not the lowest. With no month
// price, 2700 for a quarter and 9000 for a year it returns 2700 with the quarter's label. A price
// of 0 is set and therefore counts; with none set the result is empty.
std::optional<LeadPrice> leadPriceOf(const Plan &plan)
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const std::pair<const std::optional<qint64> *, QString> prices[] = {
        {&plan.monthPrice, texts.monthPrice()},
        {&plan.quarterPrice, texts.quarterPrice()},
        {&plan.halfYearPrice, texts.halfYearPrice()},
        {&plan.yearPrice, texts.yearPrice()},
        {&plan.twoYearPrice, texts.twoYearPrice()},
        {&plan.threeYearPrice, texts.threeYearPrice()},
        {&plan.onetimePrice, texts.onetimePrice()},
    };
    for (const auto &[price, label] : prices) {
        if (price->has_value()) {
            return LeadPrice {**price, label};
        }
    }
    return std::nullopt;
}

PanelLabel *planText(
    QWidget *parent, kit::TextRole role, colour::Role colour, const QString &text, bool bold = false)
{
    auto *label = new PanelLabel(role, colour, parent);
    label->setText(text);
    label->setBold(bold);
    return label;
}

// Puts icon, value and label in a centred column. The caller gives each tile a stretch of 1, which
// together with the ignored width hint makes them equally wide.
QWidget *limitTile(QWidget *parent, const QString &icon, const QString &value, const QString &label)
{
    auto *tile = new QWidget(parent);
    // The three tiles share the card's width whatever their texts, so a long word or a narrow
    // window wraps them rather than pushing the card wider than its column.
    tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(2);
    column->addWidget(new CommerceIcon(icon, colour::Role::primary, 20, tile), 0, Qt::AlignHCenter);
    auto *valueText = planText(tile, kit::TextRole::titleSmall, colour::Role::onSurface, value, true);
    valueText->setAlignment(Qt::AlignCenter);
    // A long word of a language in a narrow tile ("ограничения") is shrunk, not cut.
    valueText->setWordsFit(true);
    valueText->setObjectName(QStringLiteral("plan-limit-value"));
    column->addWidget(valueText);
    auto *labelText = planText(tile, kit::TextRole::labelSmall, colour::Role::onSurfaceVariant, label);
    labelText->setAlignment(Qt::AlignCenter);
    labelText->setWordWrap(true);
    column->addWidget(labelText);
    return tile;
}

} // namespace

PlanCard::PlanCard(
    vantrel::panel::ExternalUrlOpener &opener, const Plan &plan, std::function<void()> onBuy, QWidget *parent)
    : QWidget(parent)
    , m_opener(opener)
    , m_plan(plan)
    , m_content(parsePlanContent(plan.content))
    , m_onBuy(std::move(onBuy))
{
    setObjectName(QStringLiteral("plan-card-%1").arg(plan.id));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The badge's colours come from the theme, so a theme change lays the card out again.
    m_listener = new kit::ThemeListener(this, [this] {
        // Until bindText() below has made the first body there is nothing to renew. The listener
        // still has to exist before that, since rebuild() takes the badge's colours from it.
        if (m_body != nullptr) {
            rebuild();
        }
    });
    // Builds the card now, and again for a new language.
    i18n::bindText(
        this, [](const i18n::AppLocalizations &texts) { return texts.buyNow(); },
        [this](const QString &) { rebuild(); });
}

void PlanCard::setPlan(const Plan &plan)
{
    // Compared before m_plan is overwritten; otherwise old and new text would be the same and the
    // description would stay stale.
    if (plan.content != m_plan.content) {
        m_content = parsePlanContent(plan.content);
    }
    m_plan = plan;
    rebuild();
}

void PlanCard::rebuild()
{
    // The labels, the button and its connection go with the body, and Qt takes it out of the
    // layout. On the first build m_body is null, which delete accepts.
    delete m_body;
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    // A theme change builds the body again: shown now, not on the layout's next pass, so no
    // picture of the card taken in between is empty.
    m_body->show();
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    auto *name = planText(m_body, kit::TextRole::titleLarge, colour::Role::onSurface, m_plan.name, true);
    name->setWordWrap(true);
    head->addWidget(name, 1);
    // No limit means no badge; 0 gives the sold-out badge in error colours, and 5 gives the stock
    // text followed by ": 5".
    if (m_plan.capacityLimit) {
        const bool soldOut = *m_plan.capacityLimit == 0;
        auto *badge = planText(m_body, kit::TextRole::labelMedium,
            soldOut ? colour::Role::onErrorContainer : colour::Role::onSecondaryContainer,
            soldOut
                ? texts.planSoldOut()
                : texts.planStockLimited() + QStringLiteral(": ") + QString::number(*m_plan.capacityLimit));
        badge->setObjectName(QStringLiteral("plan-badge"));
        badge->setMargin(6);
        badge->setAutoFillBackground(true);
        QPalette shades = badge->palette();
        shades.setColor(QPalette::Window,
            m_listener->theme().color(
                soldOut ? colour::Role::errorContainer : colour::Role::secondaryContainer));
        badge->setPalette(shades);
        head->addWidget(badge, 0, Qt::AlignTop);
    }
    column->addLayout(head);

    if (const auto lead = leadPriceOf(m_plan)) {
        auto *price = new QHBoxLayout;
        // The gaps are spaces within the texts themselves, as in "¥ " and " / ".
        price->setSpacing(0);
        price->addWidget(
            planText(m_body, kit::TextRole::bodySmall, colour::Role::onSurfaceVariant, QStringLiteral("¥ ")),
            0, Qt::AlignBottom);
        auto *value = planText(m_body, kit::TextRole::headlineSmall, colour::Role::primary,
            vantrel::panel::formatPanelCentsValue(lead->cents), true);
        value->setObjectName(QStringLiteral("plan-price"));
        price->addWidget(value, 0, Qt::AlignBottom);
        price->addWidget(planText(m_body, kit::TextRole::bodySmall, colour::Role::onSurfaceVariant,
                             QStringLiteral(" / ") + lead->label),
            0, Qt::AlignBottom);
        price->addStretch();
        column->addLayout(price);
    }

    auto *limits = new QHBoxLayout;
    limits->setSpacing(8);
    limits->addWidget(limitTile(m_body, QStringLiteral("data_usage"),
                          QString::number(m_plan.transferEnable) + QStringLiteral("GB"), texts.traffic()),
        1);
    // An unset limit and a limit of 0 both read as unlimited; 100 reads "100Mbps". The device
    // limit follows the same rule.
    const bool limitedSpeed = m_plan.speedLimit && *m_plan.speedLimit != 0;
    limits->addWidget(limitTile(m_body, QStringLiteral("speed"),
                          limitedSpeed ? QString::number(*m_plan.speedLimit) + QStringLiteral("Mbps")
                                       : texts.unlimitedSpeed(),
                          texts.speed()),
        1);
    const bool limitedDevices = m_plan.deviceLimit && *m_plan.deviceLimit != 0;
    limits->addWidget(limitTile(m_body, QStringLiteral("devices"),
                          limitedDevices ? QString::number(*m_plan.deviceLimit) + texts.unitDevice()
                                         : texts.unlimitedDevices(),
                          texts.devices()),
        1);
    column->addLayout(limits);
    column->addWidget(new kit::Divider(Qt::Horizontal, m_body));

    // parsePlanContent() fills HTML or items, not both. With neither, the button follows the
    // divider directly.
    if (m_content.html) {
        auto *html = new PlanHtmlView(m_opener, m_body);
        html->setHtml(*m_content.html);
        column->addWidget(html);
    } else {
        for (const Json &item : std::as_const(m_content.items)) {
            // Entries may have any shape. Reading a missing key of a const JSON object is
            // undefined, so the key is looked for first, and entries without it are skipped.
            if (!item.is_object() || !item.contains("feature")) {
                continue;
            }
            const Json &feature = item["feature"];
            // A feature that is no string is shown as its JSON text: 5 becomes "5" and true
            // becomes "true".
            const QString text = feature.is_string() ? QString::fromStdString(feature.get<std::string>())
                                                     : QString::fromStdString(feature.dump());
            // Only a real true counts as supported; a missing key, 1 or "true" gives a muted,
            // struck-out row. The type is tested first because get would throw for another type.
            const bool supported
                = item.contains("support") && item["support"].is_boolean() && item["support"].get<bool>();
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *icon
                = new CommerceIcon(supported ? QStringLiteral("check_circle") : QStringLiteral("cancel"),
                    supported ? colour::Role::primary : colour::Role::onSurfaceVariant, 18, m_body);
            if (!supported) {
                icon->setIcon(QStringLiteral("cancel"), colour::Role::onSurfaceVariant, 0.5);
            }
            row->addWidget(icon, 0, Qt::AlignTop);
            auto *label = planText(m_body, kit::TextRole::bodyMedium,
                supported ? colour::Role::onSurface : colour::Role::onSurfaceVariant, text);
            label->setObjectName(QStringLiteral("plan-feature"));
            label->setWordWrap(true);
            label->setStruckOut(!supported);
            row->addWidget(label, 1);
            column->addLayout(row);
        }
    }
    // Spare height goes in here, so the button stays at the bottom when the card is taller than
    // its content.
    column->addStretch();

    m_buy = new kit::Button(
        kit::ButtonKind::filled, isSoldOut() ? texts.planSoldOut() : texts.buyNow(), m_body);
    m_buy->setObjectName(QStringLiteral("plan-buy"));
    m_buy->setIconName(QStringLiteral("shopping_cart"));
    m_buy->setEnabled(!isSoldOut());
    connect(m_buy, &QAbstractButton::clicked, this, [this] {
        if (m_onBuy) {
            m_onBuy();
        }
    });
    // Reached with Tab, the button buys with Enter as well as Space.
    m_buy->installEventFilter(this);
    column->addWidget(m_buy);
}

bool PlanCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_buy && m_buy != nullptr) {
        // Press and release are each offered to the Enter helpers; an event they handle stops here
        // and does not reach the button, while the rest go on as usual.
        if (event->type() == QEvent::KeyPress && kit::pressOnEnter(*m_buy, static_cast<QKeyEvent *>(event))) {
            return true;
        }
        if (event->type() == QEvent::KeyRelease
            && kit::releaseOnEnter(*m_buy, static_cast<QKeyEvent *>(event))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QStringList PlanCard::shownTexts() const
{
    QStringList shown;
    // Finds labels only: a description in HTML is painted by PlanHtmlView and is not in the list.
    for (const QLabel *label : m_body->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            shown.append(label->text());
        }
    }
    return shown;
}

void PlanCard::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel more is left at the bottom, where the shade lies 1 px lower than the card and
    // would otherwise be cut.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
    // A low elevation: one faint ring under the card.
    QPainterPath shade;
    shade.addRoundedRect(box.translated(0, 1), 16, 16);
    painter.fillPath(shade, QColor(0, 0, 0, 24));
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    painter.fillPath(shape, theme.color(colour::Role::surfaceContainerLow));
}

} // namespace vantrel::ui::panel
