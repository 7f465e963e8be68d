/*
 * Builds the dashboard card for the detected public address and keeps it in step with the
 * detection state. The constructor lays out a heading row above a one-line switcher, draws the
 * current state once, and then redraws on each notice from the detection object. show() picks one
 * of three looks: address first, then loading, then timeout. The switcher's key tells it whether
 * the present child can stay, so a repeated state does not swap the child again.
 */
#include "ui/dashboard/widgets/NetworkDetection.h"

#include "app/DetectionState.h"
#include "i18n/AppLocalizations.h"
#include "ui/dashboard/widgets/CardText.h"
#include "ui/kit/CommonCircleLoading.h"
#include "ui/kit/controls/CompactButtonThemes.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/lists/CardStyle.h"
#include "ui/kit/lists/IconGlyph.h"
#include "ui/kit/navigation/SwitcherBox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::ui::dashboard {

namespace {

// Regional indicator A less the code unit of 'A'.
constexpr char32_t kRegionalOffset = 0x1F1E6 - u'A';

// Each key names the kind of child held by the switcher. show() compares them with the current key
// to choose between keeping the child and replacing it.
const QString kDetectionAddressKey = QStringLiteral("address");
const QString kDetectionLoadingKey = QStringLiteral("loading");
const QString kDetectionTimeoutKey = QStringLiteral("timeout");

// Shared base of the address and the timeout line, so both have the same size; each caller then
// changes one thing, the weight or the colour.
kit::TextStyle detectionLineStyle(const kit::Theme &theme)
{
    return theme.text.bodyMedium().withColor(theme.color(colour::Role::onSurface)).adjustSize(1);
}

} // namespace

QString countryCodeToEmoji(const QString &countryCode)
{
    const QString upper = countryCode.toUpper();
    if (upper.size() != 2) {
        return countryCode;
    }
    // For "us" the upper-case 'U' is 0x55, and 0x1F1A5 + 0x55 gives 0x1F1FA; 'S' gives 0x1F1F8.
    // Both lie above 0xFFFF, so each is appended as a surrogate pair and the flag is four UTF-16
    // units long.
    QString flag;
    for (const QChar unit : upper) {
        const char32_t point = kRegionalOffset + unit.unicode();
        flag += QString::fromUcs4(&point, 1);
    }
    return flag;
}

NetworkDetection::NetworkDetection(app::DetectionState &detection,
    std::function<void(const QString &title, const QString &text)> showMessage, QWidget *parent)
    : DashboardCard(1, std::nullopt, Press::feedbackOnly, parent)
    , m_showMessage(std::move(showMessage))
    , m_flag(new CardText(
          QString(),
          [](const kit::Theme &theme) {
              return theme.text.titleMedium().withColor(theme.color(colour::Role::onSurface)).toLight();
          },
          CardText::Kind::emoji))
    , m_icon(new kit::IconGlyph(QStringLiteral("network_check"), 24))
    , m_info(new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("info_outline"), QString()))
    , m_switcher(new kit::FadeThroughBox)
{
    const double k = theme().ap(1);
    const QMarginsF base = kit::baseInfoEdgeInsets(theme());

    auto *top = new QWidget;
    top->setFixedHeight(static_cast<int>(std::ceil(titleMediumHeight(this) + 16)));
    auto *row = new QHBoxLayout(top);
    // The top row takes the base insets without the bottom one, and the lower line takes them
    // without the top one, so together they pad the card once. The stretch between them takes up
    // the spare height.
    row->setContentsMargins(
        static_cast<int>(base.left()), static_cast<int>(base.top()), static_cast<int>(base.right()), 0);
    row->setSpacing(0);
    row->addWidget(m_flag, 0, Qt::AlignVCenter);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    auto *label = new CardText(QString(), [](const kit::Theme &theme) {
        return theme.text.titleSmall().withColor(theme.color(colour::Role::onSurfaceVariant));
    });
    i18n::bindText(label, [](const i18n::AppLocalizations &texts) { return texts.networkDetection(); });
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addSpacing(2);
    kit::CommonMinIconButtonTheme::apply(m_info);
    // Rounded up so a fractional scale never cuts the button: k = 1 gives 24, k = 1.3 gives 28.8
    // and so 29.
    const int infoSide = static_cast<int>(std::ceil(16 * k + 8));
    m_info->setFixedSize(infoSide, infoSide);
    i18n::bindText(
        m_info, [](const i18n::AppLocalizations &texts) { return texts.tip(); },
        [this](const QString &text) { m_info->setAccessibleName(text); });
    row->addWidget(m_info, 0, Qt::AlignVCenter);
    // The texts are read at the click, so the message is in the language in force then. With an
    // empty callback the button does nothing.
    connect(m_info, &QAbstractButton::clicked, this, [this] {
        if (m_showMessage) {
            const i18n::AppLocalizations texts = i18n::appLocalizations();
            m_showMessage(texts.tip(), texts.detectionTip());
        }
    });

    auto *bottom = new QWidget;
    auto *line = new QVBoxLayout(bottom);
    line->setContentsMargins(
        static_cast<int>(base.left()), 0, static_cast<int>(base.right()), static_cast<int>(base.bottom()));
    // Must be set before the first show(), which sizes the loading mark from the switcher's
    // height.
    m_switcher->setFixedHeight(static_cast<int>(std::ceil(bodyMediumHeight(this) + 2)));
    line->addWidget(m_switcher);

    bodyLayout()->addWidget(top);
    bodyLayout()->addStretch(1);
    bodyLayout()->addWidget(bottom);

    // Runs after the layouts have taken the flag and the icon: setVisible(true) on a widget
    // without a parent would open it as a window of its own.
    show(detection.state());
    detection.listen(this, [this](const viewstate::NetworkDetectionState &state) { show(state); });
}

QString NetworkDetection::lineText() const
{
    // The loading child is a plain QWidget, so the cast fails for it and the result is an empty
    // string.
    const auto *text = qobject_cast<CardText *>(m_switcher->child());
    return text != nullptr ? text->text() : QString();
}

void NetworkDetection::show(const viewstate::NetworkDetectionState &state)
{
    // Flag and icon share one place in the row; exactly one of them is visible, depending on
    // whether an address is known.
    m_flag->setVisible(state.ipInfo.has_value());
    m_icon->setVisible(!state.ipInfo.has_value());
    // A known address wins over isLoading, so a check that runs while the address is still held
    // does not replace it with the loading mark.
    if (state.ipInfo) {
        m_flag->setText(countryCodeToEmoji(state.ipInfo->countryCode));
        m_shown = Shown::address;
        // The cast alone is not enough, since the timeout line is a CardText too; without the key
        // an address would be written into the red timeout label.
        if (auto *shown = qobject_cast<CardText *>(m_switcher->child());
            shown && m_switcher->key() == kDetectionAddressKey) {
            shown->setText(state.ipInfo->ip);
            return;
        }
        m_switcher->setChild(new CardText(state.ipInfo->ip,
                                 [](const kit::Theme &theme) { return detectionLineStyle(theme).toLight(); }),
            kDetectionAddressKey);
        return;
    }
    if (state.isLoading) {
        m_shown = Shown::loading;
        if (m_switcher->key() != kDetectionLoadingKey) {
            auto *holder = new QWidget;
            auto *box = new QHBoxLayout(holder);
            box->setContentsMargins(2, 2, 2, 2);
            auto *loading = new kit::CommonCircleLoading;
            // The holder has margins of 2 above and below, hence the 4: a switcher 22 high gives a
            // mark of 18. The floor of 8 keeps the mark visible in a very low switcher.
            const int side = std::max(8, m_switcher->height() - 4);
            loading->setFixedSize(side, side);
            box->addWidget(loading);
            m_switcher->setChild(holder, kDetectionLoadingKey);
        }
        return;
    }
    // Reached by any state with neither an address nor the loading flag.
    m_shown = Shown::timeout;
    if (m_switcher->key() != kDetectionTimeoutKey) {
        m_switcher->setChild(
            new CardText(i18n::appLocalizations().detectionTimeout(),
                [](const kit::Theme &theme) { return detectionLineStyle(theme).withColor(Qt::red); }),
            kDetectionTimeoutKey);
    }
}

} // namespace vantrel::ui::dashboard
